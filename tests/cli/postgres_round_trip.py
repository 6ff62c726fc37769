#!/usr/bin/env python3
"""Models taken into a private PostgreSQL server the way the README says
(ascii-export, then ascii-import --csv, then psql on schema.sql and
load.sql), every table read back and compared with the SQLite model value
for value, and every column's type and NOT NULL with what the type rules
give (a widened column with its comment in schema.sql).

    python3 postgres_round_trip.py ASCII_EXPORT ASCII_IMPORT [README.md]

The models: the sample (its two tables of Japanese text in CP932 and
EUC-JP), a generated model of every value form and of the type rules, a
table of names that need quoting, and Debian's proj.db when it is
installed. (Texts holding a line that is `\.` alone are left out here:
psql's \copy stops at such a line, and ascii-import says so and exits 1;
python_csv_test.py reads them.) Each loads into a database of
its own. Given README.md, the script also checks that it holds the command
lines the sample runs, word for word.

Exit status: 0 pass, 1 failure (a line per mismatch: table, row, column,
expected, got), 77 when the PostgreSQL server binaries are not installed.
"""

import glob
import json
import os
import shutil
import signal
import socket
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from csv_models import (Report, BIGINT, BYTEA, CSV_DIR, DOUBLE, LOAD_LINE, MODEL_FILE, SAMPLE_LINES, SKIP,  # noqa: E402
                        SMALLINT, TEXT, Failure, Shell, column_type, export_and_convert, models,
                        quoted, read_model, run, shown, text_form)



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


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Cluster:
    """A private server in WORK/pg, listening on 127.0.0.1 and WORK/sock."""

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
        options = f"-p {self.port} -k {self.sock} -c listen_addresses=127.0.0.1 -c fsync=off"
        self.started = True   # from here on a server may be running
        run(self.server_tool("pg_ctl", "-D", self.data, "-w", "-o", options,
                             "-l", self.log, "start"),
            "pg_ctl start", env=self.env, cwd=self.work)
        # psql as the README runs it finds the server through these.
        self.env.update(PGHOST="127.0.0.1", PGPORT=str(self.port), PGUSER="postgres")

    def stop(self):
        if not self.started or not os.path.exists(os.path.join(self.data, "postmaster.pid")):
            return
        try:
            run(self.server_tool("pg_ctl", "-D", self.data, "-m", "fast", "-w", "stop"),
                "pg_ctl stop", env=self.env, cwd=self.work)
        except Failure as error:
            print(error, file=sys.stderr)

    def query(self, what, database, sql):
        """The one value SQL gives, as psql prints it unaligned."""
        argv = [self.psql, "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", database, "-At", "-c", sql]
        return run(argv, what, env=self.env, cwd=self.work).decode("utf-8")

    def log_tail(self, lines=40):
        try:
            with open(self.log, "rb") as log:
                text = log.read().decode("utf-8", "replace").splitlines()
        except OSError:
            return None
        return "\n".join(text[-lines:])


def readme_problems(path):
    """The sample's command lines that README.md does not hold word for word."""
    try:
        with open(path, encoding="utf-8") as handle:
            readme = handle.read()
    except OSError as error:
        return [f"cannot read {path}: {error}"]
    return [f"{path} does not hold the command line {line!r}" for line in SAMPLE_LINES
            if line not in readme]


def literal(text):
    return "'" + text.replace("'", "''") + "'"


# The read-back keeps every value exact: a real as its eight bytes, a BYTEA
# as hex, integers as JSON numbers (Python reads them back whole), a text as
# the hex of its UTF-8 bytes (psql's output leaves out U+10FFFE and U+10FFFF).
def read_expression(column, pg_type):
    name = quoted(column)
    if pg_type in (SMALLINT, BIGINT):
        return name
    if pg_type == TEXT:
        return f"encode(convert_to({name}, 'UTF8'), 'hex')"
    if pg_type == DOUBLE:
        return f"encode(float8send({name}), 'hex')"
    if pg_type == BYTEA:
        return f"encode({name}, 'hex')"
    return f"{name}::text"


def expected_value(value, pg_type, code):
    """What a model value must be read back as from a column of pg_type."""
    if value is None:
        return None
    if pg_type in (SMALLINT, BIGINT):
        return value if type(value) is int else f"<{shown(value)} is no integer>"
    if pg_type == DOUBLE:
        if type(value) in (int, float):
            return struct.pack(">d", float(value)).hex()
        return f"<{shown(value)} is no number>"
    if pg_type == BYTEA:
        return value.hex() if type(value) is bytes else f"<{shown(value)} is no BLOB>"
    return text_form(value, code)


def server_columns(cluster, database):
    """{table: [(column, type, not null)]} of the database's tables."""
    listing = json.loads(cluster.query("the column list", database, """
        SELECT coalesce(json_agg(json_build_array(c.relname, a.attname,
                                 format_type(a.atttypid, a.atttypmod), a.attnotnull)
                        ORDER BY c.relname, a.attnum), '[]')
        FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
        JOIN pg_attribute a ON a.attrelid = c.oid
        WHERE n.nspname = 'public' AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped"""))
    tables = {}
    for table, column, pg_type, not_null in listing:
        tables.setdefault(table, []).append((column, pg_type, not_null))
    return tables


