#!/usr/bin/env python3
"""A model exported with ascii-export and imported back with ascii-import must
give the same `sqlite3 .dump --preserve-rowids` as the source, compared as
sorted lines, object for object. Left out: the full-text indexes' segment rows
(T_data and T_idx of FTS5, T_segments and T_segdir of FTS3/4), whose bytes
depend on how the index was built, and ANALYZE's sqlite_stat1. For each
full-text table `match` must also give the source's rowids and
`insert into T(T) values('integrity-check')` must pass on the copy.

Each kind of object is a case of its own, on a small model the script makes
(and `everything`: all of them in one model), plus Debian's proj.db with
--views. A kind in EXPECTED_TODAY is known to differ: its differences are
shown and do not fail the run, but a kind there that comes back equal fails
it, so that the set is emptied as the tools learn each kind.

    python3 model_round_trip_test.py ASCII_EXPORT ASCII_IMPORT [KIND]...

Exit status: 0 pass, 1 failure (a paragraph per kind), 77 when the sqlite3
shell is not installed (Debian's package sqlite3).
"""

import collections
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

SKIP = 77
PROJ_DB = "/usr/share/proj/proj.db"
SHOWN = 6  # diff lines shown per kind
CRASH = "crashed:"

# The kinds that do not come back today, and what differs. Remove a kind
# once it comes back: one that comes back while listed fails the run.
EXPECTED_TODAY = {
}

# Each kind: the SQL that makes its model, the full-text queries checked
# (table, query), the tables the export must refuse (with a word its
# message must hold), and whether it takes --views.
Kind = collections.namedtuple("Kind", "sql matches refused views model", defaults=((), {}, False, None))

KINDS = {
    "fts5_own": Kind("""
        CREATE VIRTUAL TABLE p USING fts5(a, b);
        INSERT INTO p(rowid, a, b) VALUES (100, 'needle', 'hay'), (7, 'hay stack', 'needle in it'),
                                          (2, 'nothing', 'here');
        INSERT INTO p(p, rank) VALUES ('rank', 'bm25(10.0, 1.0)');
        """, matches=[("p", "needle"), ("p", "hay"), ("p", "b:needle")]),
    "fts5_external": Kind("""
        CREATE TABLE docs(id INTEGER PRIMARY KEY, title TEXT, body TEXT);
        INSERT INTO docs VALUES (5, 'first', 'a needle'), (42, 'second', 'only hay'), (900, 'third', 'needle hay');
        CREATE VIRTUAL TABLE docs_fts USING fts5(title, body, content='docs', content_rowid='id');
        INSERT INTO docs_fts(docs_fts) VALUES ('rebuild');
        """, matches=[("docs_fts", "needle"), ("docs_fts", "hay"), ("docs_fts", "title:third")]),
    "fts5_contentless": Kind("""
        CREATE VIRTUAL TABLE cl USING fts5(a, content='');
        INSERT INTO cl(rowid, a) VALUES (3, 'needle'), (8, 'hay');
        CREATE TABLE beside(x INTEGER PRIMARY KEY, y TEXT);
        INSERT INTO beside VALUES (1, 'kept'), (2, 'too');
        """, refused={"cl": "contentless"}),
    "fts4_docid": Kind("""
        CREATE VIRTUAL TABLE f4 USING fts4(a, b);
        INSERT INTO f4(docid, a, b) VALUES (50, 'needle', 'hay'), (9, 'hay', 'more hay'), (1000, 'x', 'needle');
        CREATE VIRTUAL TABLE f3 USING fts3(a);
        INSERT INTO f3(docid, a) VALUES (77, 'needle'), (4, 'hay');
        """, matches=[("f4", "needle"), ("f4", "hay"), ("f3", "needle"), ("f3", "hay")]),
    # Loading item would add a second log row if item_log fired on the load.
    "triggers": Kind("""
        CREATE TABLE item(id INTEGER PRIMARY KEY, v TEXT);
        CREATE TABLE item_log(msg TEXT);
        CREATE TRIGGER item_added AFTER INSERT ON item BEGIN
          INSERT INTO item_log VALUES ('added ' || new.id);
        END;
        CREATE TRIGGER item_kept BEFORE DELETE ON item WHEN old.v = 'keep' BEGIN
          SELECT RAISE(ABORT, 'kept');
        END;
        INSERT INTO item VALUES (1, 'keep');
        """),
    "autoincrement": Kind("""
        CREATE TABLE counted(id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT);
        INSERT INTO counted(v) VALUES ('a'), ('b'), ('c');
        DELETE FROM counted WHERE id = 3;
        CREATE TABLE counted_empty(id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT);
        INSERT INTO counted_empty(v) VALUES ('gone');
        DELETE FROM counted_empty;
        """),
    "odd_names": Kind("""
        CREATE TABLE "a/b"(x TEXT);                INSERT INTO "a/b" VALUES ('slash');
        CREATE TABLE "back\\slash"(x TEXT);         INSERT INTO "back\\slash" VALUES ('backslash');
        CREATE TABLE ".."(x TEXT);                 INSERT INTO ".." VALUES ('dots');
        CREATE TABLE "a..b"(x TEXT);               INSERT INTO "a..b" VALUES ('inner dots');
        CREATE TABLE "tab	name"(x TEXT);           INSERT INTO "tab	name" VALUES ('tab');
        CREATE TABLE "{long}"(x TEXT);             INSERT INTO "{long}" VALUES ('long');
        CREATE TABLE "50%"(x TEXT);                INSERT INTO "50%" VALUES ('percent');
        CREATE INDEX "a/b by x" ON "a/b"(x);
        """.replace("{long}", "long name " + "x" * 290)),
    "without_rowid": Kind("""
        CREATE TABLE wr(k TEXT PRIMARY KEY, v INTEGER) WITHOUT ROWID;
        INSERT INTO wr VALUES ('b', 2), ('a', 1), ('c', NULL);
        """),
    "strict": Kind("""
        CREATE TABLE st(id INTEGER PRIMARY KEY, n INTEGER, t TEXT, r REAL, b BLOB, a ANY) STRICT;
        INSERT INTO st VALUES (1, 5, 'five', 5.5, x'05', 'any'), (2, NULL, '', 0.0, x'', 7);
        """),
    "generated_check": Kind("""
        CREATE TABLE gen(a INTEGER CHECK (a > 0), b INTEGER AS (a * 2) STORED, c INTEGER AS (a + 1) VIRTUAL,
                         d TEXT CHECK (length(d) < 10));
        INSERT INTO gen(a, d) VALUES (1, 'one'), (20, 'twenty');
        """),
    # Sparse rowids where no INTEGER PRIMARY KEY holds them (--preserve-rowids).
    "rowids": Kind("""
        CREATE TABLE loose(a TEXT, b INTEGER);
        INSERT INTO loose(rowid, a, b) VALUES (10, 'ten', 1), (3, 'three', 2), (70000, 'far', 3);
        CREATE INDEX loose_b ON loose(b);
        """),
}
# Every kind above in one model (the contentless table aside: its refusal
# is its own case), so that they meet: a trigger beside a full-text table.
KINDS["everything"] = Kind("\n".join(k.sql for n, k in KINDS.items() if not k.refused),
                           matches=[m for k in KINDS.values() for m in k.matches])
