#!/usr/bin/env python3
"""Load the exporter's sample tables into a private PostgreSQL server and
check that every value of the sample model comes back.

    python3 postgres_round_trip.py ASCII_EXPORT_BINARY

Each exported file starts with its CREATE TABLE text inside a comment; the
script runs that text (with the types PostgreSQL lacks mapped), loads the
rows after it with psql's \\copy in CSV mode, reads the table back as JSON
and compares it with the model database the exporter writes. A table of
every storage class (made here, since the sample holds no reals and no
BLOBs) is loaded the same way, its BLOBs through a text column and decode().

Exit status: 0 pass, 1 failure (one line per mismatch), 77 when the
PostgreSQL server binaries are not installed.
"""

import glob
import json
import math
import os
import re
import shutil
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile

SKIP = 77
TABLE_COUNT = 44          # one file per catalogue entry
COMMAND_TIMEOUT = 120     # seconds, for any one command

# The two tables whose text is not plain ASCII, with the name COPY knows the
# encoding by and the codec that decodes the model's bytes the same way.
ENCODINGS = {
    "TVN_TEXT": ("SJIS", "shift_jis"),
    "SUBJECT": ("EUC_JP", "euc_jp"),
}
PLAIN = ("UTF8", "ascii")

# The model's INTEGER is SQLite's 64-bit integer, so it loads into BIGINT;
# BYTE has no PostgreSQL counterpart and loads into SMALLINT.
TYPE_MAP = {"INTEGER": "BIGINT", "BYTE": "SMALLINT"}

HEADER_START = b"/*\r\n"
HEADER_END = b"\r\n*/\r\n"
FIRST_COLUMN = re.compile(r"^ {6}\((\w+)( +)(\w+(?:\(\d+\))?)((?: NOT NULL)?)(,?)$")
NEXT_COLUMN = re.compile(r"^ {7}(\w+)( +)(\w+(?:\(\d+\))?)((?: NOT NULL)?)(,?)$")


class Failure(Exception):
    """A step that cannot go on; the message says what went wrong."""


def find_postgres():
    """The folder of initdb and pg_ctl, and psql; None when not installed."""
    candidates = []
    for bin_dir in glob.glob("/usr/lib/postgresql/*/bin"):
        version = os.path.basename(os.path.dirname(bin_dir))
        if version.isdigit():
            candidates.append((int(version), bin_dir))
    on_path = shutil.which("initdb")
    if on_path:
        candidates.append((-1, os.path.dirname(on_path)))
    for _, bin_dir in sorted(candidates, reverse=True):
        if all(os.access(os.path.join(bin_dir, tool), os.X_OK) for tool in ("initdb", "pg_ctl")):
            psql = os.path.join(bin_dir, "psql")
            if not os.access(psql, os.X_OK):
                psql = shutil.which("psql")
            if psql:
                return bin_dir, psql
    return None


