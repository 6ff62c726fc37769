#!/usr/bin/env python3
"""Export a real SQLite database that was not made for us (the geodetic
parameter database of Debian's proj-data, 35 tables) and check that every
value of every table reads back from its file as the same value and the
same storage class, by the file format's rules alone.

    python3 real_model_test.py ASCII_EXPORT_BINARY [MODEL.db]

Exit status: 0 pass, 1 failure (a line per mismatch, the first few of each
table), 77 when the database is not installed.
"""

import os
import re
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile

SKIP = 77
DEFAULT_MODEL = "/usr/share/proj/proj.db"
MISMATCHES_SHOWN = 5      # per table

HEADER_START = b"/*\r\n"
HEADER_END = b"\r\n*/\r\n"

# Inside a text: a run of bytes that need no rule (no quote, no backslash,
# no CR or TAB, no byte that can lead a double-byte pair).
PLAIN_RUN = re.compile(rb'[^"\\\r\t\x81-\xfe]+')
UNQUOTED = re.compile(rb"[^,\r]*")
INTEGER = re.compile(rb"-?[0-9]+\Z")
REAL = re.compile(rb"-?(?:[0-9]+\.[0-9]+|[0-9](?:\.[0-9]+)?e[-+][0-9]+|Infinity)\Z")
BLOB = re.compile(rb"X'((?:[0-9A-F]{2})*)'\Z")


class Text(bytes):
    """A TEXT value, as its bytes; plain bytes is a BLOB."""


class BadFile(Exception):
    """The file breaks the format's rules; the message says where."""


def in_range(byte, low, high):
    return low <= byte <= high


def double_byte_pair(lead, trail):
    """A lead and a trail byte taken whole, by any of the three tests."""
    return ((in_range(lead, 0x81, 0x9F) or in_range(lead, 0xE0, 0xFC))
            and (in_range(trail, 0x40, 0x7E) or in_range(trail, 0x80, 0xFC))
            or in_range(lead, 0xA1, 0xFE) and in_range(trail, 0xA1, 0xFE)
            or in_range(lead, 0x81, 0xFD)
            and (in_range(trail, 0x30, 0x39) or in_range(trail, 0x41, 0x5A)
                 or in_range(trail, 0x61, 0x7A) or in_range(trail, 0x80, 0xFD)))


ESCAPED = {ord("t"): 0x09, ord("r"): 0x0D}


def read_text(data, at):
    """The quoted text starting at data[at] (the quote): (Text, position after it)."""
    out = bytearray()
    at += 1
    end = len(data)
    while True:
        run = PLAIN_RUN.match(data, at)
        if run:
            out += run.group()
            at = run.end()
        if at >= end:
            raise BadFile(f"a text is not closed (it starts before byte {at})")
        byte = data[at]
        if byte == 0x22:
            return Text(out), at + 1
        if byte == 0x5C and at + 1 < end:
            escaped = data[at + 1]
            out.append(ESCAPED.get(escaped, escaped))
            at += 2
        elif at + 1 < end and double_byte_pair(byte, data[at + 1]):
            out += data[at:at + 2]
            at += 2
        elif data.startswith(b"\r\n", at):
            out.append(0x0A)
            at += 2
        elif byte in (0x09, 0x0D):
            raise BadFile(f"a bare TAB or CR inside a text at byte {at}")
        else:
            out.append(byte)
            at += 1


def unquoted_value(field, at):
    """An unquoted value by its form alone."""
    if not field:
        return None
    if INTEGER.match(field):
        return int(field)
    if REAL.match(field):
        return float(field)
    blob = BLOB.match(field)
    if blob:
        return bytes.fromhex(blob.group(1).decode("ascii"))
    raise BadFile(f"an unquoted value of no form at byte {at}: {field[:40]!r}")


def read_rows(data):
    """The rows of a table file as lists of values (None, int, float, Text, bytes)."""
    at = 0
    if data.startswith(HEADER_START):
        end = data.find(HEADER_END)
        if end < 0:
            raise BadFile("no */ line closes the header")
        at = end + len(HEADER_END)
    rows, row, end = [], [], len(data)
    while at < end:
        if data[at] == 0x22:
            value, at = read_text(data, at)
        else:
            field = UNQUOTED.match(data, at).group()
            value = unquoted_value(field, at)
            at += len(field)
        row.append(value)
        if data.startswith(b",", at):
            at += 1
        elif data.startswith(b"\r\n", at):
            rows.append(row)
            row = []
            at += 2
        else:
            raise BadFile(f"no comma or CR LF after a value at byte {at}: {data[at:at + 16].hex(' ')}")
    if row:
        raise BadFile("the last row does not end CR LF")
    return rows