KINDS["proj_db"] = Kind("", views=True, model=PROJ_DB)

# Shadow tables of each full-text module; the segment ones are left out.
SHADOWS = {"fts5": ("data", "idx", "content", "docsize", "config"),
           "fts4": ("content", "segments", "segdir", "docsize", "stat"),
           "fts3": ("content", "segments", "segdir", "docsize", "stat")}
SEGMENTS = {"fts5": ("data", "idx"), "fts4": ("segments", "segdir"), "fts3": ("segments", "segdir")}


def run(command):
    return subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=600)


def names_option(tool, option):
    return option in run([tool, "--help"]).stdout.decode("utf-8", "replace")


def full_text_tables(db_path):
    """name -> module (fts3, fts4, fts5) of the model's full-text tables."""
    db = sqlite3.connect(f"file:{db_path}?mode=ro", uri=True)
    found = {}
    for name, sql in db.execute("SELECT name, sql FROM sqlite_schema WHERE sql LIKE 'CREATE VIRTUAL TABLE%'"):
        words = sql.lower().split(" using ", 1)
        module = words[1].split("(")[0].strip() if len(words) == 2 else ""
        if module in SHADOWS:
            found[name] = module
    db.close()
    return found


def read_name(text):
    """The object name at the start of text, unquoted, as the shell writes it."""
    if text and text[0] in "\"'`[":
        close = "]" if text[0] == "[" else text[0]
        name, i = [], 1
        while i < len(text):
            if text[i] == close:
                if close != "]" and text[i + 1:i + 2] == close:
                    name.append(close)
                    i += 2
                    continue
                break
            name.append(text[i])
            i += 1
        return "".join(name)
    end = 0
    while end < len(text) and text[end] not in " (;":
        end += 1
    return text[:end]


