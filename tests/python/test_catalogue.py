"""catalogue(): the header catalogue's 44 tables, against the catalogue's
source and against SQLite's reading of each text."""

import re
import sqlite3
from pathlib import Path

import ascii_server

ENTRIES = Path(__file__).resolve().parents[2] / "catalogue" / "entries.txt"


def source_entries():
    """(index, name, [(column, type, not_null)]) of each "table" paragraph
    ("field N" is the layout's, not a column's)."""
    entries = []
    for line in ENTRIES.read_text(encoding="ascii").splitlines():
        table = re.match(r"table (\S+)(?: field \d+)?\s+# (\d+)$", line)
        if table:
            entries.append((int(table[2]), table[1], []))
        elif line.startswith("    ") and entries:
            column = re.match(r"\s+(\S+)\s+(.*?)( NOT NULL)?(\s+field \d+)?$", line)
            entries[-1][2].append((column[1], column[2], column[3] is not None))
    return entries


def test_the_catalogue_is_its_source():
    tables = ascii_server.catalogue()
    assert len(tables) == 44
    assert [(t.index, t.name, [tuple(c) for c in t.columns]) for t in tables] == source_entries()
    assert len({t.name for t in tables}) == 44
    assert all(isinstance(c, ascii_server.Column) for t in tables for c in t.columns)


def test_each_text_creates_its_table():
    db = sqlite3.connect(":memory:")
    for table in ascii_server.catalogue():
        assert isinstance(table, ascii_server.CatalogueTable)
        assert table.text.startswith(f"CREATE TABLE {table.name}\n")
        db.execute(table.text)
        made = [(name, kind, bool(not_null)) for _, name, kind, not_null, _, _ in
                db.execute(f"PRAGMA table_info({table.name})")]
        assert made == [tuple(c) for c in table.columns], table.name
    db.close()


def test_each_call_gives_a_list_of_its_own():
    first = ascii_server.catalogue()
    first.clear()
    assert len(ascii_server.catalogue()) == 44
    assert ascii_server.catalogue()[0] is ascii_server.catalogue()[0]
