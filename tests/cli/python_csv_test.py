#!/usr/bin/env python3
"""Python's csv module reads the files of `ascii-import --csv` as they are
meant: each model exported and converted with the README's command lines,
every DIR/NAME.csv read with csv.reader, and checked against the SQLite
model: the first row is the column names, then a row per model row in its
order, every value exactly the string it must be.

    python3 python_csv_test.py ASCII_EXPORT ASCII_IMPORT

The models: the sample (its two tables of Japanese text in CP932 and
EUC-JP), a generated model of every value form and of the type rules, a
table of names that need quoting, texts holding a line that is `\.` alone,
and Debian's proj.db when it is installed (exported with its views, which
the conversion leaves out). Also checked: DIR holds a file per table and
schema.sql and load.sql, and nothing else; the summary line counts the
tables, rows and bytes written (and the views left out).

What the csv module cannot tell apart, and so what this check cannot see:
NULL and the empty text are both '' (but a one-column row of NULL is an
empty line, which the module gives as [], while the empty text is [''];
that is checked), and every value is a string: the integer 5 and the text
"5" read alike, and so do a BLOB and the text of its `\\x..` form. The
PostgreSQL round trip tells those apart.

Exit status: 0 pass, 1 failure (a line per mismatch: table, row, column,
expected, got).
"""

import csv
import os
import re
import shutil
import sqlite3
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from csv_models import (Report, CSV_DIR, MODEL_FILE, Failure, Shell, export_and_convert,  # noqa: E402
                        models, read_model, shown, text_form)

SUMMARY = re.compile(r"ascii-import: (\d+) tables?, (\d+) rows?, (\d+) bytes? into (.*) in [0-9.]+ s(.*)")
SUMMARY_FORM = f"ascii-import: N tables, R rows, B bytes into {CSV_DIR} in S s"


def expected_row(table, row):
    """The row as csv.reader must give it."""
    strings = []
    for value in row:
        try:
            strings.append("" if value is None else text_form(value, table.code))
        except ValueError as error:
            strings.append(f"<the model's text does not convert: {error}>")
    if strings == [""] and row[0] is None:
        return []   # a line with nothing on it
    return strings


def check_with_pandas(path, label, rows, report):
    """pandas, with the options docs/postgres.md gives, reads the strings the
    csv module reads, but a one-column row of NULL (an empty line: [] for
    the module) as ['']. Passed over where pandas is not installed."""
    try:
        import pandas
    except ImportError:
        return
    try:
        frame = pandas.read_csv(path, dtype=str, keep_default_na=False, skip_blank_lines=False, encoding="utf-8")
    except (ValueError, UnicodeDecodeError) as error:
        report.problems.append(f"{label}: pandas cannot read {path}: {error}")
        return
    got = [list(frame.columns)] + frame.values.tolist()
    want = [row if row else [""] for row in rows]
    if got != want:
        first = next((n for n, (w, g) in enumerate(zip(want, got)) if w != g), min(len(want), len(got)))
        report.problems.append(f"{label}: pandas reads line {first + 1} as "
                               f"{shown(got[first] if first < len(got) else None)}, the csv module as "
                               f"{shown(want[first] if first < len(want) else None)}")


def check_table(path, table, report):
    label = table.name
    try:
        with open(path, newline="", encoding="utf-8") as handle:
            rows = list(csv.reader(handle))
    except (OSError, UnicodeDecodeError, csv.Error) as error:
        report.problems.append(f"{label}: cannot read {path}: {error}")
        return
    report.tables += 1
    check_with_pandas(path, label, rows, report)
    names = [c.name for c in table.columns]
    if not rows or rows[0] != names:
        report.problems.append(f"{label}: the first row is {shown(rows[0] if rows else None)}, "
                               f"the column names are {shown(names)}")
    body = rows[1:]
    if len(body) != len(table.rows):
        report.problems.append(f"{label}: the model has {len(table.rows)} rows, the file {len(body)}")
    shown_in = {}
    for number, (want, got) in enumerate(zip(table.rows, body), start=1):
        report.rows += 1
        expected = expected_row(table, want)
        report.values += len(names)
        if got == expected:
            continue
        if len(got) != len(expected):
            report.mismatches += 1
            report.problems.append(f"{label} row {number}: expected {shown(expected)}, got {shown(got)}")
            continue
        for name, e, g in zip(names, expected, got):
            if e != g:
                report.mismatch(label, number, name, e, g, shown_in)
    report.not_shown(label, shown_in)


def view_count(path):
    model = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    try:
        return model.execute("SELECT count(*) FROM sqlite_schema WHERE type = 'view'").fetchone()[0]
    finally:
        model.close()


def check_model(shell, model, folder, report):
    # proj.db's views are exported too: the conversion must leave them out
    # and say so.
    with_views = model.label == "proj.db"
    summary = export_and_convert(shell, model, folder, ("--views",) if with_views else ())
    tables = read_model(os.path.join(folder, MODEL_FILE), model.encodings)
    csv_dir = os.path.join(folder, CSV_DIR)

    want_files = sorted([t.name + ".csv" for t in tables] + ["load.sql", "schema.sql"])
    got_files = sorted(os.listdir(csv_dir))
    if got_files != want_files:
        report.problems.append(f"{model.label}: {CSV_DIR} holds {shown(got_files)}, expected {shown(want_files)}")

    lines = summary.decode("utf-8", "replace").splitlines()
    match = SUMMARY.fullmatch(lines[-1]) if lines else None
    views = view_count(os.path.join(folder, MODEL_FILE)) if with_views else 0
    rows = sum(len(t.rows) for t in tables)
    written = sum(os.path.getsize(os.path.join(csv_dir, t.name + ".csv")) for t in tables
                  if os.path.exists(os.path.join(csv_dir, t.name + ".csv")))
    if not match or match.group(4) != CSV_DIR:
        report.problems.append(f"{model.label}: the summary line is {shown(lines[-1] if lines else None)}, "
                               f"not of the form {shown(SUMMARY_FORM)}")
    elif tuple(int(match.group(k)) for k in (1, 2, 3)) != (len(tables), rows, written) \
            or (views and f"; {views} views left out" not in match.group(5)):
        report.problems.append(f"{model.label}: the summary says {shown(lines[-1])}; the model has "
                               f"{len(tables)} tables of {rows} rows"
                               + (f" and {views} views" if views else "")
                               + f", the CSV files {written} bytes")

    for table in tables:
        path = os.path.join(csv_dir, table.name + ".csv")
        if os.path.exists(path):
            check_table(path, table, report)


def main(argv):
    if len(argv) != 3:
        print("usage: python_csv_test.py ASCII_EXPORT ASCII_IMPORT", file=sys.stderr)
        return 1
    report = Report()
    work = tempfile.mkdtemp(prefix="python-csv-")
    try:
        shell = Shell(work, argv[1], argv[2])
        for number, model in enumerate(models(shell), start=1):
            try:
                check_model(shell, model, os.path.join(work, f"model{number}"), report)
            except Failure as error:
                report.problems.append(f"{model.label}: {error}")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    return report.end("files")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