def statement_object(line):
    """The object a dump statement is about, or '' for the shell's own lines."""
    for lead in ("CREATE TABLE IF NOT EXISTS ", "CREATE TABLE ", "CREATE UNIQUE INDEX ", "CREATE INDEX ",
                 "CREATE TRIGGER ", "CREATE VIEW ", "INSERT INTO ", "DELETE FROM ", "ANALYZE "):
        if line.startswith(lead):
            name = read_name(line[len(lead):])
            if lead == "ANALYZE ":
                return "sqlite_stat1"  # the shell's line before that table's rows
            if name == "sqlite_schema" and lead == "INSERT INTO ":
                # A virtual table: INSERT INTO sqlite_schema(...)VALUES('table','NAME',...
                return read_name(line.split("VALUES(", 1)[1].split(",", 1)[1])
            return name
    return ""


def dump(db_path):
    """The dump as (object, line) pairs, or None and the shell's error."""
    done = run(["sqlite3", "-readonly", db_path, ".dump --preserve-rowids"])
    if done.returncode != 0:
        return None, done.stderr.decode("utf-8", "replace")
    pairs, current, open_statement, in_trigger = [], "", False, False
    for line in done.stdout.decode("utf-8", "surrogateescape").split("\n"):
        if not open_statement:
            current = statement_object(line)
            in_trigger = line.startswith("CREATE TRIGGER ")
        # sqlite_sequence's rowids follow the order the tables were loaded in.
        if line.startswith("INSERT INTO sqlite_sequence(rowid,name,seq) VALUES("):
            line = "INSERT INTO sqlite_sequence VALUES(" + line.split(" VALUES(", 1)[1].split(",", 1)[1]
        pairs.append((current, line))
        # A trigger's body holds statements of its own: it ends at its END
        # (the shell adds the ';', on a line of its own after a line break).
        ended = line.upper().endswith("END;") or line == ";" if in_trigger else line.endswith(";")
        open_statement = (not ended) if line else open_statement  # blank lines inside a CREATE
    return pairs, ""


# The shell's framing around virtual tables; whether each comes back is
# told by its own line (INSERT INTO sqlite_schema ...).
FRAMING = {"PRAGMA writable_schema=ON;", "PRAGMA writable_schema=OFF;"}


def compared_lines(pairs, left_out):
    return collections.Counter((o, l) for o, l in pairs if o not in left_out and l.strip() and l not in FRAMING)


def in_order(pairs, chosen):
    """The lines of chosen (a Counter of pairs) in the dump's order."""
    left = collections.Counter(chosen)
    for pair in pairs:
        if left[pair] > 0:
            left[pair] -= 1
            yield pair[1]


def short(text, width=160):
    """A dump line on one line of the report, control bytes shown escaped."""
    text = text.encode("unicode_escape").decode("ascii")
    return text if len(text) <= width else text[:width] + "..."


def crashed(name, done):
    """A tool that died or a sanitizer's report: a failure even where the kind is expected to differ."""
    errors = done.stderr.decode("utf-8", "replace")
    if done.returncode < 0 or done.returncode > 2 or "Sanitizer" in errors:
        return [f"{CRASH} {name} exit status {done.returncode}: " + first_errors(done)]
    return []


def first_errors(done, width=400):
    text = " | ".join(done.stderr.decode("utf-8", "replace").strip().splitlines())
    return text if len(text) <= width else text[:width] + "..."