def run(argv, what, env=None, cwd=None, input_bytes=None):
    """Run a command; raise Failure with its output when it does not exit 0."""
    try:
        done = subprocess.run(argv, input=input_bytes, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env, cwd=cwd,
                              timeout=COMMAND_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure(f"{what}: no answer after {COMMAND_TIMEOUT} s: {argv!r}")
    except OSError as error:
        raise Failure(f"{what}: cannot run {argv[0]!r}: {error}")
    if done.returncode != 0:
        detail = (done.stderr or done.stdout).decode("utf-8", "replace").rstrip()
        raise Failure(f"{what}: exit status {done.returncode}\n{detail}")
    return done.stdout


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Cluster:
    """A private server in DIR/pg, listening on 127.0.0.1 and DIR/sock."""

    def __init__(self, bin_dir, psql, work):
        self.bin_dir = bin_dir
        self.psql = psql
        self.data = os.path.join(work, "pg")
        self.sock = os.path.join(work, "sock")
        self.log = os.path.join(work, "pg.log")
        self.work = work
        self.port = None
        self.started = False
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("PG")}
        self.env["PGCLIENTENCODING"] = "UTF8"
        self.env["PGCONNECT_TIMEOUT"] = "10"
        # initdb and pg_ctl refuse to run as root.
        self.as_root = os.geteuid() == 0

    def server_tool(self, tool, *args):
        argv = [os.path.join(self.bin_dir, tool), *args]
        if self.as_root:
            argv = ["runuser", "-u", "postgres", "--", *argv]
        return argv

    def start(self):
        os.mkdir(self.sock)
        if self.as_root:
            try:
                import pwd
                owner = pwd.getpwnam("postgres")
            except KeyError:
                raise Failure("running as root, but there is no postgres user to run the server")
            for path in (self.work, self.sock):
                os.chown(path, owner.pw_uid, owner.pw_gid)
        run(self.server_tool("initdb", "-D", self.data, "-E", "UTF8", "--locale=C",
                             "-U", "postgres", "-A", "trust"),
            "initdb", env=self.env, cwd=self.work)
        self.port = free_port()
        options = f"-p {self.port} -k {self.sock} -c listen_addresses=127.0.0.1"
        self.started = True   # from here on a server may be running
        run(self.server_tool("pg_ctl", "-D", self.data, "-w", "-o", options,
                             "-l", self.log, "start"),
            "pg_ctl start", env=self.env, cwd=self.work)

    def stop(self):
        if not self.started or not os.path.exists(os.path.join(self.data, "postmaster.pid")):
            return
        try:
            run(self.server_tool("pg_ctl", "-D", self.data, "-m", "fast", "-w", "stop"),
                "pg_ctl stop", env=self.env, cwd=self.work)
        except Failure as error:
            print(error, file=sys.stderr)

    def psql_run(self, what, *args):
        argv = [self.psql, "-h", "127.0.0.1", "-p", str(self.port), "-U", "postgres",
                "-d", "postgres", "-v", "ON_ERROR_STOP=1", "-X", "-q", *args]
        return run(argv, what, env=self.env, cwd=self.work)

    def log_tail(self, lines=40):
        try:
            with open(self.log, "rb") as log:
                text = log.read().decode("utf-8", "replace").splitlines()
        except OSError:
            return None
        return "\n".join(text[-lines:])


def split_header(name, content):
    """The CREATE TABLE text, its columns [(name, type)] and the row bytes."""
    if not content.startswith(HEADER_START):
        raise Failure(f"{name}: file does not begin with /* CR LF: {content[:16].hex(' ')}")
    end = content.find(HEADER_END)
    if end < 0:
        raise Failure(f"{name}: no */ CR LF line closes the header")
    try:
        header = content[len(HEADER_START):end].decode("ascii")
    except UnicodeDecodeError as error:
        raise Failure(f"{name}: header is not ASCII: {error}")
    rows = content[end + len(HEADER_END):]
    lines = header.split("\r\n")
    if any("\n" in line or "\r" in line for line in lines):
        raise Failure(f"{name}: a header line does not end CR LF")
    if len(lines) < 3 or lines[0] != f"CREATE TABLE {name}" or lines[-1] != ");":
        raise Failure(f"{name}: header is not CREATE TABLE {name} ... );\n{header!r}")

    columns = []
    sql_lines = [lines[0]]
    body = lines[1:-1]
    for index, line in enumerate(body):
        match = (FIRST_COLUMN if index == 0 else NEXT_COLUMN).match(line)
        last = index == len(body) - 1
        if not match or (match.group(5) == ",") == last:
            raise Failure(f"{name}: column line {index + 1} is malformed: {line!r}")
        column, column_type = match.group(1), match.group(3)
        columns.append((column, column_type))
        mapped = TYPE_MAP.get(column_type, column_type)
        sql_lines.append(line[:match.start(3)] + mapped + line[match.end(3):])
    sql_lines.append(lines[-1])
    return "\r\n".join(sql_lines), columns, rows


def loader_text(raw):
    """The text a CSV loader reads for a model value: a TAB arrives as \\t,
    a CR as \\r, and every LF as CR LF. One pass, so that the CR of a CR LF
    made from an LF is not taken for a CR of the value."""
    out = bytearray()
    for byte in raw:
        if byte == 0x09:
            out += b"\\t"
        elif byte == 0x0D:
            out += b"\\r"
        elif byte == 0x0A:
            out += b"\r\n"
        else:
            out.append(byte)
    return bytes(out)