def storage_class(value):
    if isinstance(value, Text):
        return "text"
    return {type(None): "null", int: "integer", float: "real", bytes: "blob"}[type(value)]


def same(want, got):
    if storage_class(want) != storage_class(got):
        return False
    if isinstance(want, float):  # -0.0 and 0.0 differ, Infinity equals itself
        return struct.pack("<d", want) == struct.pack("<d", got)
    return want == got


def check_table(model, out_dir, table, problems, totals):
    path = os.path.join(out_dir, table + ".csv")
    try:
        with open(path, "rb") as handle:
            got_rows = read_rows(handle.read())
    except OSError as error:
        problems.append(f"{table}: {error}")
        return
    except BadFile as error:
        problems.append(f"{table}.csv: {error}")
        return
    # The statement the exporter runs, so the rows come in the same order.
    want_rows = model.execute(f'SELECT * FROM "{table}"').fetchall()
    if len(got_rows) != len(want_rows):
        problems.append(f"{table}: {len(want_rows)} rows in the model, {len(got_rows)} in the file")
    shown = 0
    for number, (want, got) in enumerate(zip(want_rows, got_rows), start=1):
        if len(want) != len(got):
            problems.append(f"{table} row {number}: {len(want)} values in the model, {len(got)} in the file")
            shown += 1
            continue
        for column, (w, g) in enumerate(zip(want, got), start=1):
            totals["values"] += 1
            totals[storage_class(w)] += 1
            if not same(w, g) and shown < MISMATCHES_SHOWN:
                problems.append(f"{table} row {number} column {column}: the model holds the "
                                f"{storage_class(w)} {w!r}, the file the {storage_class(g)} {g!r}")
                shown += 1
    totals["tables"] += 1
    totals["rows"] += min(len(got_rows), len(want_rows))


def main(argv):
    if len(argv) not in (2, 3):
        print("usage: real_model_test.py ASCII_EXPORT_BINARY [MODEL.db]", file=sys.stderr)
        return 1
    binary = os.path.abspath(argv[1])
    model_path = argv[2] if len(argv) == 3 else DEFAULT_MODEL
    if not os.path.isfile(model_path):
        print(f"skipped: {model_path} is not installed (Debian's proj-data)")
        return SKIP

    work = tempfile.mkdtemp(prefix="real-model-")
    problems = []
    totals = dict.fromkeys(("tables", "rows", "values", "null", "integer", "real", "text", "blob"), 0)
    try:
        out_dir = os.path.join(work, "out")
        done = subprocess.run([binary, model_path, out_dir, "--quiet"], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=300)
        if done.returncode != 0:
            problems.append(f"ascii-export exit status {done.returncode}:\n"
                            + done.stderr.decode("utf-8", "replace").rstrip())
        model = sqlite3.connect(f"file:{model_path}?mode=ro", uri=True)
        model.text_factory = Text
        try:
            tables = sorted(row[0].decode("utf-8") for row in model.execute(
                "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite^_%' ESCAPE '^'"))
            # Other files (a schema beside the tables) are not table files.
            files = sorted(f[:-4] for f in os.listdir(out_dir) if f.endswith(".csv")) \
                if os.path.isdir(out_dir) else []
            if files != tables:
                problems.append(f"table files and model tables differ: only files "
                                f"{sorted(set(files) - set(tables))!r}, only in the model "
                                f"{sorted(set(tables) - set(files))!r}")
            for table in tables:
                check_table(model, out_dir, table, problems, totals)
        finally:
            model.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for problem in problems:
        print(problem)
    print(f"{totals['tables']} tables, {totals['rows']} rows, {totals['values']} values compared: "
          + ", ".join(f"{totals[c]} {c}" for c in ("integer", "real", "text", "blob", "null")))
    if problems:
        print(f"FAILED: {len(problems)} problem(s) above")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