def check_kind(name, kind, tools, work):
    """The kind's differences as lines (empty when it came back), or None when skipped."""
    exporter, importer, export_rowids, import_rowids = tools
    base = os.path.join(work, name)
    os.makedirs(base)
    model = kind.model or os.path.join(base, "model.db")
    if kind.model:
        if not os.path.isfile(model):
            return None
    else:
        db = sqlite3.connect(model)
        db.executescript(kind.sql)
        db.commit()
        db.close()
    folder, copy = os.path.join(base, "out"), os.path.join(base, "copy.db")
    problems = []

    export = run([exporter, "--quiet"] + (["--views"] if kind.views else []) + export_rowids + [model, folder])
    problems += crashed("ascii-export", export)
    export_errors = export.stderr.decode("utf-8", "replace")
    want_status = 1 if kind.refused else 0
    if export.returncode != want_status:
        problems.append(f"ascii-export exit status {export.returncode}, not {want_status}: "
                        + first_errors(export))
    for table, word in kind.refused.items():
        if table not in export_errors or word not in export_errors.lower():
            problems.append(f"ascii-export does not refuse {table} with a message saying '{word}'")
    if not os.path.isdir(folder):
        return problems
    imported = run([importer, "--quiet"] + import_rowids + [folder, copy])
    problems += crashed("ascii-import", imported)
    if imported.returncode not in ((0, 1) if kind.refused else (0,)):
        problems.append(f"ascii-import exit status {imported.returncode}: " + first_errors(imported))
    if not os.path.isfile(copy):
        return problems

    fts = full_text_tables(model)
    left_out = {"sqlite_stat1"}
    for table, module in fts.items():
        left_out.update(f"{table}_{s}" for s in SEGMENTS[module])
        if table in kind.refused:
            left_out.add(table)
            left_out.update(f"{table}_{s}" for s in SHADOWS[module])
    left_out.update(kind.refused)
    source, error = dump(model)
    back, copy_error = dump(copy)
    if source is None or back is None:
        return problems + [f"sqlite3 .dump failed: {error or copy_error}"]
    want, got = compared_lines(source, left_out), compared_lines(back, left_out)
    missing, extra = want - got, got - want
    if missing or extra:
        objects = sorted({o for o, _ in missing} | {o for o, _ in extra})
        named = [short(o or "(the shell's lines)", 40) for o in objects]
        more = f" and {len(named) - 12} more" if len(named) > 12 else ""
        problems.append(f"the dumps differ in {len(named)} object(s): " + ", ".join(named[:12]) + more)
        shown = [f"  - {short(l)}" for l in in_order(source, missing)][:SHOWN // 2]
        shown += [f"  + {short(l)}" for l in in_order(back, extra)][:SHOWN - len(shown)]
        problems.extend(shown)

    model_db = sqlite3.connect(f"file:{model}?mode=ro", uri=True)
    copy_db = sqlite3.connect(copy)
    for table, query in kind.matches:
        if table not in fts or table in kind.refused:
            continue
        sql = f'SELECT rowid FROM "{table}" WHERE "{table}" MATCH ? ORDER BY rowid'
        want_rows = [r[0] for r in model_db.execute(sql, (query,))]
        try:
            got_rows = [r[0] for r in copy_db.execute(sql, (query,))]
        except sqlite3.Error as e:
            got_rows = f"an error: {e}"
        if got_rows != want_rows:
            problems.append(f"{table} MATCH '{query}': rowids {want_rows} in the source, {got_rows} in the copy")
    for table in fts:
        if table in kind.refused:
            continue
        try:
            copy_db.execute(f'INSERT INTO "{table}"("{table}") VALUES (\'integrity-check\')')
        except sqlite3.Error as e:
            problems.append(f"{table}: integrity-check fails on the copy: {e}")
    model_db.close()
    copy_db.close()
    return problems


def main(argv):
    if len(argv) < 3:
        print("usage: model_round_trip_test.py ASCII_EXPORT ASCII_IMPORT [KIND]...", file=sys.stderr)
        return 1
    if shutil.which("sqlite3") is None:
        print("skipped: the sqlite3 shell is not installed (Debian's sqlite3)")
        return SKIP
    exporter, importer = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    chosen = argv[3:] or list(KINDS)
    unknown = [k for k in chosen if k not in KINDS]
    if unknown:
        print(f"unknown kinds {unknown}; the kinds: {', '.join(KINDS)}", file=sys.stderr)
        return 1
    # Passed where the tool knows it, so the test runs before and after it is there.
    option = "--preserve-rowids"
    tools = (exporter, importer, [option] if names_option(exporter, option) else [],
             [option] if names_option(importer, option) else [])

    work = tempfile.mkdtemp(prefix="model-round-trip-")
    failed = []
    try:
        for name in chosen:
            problems = check_kind(name, KINDS[name], tools, work)
            if problems is None:
                print(f"{name}: skipped ({KINDS[name].model} is not installed)")
            elif name in EXPECTED_TODAY and not problems:
                print(f"{name}: FAILED: comes back as it was: remove it from EXPECTED_TODAY")
                failed.append(name)
            elif name in EXPECTED_TODAY and not any(p.startswith(CRASH) for p in problems):
                print(f"{name}: differs, as expected today ({EXPECTED_TODAY[name]}):")
                print("\n".join("    " + p for p in problems))
            elif problems:
                print(f"{name}: FAILED:")
                print("\n".join("    " + p for p in problems))
                failed.append(name)
            else:
                print(f"{name}: comes back as it was")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failed:
        print(f"FAILED: {', '.join(failed)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