def split_records(rows, codec):
    """The rows part cut into records the way a CSV reader cuts it (CR LF
    outside quotes; a backslash inside quotes escapes a quote or a
    backslash), each as the file's bytes. Only for showing a record that
    came back wrong."""
    text = rows.decode(codec, "surrogateescape")
    records, start, index, quoted = [], 0, 0, False
    while index < len(text):
        char = text[index]
        if quoted and char == "\\" and text[index + 1:index + 2] in ('"', "\\"):
            index += 2
            continue
        if char == '"':
            quoted = not quoted
        elif not quoted and text.startswith("\r\n", index):
            records.append(text[start:index].encode(codec, "surrogateescape"))
            start = index + 2
            index += 2
            continue
        index += 1
    if start < len(text):
        records.append(text[start:].encode(codec, "surrogateescape"))
    return records


class Text(bytes):
    """A model text value, as its bytes; a plain bytes value is a BLOB."""


def expected_value(value, codec):
    """What PostgreSQL gives back for a model value: NULL as None, a number
    as itself, a text through the loader's reading, a BLOB in a text column
    as the literal the exporter writes for it (the value-forms table loads
    BLOBs into BYTEA)."""
    if isinstance(value, Text):
        return loader_text(value).decode(codec)
    if isinstance(value, bytes):
        return "X'" + value.hex().upper() + "'"
    return value


def same(expected, got, column_type):
    if column_type.startswith("CHAR(") and isinstance(expected, str) and isinstance(got, str):
        # CHAR(n) comes back padded with spaces.
        expected, got = expected.rstrip(" "), got.rstrip(" ")
    return type(expected) is type(got) and expected == got


def check_table(cluster, model, out_dir, name, problems, totals):
    copy_encoding, codec = ENCODINGS.get(name, PLAIN)
    path = os.path.join(out_dir, name + ".csv")
    with open(path, "rb") as handle:
        content = handle.read()
    if re.search(b"(?<!\r)\n", content):
        at = re.search(b"(?<!\r)\n", content).start()
        problems.append(f"{name}: an LF without CR before it at byte {at}: "
                        f"{content[max(0, at - 16):at + 1].hex(' ')}")
    if content and not content.endswith(b"\r\n"):
        problems.append(f"{name}: the file does not end CR LF")

    create, columns, rows = split_header(name, content)
    rows_file = os.path.join(cluster.work, name + ".rows")
    with open(rows_file, "wb") as handle:
        handle.write(rows)
    script = (create + "\n"
              f"\\copy {name} FROM '{rows_file}' WITH (FORMAT csv, ESCAPE '\\', "
              f"ENCODING '{copy_encoding}')\n")
    script_file = os.path.join(cluster.work, name + ".sql")
    with open(script_file, "w", encoding="ascii", newline="") as handle:
        handle.write(script)
    cluster.psql_run(f"{name}: create and load", "-f", script_file)
    totals["tables"] += 1

    got_rows = json.loads(cluster.psql_run(
        f"{name}: read back", "-At", "-c",
        f"SELECT coalesce(json_agg(x ORDER BY x.ctid), '[]') FROM {name} x").decode("utf-8"))

    cursor = model.execute(f'SELECT * FROM "{name}" ORDER BY rowid')
    model_columns = [d[0] for d in cursor.description]
    want_rows = cursor.fetchall()
    header_columns = [c for c, _ in columns]
    if [c.upper() for c in model_columns] != header_columns:
        problems.append(f"{name}: model columns {model_columns!r} differ from the header's "
                        f"{header_columns!r}")
        return
    if len(want_rows) != len(got_rows):
        problems.append(f"{name}: expected {len(want_rows)} rows, got {len(got_rows)}")

    records = None
    for number, (want, got) in enumerate(zip(want_rows, got_rows), start=1):
        totals["rows"] += 1
        bad = False
        for (column, column_type), value in zip(columns, want):
            totals["values"] += 1
            got_value = got.get(column.lower(), "<missing column>")
            try:
                expected = expected_value(value, codec)
            except UnicodeDecodeError as error:
                problems.append(f"{name} row {number} column {column}: model value {value!r} "
                                f"does not decode as {codec}: {error}")
                bad = True
                continue
            if not same(expected, got_value, column_type):
                problems.append(f"{name} row {number} column {column}: expected {expected!r}, "
                                f"got {got_value!r}")
                bad = True
        if bad:
            if records is None:
                records = split_records(rows, codec)
            if number <= len(records):
                problems.append(f"{name} row {number} in the file: {records[number - 1].hex(' ')}")


