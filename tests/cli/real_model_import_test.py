#!/usr/bin/env python3
"""The round trip over a real SQLite database that was not made for us (the
geodetic parameter database of Debian's proj-data, 35 tables, with views):
exported with --views, imported into a new database, that database must hold
every value of every table with the same storage class and the same
statements (triggers aside, which are not exported); exported again, it must
give the same table files byte for byte and the same schema statements.

    python3 real_model_import_test.py ASCII_EXPORT ASCII_IMPORT [MODEL.db]

Exit status: 0 pass, 1 failure (a line per problem), 77 when the database is
not installed.
"""

import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile

SKIP = 77
DEFAULT_MODEL = "/usr/share/proj/proj.db"
SHOWN = 5  # mismatches shown per table


def run(command, problems):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    if done.returncode != 0:
        problems.append(f"{os.path.basename(command[0])} exit status {done.returncode}:\n"
                        + done.stderr.decode("utf-8", "replace").rstrip())
    return done.returncode == 0


def exact(value):
    """A value as its storage class and its exact bytes (a real by its bits)."""
    if isinstance(value, float):
        return ("real", struct.pack("<d", value))
    if isinstance(value, bytes):
        return ("bytes", value)  # text and BLOB are told apart by typeof below
    return (type(value).__name__, value)


def text(value):
    return value.decode("utf-8") if isinstance(value, bytes) else value


def table_rows(db, table):
    # The columns SELECT * gives: a virtual table's hidden ones are not among them.
    columns = [text(row[0]) for row in db.execute("SELECT name FROM pragma_table_xinfo(?) WHERE hidden != 1",
                                                  (table,))]
    types = ", ".join(f'typeof("{c}")' for c in columns)
    for row in db.execute(f'SELECT *, {types} FROM "{table}"'):
        half = len(row) // 2
        yield [exact(v) + (t,) for v, t in zip(row[:half], row[half:])]


def data_tables(db):
    rows = [[text(v) for v in r] for r in db.execute("PRAGMA table_list")]
    return sorted(r[1] for r in rows
                  if r[0] == "main" and r[2] in ("table", "virtual") and not r[1].startswith("sqlite_"))


def statements(db):
    return sorted(db.execute("SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL "
                             "AND type IN ('table', 'index', 'view') AND name NOT LIKE 'sqlite^_%' ESCAPE '^'"))


def blocks(path):
    """schema.sql's blocks: the table blocks in order, the view blocks in order."""
    with open(path, "rb") as handle:
        text = handle.read()
    parts = text.split(b"\n-- ")
    tables = [p for p in parts[1:] if p.startswith(b"table ")]
    views = [p for p in parts[1:] if p.startswith(b"view ")]
    return tables, views


def compare(exporter, importer, model_path, work, problems):
    """Runs the round trip in work; returns how many values were compared."""
    first, back, again = (os.path.join(work, n) for n in ("first", "back.db", "again"))
    if not (run([exporter, "--quiet", "--views", model_path, first], problems)
            and run([importer, "--quiet", first, back], problems)
            and run([exporter, "--quiet", "--views", back, again], problems)):
        return 0
    values = 0
    model = sqlite3.connect(f"file:{model_path}?mode=ro", uri=True)
    copy = sqlite3.connect(f"file:{back}?mode=ro", uri=True)
    model.text_factory = copy.text_factory = bytes
    tables = data_tables(model)
    if data_tables(copy) != tables:
        problems.append(f"the tables differ: {tables} and {data_tables(copy)}")
    for table in tables:
        shown = 0
        want, got = list(table_rows(model, table)), list(table_rows(copy, table))
        if len(want) != len(got):
            problems.append(f"{table}: {len(want)} rows in the model, {len(got)} after the import")
        for number, (w, g) in enumerate(zip(want, got), start=1):
            values += len(w)
            if w != g and shown < SHOWN:
                problems.append(f"{table} row {number}: the model holds {w!r}, the import {g!r}")
                shown += 1
    if statements(model) != statements(copy):
        only_model = set(statements(model)) - set(statements(copy))
        only_copy = set(statements(copy)) - set(statements(model))
        problems.append(f"the statements differ: only in the model {sorted(only_model)[:3]!r}, "
                        f"only after the import {sorted(only_copy)[:3]!r}")
    model.close()
    copy.close()

    names = sorted(os.listdir(first))
    if names != sorted(os.listdir(again)):
        problems.append("the second export holds other files")
    for name in names:
        if name == "schema.sql":
            continue
        with open(os.path.join(first, name), "rb") as a, open(os.path.join(again, name), "rb") as b:
            if a.read() != b.read():
                problems.append(f"{name} differs from the first export")
    # Views come back after every table, so their blocks move to the end.
    if blocks(os.path.join(first, "schema.sql")) != blocks(os.path.join(again, "schema.sql")):
        problems.append("schema.sql's statements differ from the first export's")
    return values


def main(argv):
    if len(argv) not in (3, 4):
        print("usage: real_model_import_test.py ASCII_EXPORT ASCII_IMPORT [MODEL.db]", file=sys.stderr)
        return 1
    exporter, importer = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    model_path = argv[3] if len(argv) == 4 else DEFAULT_MODEL
    if not os.path.isfile(model_path):
        print(f"skipped: {model_path} is not installed (Debian's proj-data)")
        return SKIP

    work = tempfile.mkdtemp(prefix="real-model-import-")
    problems = []
    try:
        values = compare(exporter, importer, model_path, work, problems)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for problem in problems:
        print(problem)
    print(f"{values} values compared")
    if problems:
        print(f"FAILED: {len(problems)} problem(s) above")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