def column_line(schema, table, column):
    """The rest of the column's line in the table's CREATE TABLE of
    schema.sql, None when it is not there."""
    start = schema.find(f"CREATE TABLE {quoted(table)} (\n")
    end = schema.find("\n);", start)
    if start < 0 or end < 0:
        return None
    at = schema.find(f"\n    {quoted(column)} ", start, end)
    if at < 0:
        return None
    stop = schema.find("\n", at + len(quoted(column)) + 5)
    return schema[at + len(quoted(column)) + 6:stop]


def compare_table(cluster, database, table, columns, schema, report):
    label = table.name
    names = [c.name for c in table.columns]
    if [c for c, _, _ in columns] != names:
        report.problems.append(f"{label}: PostgreSQL has the columns {shown([c for c, _, _ in columns])}, "
                               f"the model {shown(names)}")
        return
    for index, (column, (_, pg_type, not_null)) in enumerate(zip(table.columns, columns)):
        values = table.values(index)
        want_type, widened = column_type(column.declared, values)
        want_not_null = column.not_null and None not in values
        if (pg_type, not_null) != (want_type, want_not_null):
            report.problems.append(
                f"{label} column {shown(column.name)} (declared {shown(column.declared)}): expected "
                f"{want_type}{' NOT NULL' if want_not_null else ''}, got "
                f"{pg_type}{' NOT NULL' if not_null else ''}")
        if widened:
            line = column_line(schema, table.name, column.name)
            if line is None or " -- " not in line:
                report.problems.append(f"{label} column {shown(column.name)}: widened from "
                                       f"{shown(column.declared)} to {want_type}, but its line in "
                                       f"schema.sql has no comment: {shown(line)}")
    if len(columns) > 100:
        raise Failure(f"{label}: more columns than json_build_array takes")
    reads = ", ".join(read_expression(c, t) for c, t, _ in columns)
    got_rows = json.loads(cluster.query(
        f"{label}: read back", database,
        f"SELECT coalesce(json_agg(json_build_array({reads}) ORDER BY ctid), '[]') FROM {quoted(table.name)}"))
    report.tables += 1
    texts = [t == TEXT for _, t, _ in columns]
    got_rows = [[bytes.fromhex(v).decode("utf-8") if v is not None and text else v
                 for v, text in zip(row, texts)] for row in got_rows]
    if len(got_rows) != len(table.rows):
        report.problems.append(f"{label}: the model has {len(table.rows)} rows, PostgreSQL {len(got_rows)}")
    shown_in = {}
    for number, (want, got) in enumerate(zip(table.rows, got_rows), start=1):
        report.rows += 1
        for value, got_value, (column, pg_type, _) in zip(want, got, columns):
            report.values += 1
            try:
                expected = expected_value(value, pg_type, table.code)
            except ValueError as error:
                expected = f"<the model's text does not convert: {error}>"
            if type(expected) is not type(got_value) or expected != got_value:
                report.mismatch(label, number, column, expected, got_value, shown_in)
    report.not_shown(label, shown_in)


def round_trip(model, shell, cluster, work, number, report):
    folder = os.path.join(work, f"model{number}")
    database = f"model{number}"
    cluster.query(f"{model.label}: create database", "postgres", f"CREATE DATABASE {database}")
    export_and_convert(shell, model, folder)
    shell.line(LOAD_LINE, folder, dict(cluster.env, PGDATABASE=database))

    tables = read_model(os.path.join(folder, MODEL_FILE), model.encodings)
    with open(os.path.join(folder, CSV_DIR, "schema.sql"), encoding="utf-8") as handle:
        schema = handle.read()
    server = server_columns(cluster, database)
    want_names = sorted(t.name for t in tables)
    if sorted(server) != want_names:
        report.problems.append(f"{model.label}: PostgreSQL has the tables {shown(sorted(server))}, "
                               f"the model {shown(want_names)}")
    for table in tables:
        if table.name in server:
            try:
                compare_table(cluster, database, table, server[table.name], schema, report)
            except Failure as error:
                report.problems.append(str(error))


def main(argv):
    if len(argv) not in (3, 4):
        print("usage: postgres_round_trip.py ASCII_EXPORT ASCII_IMPORT [README.md]", file=sys.stderr)
        return 1
    exporter, importer = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    report = Report()
    if len(argv) == 4:
        report.problems += readme_problems(argv[3])
    found = find_postgres()
    if found is None:
        for problem in report.problems:
            print(problem)
        print("PostgreSQL server binaries (initdb, pg_ctl, psql) are not installed")
        return 1 if report.problems else SKIP
    bin_dir, psql = found

    # ctest stops a test that runs too long with SIGTERM: stop the server then too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    work = tempfile.mkdtemp(prefix="pg-round-trip-")
    log = None
    try:
        cluster = Cluster(bin_dir, psql, work)
        try:
            cluster.start()
            shell = Shell(work, exporter, importer, psql, cluster.env)
            for number, model in enumerate(models(shell), start=1):
                if model.convert_status != 0:
                    print(f"{model.label}: left out, ascii-import says psql's \\copy cannot load it")
                    continue
                try:
                    round_trip(model, shell, cluster, work, number, report)
                except Failure as error:
                    report.problems.append(f"{model.label}: {error}")
        except Failure as error:
            report.problems.append(str(error))
        finally:
            if report.problems:
                log = cluster.log_tail()
            cluster.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    return report.end("tables", log)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