# A table of every storage class, one column each, for the forms the sample
# has no values of: reals of every binary exponent and BLOBs go into
# DOUBLE PRECISION and BYTEA. NULL is in every column, and texts and BLOBs
# that look like other forms.
def value_forms_columns():
    integers = [0, -1, 1, 2**31 - 1, -2**31, 2**31, -2**31 - 1, 2**63 - 1, -2**63, None]
    reals = [0.0, -0.0, 1.0, 100.0, -2.5, 0.1 + 0.2, 2.5e-05, 1e16, 1e22, 1e300, 5e-324,
             sys.float_info.max, -sys.float_info.max, sys.float_info.min, float("inf"),
             float("-inf"), 2.0**53 + 2, 2.0**63, None]
    reals += [math.ldexp(mantissa, exponent) for exponent in range(-1074, 1024)
              for mantissa in (1.0, -1.2345678901234567)]
    texts = ["", 'a"b\\c,d', "x\ty", "l1\r\nl2\nl3", "1.5", "X'00'", "-7", "Infinity", None]
    blobs = [b"", b"\x00", bytes(range(256)), b"'", b"\r\n,\"", None]
    return integers, reals, [None if t is None else Text(t.encode("ascii")) for t in texts], blobs


def value_forms_rows():
    columns = value_forms_columns()
    count = max(len(c) for c in columns)
    return [tuple(c[k % len(c)] for c in columns) for k in range(count)]


def check_value_forms(binary, cluster, work, problems, totals):
    model_path = os.path.join(work, "forms.db")
    out_dir = os.path.join(work, "forms")
    want_rows = value_forms_rows()
    model = sqlite3.connect(model_path)
    try:
        # Untyped columns: SQLite keeps each value's storage class, and -0.0.
        model.execute("CREATE TABLE VALUE_FORMS (I, R, T, B)")
        model.executemany("INSERT INTO VALUE_FORMS VALUES (?, ?, ?, ?)",
                          [tuple(v.decode("ascii") if isinstance(v, Text) else v for v in row) for row in want_rows])
        model.commit()
        model.text_factory = Text
        stored = model.execute("SELECT * FROM VALUE_FORMS ORDER BY rowid").fetchall()
        if [[type(v) for v in row] for row in stored] != [[type(v) for v in row] for row in want_rows]:
            raise Failure("VALUE_FORMS: SQLite did not keep the storage classes it was given")
    finally:
        model.close()
    run([binary, model_path, out_dir, "--quiet"], "ascii-export VALUE_FORMS")

    # The file's BLOB literals go through a text column that holds only
    # that form, and become bytes by decode(). The rows are numbered in the
    # file's order: an INSERT need not place them in ctid order.
    rows_file = os.path.join(out_dir, "VALUE_FORMS.csv")
    script = ("CREATE TABLE value_forms_file (i BIGINT, r DOUBLE PRECISION, t TEXT,\n"
              "    b TEXT CHECK (b ~ '^X''([0-9A-F][0-9A-F])*''$'));\n"
              f"\\copy value_forms_file FROM '{rows_file}' WITH (FORMAT csv, ESCAPE '\\', ENCODING 'UTF8')\n"
              "CREATE TABLE value_forms (n BIGINT PRIMARY KEY, i BIGINT, r DOUBLE PRECISION, t TEXT, b BYTEA);\n"
              "INSERT INTO value_forms SELECT row_number() OVER (ORDER BY ctid), i, r, t,\n"
              "    decode(substr(b, 3, length(b) - 3), 'hex') FROM value_forms_file;\n")
    script_file = os.path.join(cluster.work, "value_forms.sql")
    with open(script_file, "w", encoding="ascii", newline="") as handle:
        handle.write(script)
    cluster.psql_run("VALUE_FORMS: create and load", "-f", script_file)
    totals["tables"] += 1

    # Reals as their eight bytes, so -0.0 and every last bit are compared.
    got_rows = json.loads(cluster.psql_run(
        "VALUE_FORMS: read back", "-At", "-c",
        "SELECT coalesce(json_agg(json_build_array(i, encode(float8send(r), 'hex'), t, encode(b, 'hex'))"
        " ORDER BY n), '[]') FROM value_forms").decode("utf-8"))
    if len(want_rows) != len(got_rows):
        problems.append(f"VALUE_FORMS: expected {len(want_rows)} rows, got {len(got_rows)}")
    for number, (want, got) in enumerate(zip(want_rows, got_rows), start=1):
        totals["rows"] += 1
        i, r, t, b = want
        expected = [i, None if r is None else struct.pack(">d", r).hex(),
                    None if t is None else loader_text(t).decode("ascii"),
                    None if b is None else b.hex()]
        for column, e, g in zip("IRTB", expected, got):
            totals["values"] += 1
            if type(e) is not type(g) or e != g:
                problems.append(f"VALUE_FORMS row {number} column {column}: model value "
                                f"{want['IRTB'.index(column)]!r}, expected {e!r}, got {g!r}")


def export(binary, work):
    model_path = os.path.join(work, "model.db")
    out_dir = os.path.join(work, "out")
    for argv in ([binary, "--write-sample", model_path], [binary, "--sample", out_dir, "--quiet"]):
        run(argv, " ".join(os.path.basename(a) if a == binary else a for a in argv))
    files = sorted(f[:-4] for f in os.listdir(out_dir) if f.endswith(".csv"))
    return model_path, out_dir, files


def round_trip(binary, bin_dir, psql, work):
    problems = []
    totals = {"tables": 0, "rows": 0, "values": 0, "log": None}
    model_path, out_dir, files = export(binary, work)

    model = sqlite3.connect(f"file:{model_path}?mode=ro", uri=True)
    model.text_factory = Text
    try:
        tables = sorted(row[0].decode("ascii") for row in model.execute(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))
        if len(files) != TABLE_COUNT:
            problems.append(f"expected {TABLE_COUNT} table files in {out_dir}, found {len(files)}")
        if files != tables:
            problems.append(f"table files and model tables differ: only files "
                            f"{sorted(set(files) - set(tables))!r}, only in the model "
                            f"{sorted(set(tables) - set(files))!r}")

        cluster = Cluster(bin_dir, psql, work)
        try:
            cluster.start()
            for name in files:
                if name not in tables:
                    continue
                try:
                    check_table(cluster, model, out_dir, name, problems, totals)
                except Failure as error:
                    problems.append(str(error))
            try:
                check_value_forms(binary, cluster, work, problems, totals)
            except Failure as error:
                problems.append(str(error))
        except Failure as error:
            problems.append(str(error))
        finally:
            if problems:
                totals["log"] = cluster.log_tail()
            cluster.stop()
    finally:
        model.close()
    return problems, totals


def main(argv):
    if len(argv) != 2:
        print("usage: postgres_round_trip.py ASCII_EXPORT_BINARY", file=sys.stderr)
        return 1
    binary = os.path.abspath(argv[1])
    found = find_postgres()
    if found is None:
        print("skipped: PostgreSQL server binaries (initdb, pg_ctl, psql) are not installed")
        return SKIP
    bin_dir, psql = found

    # ctest stops a test that runs too long with SIGTERM: stop the server then too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    work = tempfile.mkdtemp(prefix="pg-round-trip-")
    try:
        problems, totals = round_trip(binary, bin_dir, psql, work)
    except Failure as error:
        problems, totals = [str(error)], None
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for problem in problems:
        print(problem)
    if totals and totals["log"]:
        print("end of the server log:\n" + totals["log"])
    if totals:
        print(f"{totals['tables']} tables loaded, {totals['rows']} rows compared, "
              f"{totals['values']} values compared")
    if problems:
        print(f"FAILED: {len(problems)} problem(s) above")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
