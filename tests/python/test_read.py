"""read and read_raw over what ascii-export writes: models made here with
sqlite3 and the built-in sample, every value back exactly, of its type."""

import math
import os
import sqlite3
import struct
import subprocess

import ascii_server
import pytest
from write_helpers import ascii_export


def ascii_export_program():
    """ascii-export of this build, found as the writing side's tests find it."""
    program = ascii_export()
    if not program:
        pytest.skip("no ascii-export")
    return program


def export(model, outdir, *arguments):
    """Runs ascii-export on the model (a path, or None for --sample)."""
    source = ["--sample"] if model is None else [str(model)]
    done = subprocess.run([str(ascii_export_program()), "--overwrite=yes", "-q", *arguments, *source, str(outdir)],
                          capture_output=True)
    assert done.returncode == 0, done.stderr.decode("utf-8", "replace")
    return done


def same(got, expected):
    """Equal and of the same type; floats bit for bit (-0.0 is not 0.0)."""
    if type(got) is not type(expected):
        return False
    if isinstance(expected, float):
        return struct.pack("<d", got) == struct.pack("<d", expected)
    return got == expected


INTEGERS = [0, 1, -1, 2**31 - 1, -2**31, 2**31, -2**31 - 1, 2**32, 10**18, 2**63 - 1, -2**63]
REALS = [0.0, -0.0, 1.0, -1.5, 0.1 + 0.2, 1e22, 2.5e-05, 1e16, 2.0**53, 123.456, 5e-324, -5e-324,
         1.7976931348623157e308, 2.2250738585072014e-308, math.inf, -math.inf]
# Texts that other forms would take, were they not quoted; the escapes;
# line ends; UTF-8 whose bytes fall in the pair ranges (the quotes “ ”,
# 。, é) beside backslashes and quotes.
TEXTS = ["", " ", "a", "007", "1", "-1", "1.0", "1.50", "-0", "Infinity", "-Infinity", "NaN", "X''", "X'00'",
         "x'ab'", "NULL", '"', '""', '","', "\\", "\\\\", "a\\", '\\"', "\t", "\r", "\n", "\r\n", "\r\r\n",
         "\n\r", "a,b", "tab\there", "cr\rhere", "two\nlines\n", "\\t", "\\r", "t", "r", "\x01\x1f\x7f",
         "é", "日本語", "“quoted”", "“\\”", "“\t”", "“\r”", "“\"", "。\\", "\u0080\u009f", "𝄞", "\ufeff"]
BLOBS = [b"", b"\x00", bytes(range(256)), bytes(range(255, -1, -1)), b"\\", b'"', b"X''", b"\r\n"]


def kinds_model(path):
    """Table v(k, v): every value above, a row each, in this order."""
    values = [None] + INTEGERS + REALS + TEXTS + BLOBS
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE v(k INTEGER, v)")
        db.executemany("INSERT INTO v VALUES (?, ?)", enumerate(values))
        # One column: NULL is an empty line, the empty text "".
        db.execute("CREATE TABLE one(v)")
        db.executemany("INSERT INTO one VALUES (?)", [(None,), ("",), (1,), (None,)])
    db.close()
    return values


def byte_texts():
    """Texts of every byte but NUL: alone, before each byte the escapes and
    pairs turn on, after a backslash, and all at once both ways."""
    texts = []
    for b in range(1, 256):
        one = bytes([b])
        texts.append(one)
        texts += [one + after for after in (b'"', b"\\", b"\t", b"\r", b"\n", b"\r\n", b"x", b"\x81", b"\\\\")]
        texts += [b"\\" + one, b'"' + one + b'"', one + one]
    texts += [bytes(range(1, 256)), bytes(range(255, 0, -1)), b"\x95\\", b"\x95\\\\", b"\x81\\\"", b"\xe0\\\t"]
    return texts


def byte_texts_model(path):
    texts = byte_texts()
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE b(k INTEGER, v TEXT)")
        db.executemany("INSERT INTO b VALUES (?, CAST(? AS TEXT))", enumerate(texts))
        assert db.execute("SELECT count(*) FROM b WHERE typeof(v) <> 'text'").fetchone() == (0,)
    db.close()
    return texts


def test_every_form_comes_back_exactly(tmp_path):
    values = kinds_model(tmp_path / "kinds.db")
    export(tmp_path / "kinds.db", tmp_path / "out")
    with ascii_server.read(tmp_path / "out" / "v.csv") as reader:
        assert reader.header is None
        rows = list(reader)
    assert [k for k, _ in rows] == list(range(len(values)))
    wrong = [(k, got, values[k]) for k, got in rows if not same(got, values[k])]
    assert wrong == []
    assert list(ascii_server.read(tmp_path / "out" / "one.csv")) == [(None,), ("",), (1,), (None,)]


def test_texts_of_every_byte_come_back_as_bytes(tmp_path):
    texts = byte_texts_model(tmp_path / "bytes.db")
    export(tmp_path / "bytes.db", tmp_path / "out")
    rows = list(ascii_server.read(tmp_path / "out" / "b.csv", encoding=None))
    assert len(rows) == len(texts)
    wrong = [(k, got, texts[k]) for k, got in rows if got != texts[k]]
    assert wrong == []
    # Raw, the same bytes, every one quoted.
    raw = list(ascii_server.read_raw(tmp_path / "out" / "b.csv"))
    assert [row[1] for row in raw] == [(text, True) for text in texts]


@pytest.mark.parametrize("encoding", ["utf-8", "latin-1", "cp932", None])
def test_the_sample_reads_back_as_its_model(tmp_path, encoding):
    """Every value of the sample model, from its SQLite file, against what
    read gives for its export; texts decoded as the encoding asks (the
    sample's Japanese texts are in CP932 and EUC-JP, so UTF-8 and CP932
    replace what they cannot decode)."""
    model = tmp_path / "sample.db"
    subprocess.run([str(ascii_export_program()), "--write-sample", str(model)], check=True, capture_output=True)
    export(None, tmp_path / "out")
    db = sqlite3.connect(model)
    db.text_factory = bytes
    names = [name.decode() for (name,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")]
    assert len(names) == 44
    for name in names:
        expected = db.execute(f'SELECT * FROM "{name}" ORDER BY rowid').fetchall()
        if encoding is not None:
            expected = [tuple(v.decode(encoding, "replace") if isinstance(v, bytes) and typeof == "text" else v
                              for v, typeof in zip(row, kinds))
                        for row, kinds in zip(expected, types_of(db, name))]
        got = list(ascii_server.read(tmp_path / "out" / f"{name}.csv", encoding=encoding, errors="replace"))
        assert len(got) == len(expected), name
        for row_got, row_expected in zip(got, expected):
            assert all(same(a, b) for a, b in zip(row_got, row_expected)), (name, row_got, row_expected)
    db.close()


def types_of(db, name):
    """Each row's typeof() per column."""
    columns = [row[1].decode() for row in db.execute(f'PRAGMA table_info("{name}")')]
    select = ", ".join(f'typeof("{c}")' for c in columns)
    return [tuple(t.decode() for t in row) for row in db.execute(f'SELECT {select} FROM "{name}" ORDER BY rowid')]


def test_the_sample_headers_are_the_catalogue(tmp_path):
    export(None, tmp_path / "out")
    tables = {table.name: table for table in ascii_server.catalogue()}
    for path in sorted((tmp_path / "out").glob("*.csv")):
        with ascii_server.read(path, encoding=None) as reader:
            header = reader.header
            assert isinstance(header, ascii_server.Header)
            assert header.table == path.stem
            assert header.columns == tables[path.stem].columns
            assert all(len(row) == len(header.columns) for row in reader)


def test_repeated_texts_come_back_as_written(tmp_path):
    """A reader reuses the value of a text it has just read: texts that
    share their first and last bytes, of every length about the longest
    reused, quoted and not, in a column that repeats and in one that stops
    repeating and starts again, each read back as written."""
    middles = [f"{n:05d}" for n in range(3000)]
    rows = []
    for r in range(6000):
        shared = "/var/lib/" + middles[r % 7] + "/x.db"               # repeats
        unique = "/var/lib/" + middles[r % 3000 if r < 3000 else r % 5] + "/x.db"
        hidden = "prefix: " + f"{r % 9:08d}" + "-" * 24                # 40 bytes, alike but for 8 to 15
        sized = "a" * (r % 60 + 1)                                     # 1 to 60 bytes
        rows.append((shared, unique, hidden, sized, sized, int(sized == "a") + r % 3))
    lines = [f'"{a}","{b}","{c}","{d}",{e},{f}' for a, b, c, d, e, f in rows]
    (tmp_path / "t.csv").write_text("\r\n".join(lines) + "\r\n", encoding="ascii")
    assert list(ascii_server.read(tmp_path / "t.csv")) == rows
    assert list(ascii_server.read(tmp_path / "t.csv", encoding=None)) == [
        tuple(v.encode() if isinstance(v, str) else v for v in row) for row in rows]
    raw = list(ascii_server.read_raw(tmp_path / "t.csv"))
    assert [row[2:5] for row in raw] == [((c.encode(), True), (d.encode(), True), (e.encode(), False))
                                         for _, _, c, d, e, _ in rows]


# (file bytes, read_raw's rows) for hand-made files: the forms untyped, the
# escapes undone by the default list.
RAW_CASES = [
    (b"1,\"a\",,X'00'\r\n", [((b"1", False), (b"a", True), (b"", False), (b"X'00'", False))]),
    (b'"a\\tb\\rc\\\\d\\"e"\r\n', [((b'a\tb\rc\\d"e', True),)]),
    (b'"line\r\nend"\r\n\r\n', [((b"line\nend", True),), ((b"", False),)]),
    (b'"a"b",x\n2,y', [((b'a"b', True), (b"x", False)), ((b"2", False), (b"y", False))]),
    (b"\x95\\,\\\x81", [((b"\x95\\", False), (b"\x81", False))]),
]


@pytest.mark.parametrize("data, rows", RAW_CASES)
def test_read_raw(tmp_path, data, rows):
    (tmp_path / "t.csv").write_bytes(data)
    assert list(ascii_server.read_raw(tmp_path / "t.csv")) == rows


# (keywords, file bytes, read's rows): the reader's settings.
OPTION_CASES = [
    ({}, b"", []),
    ({}, b"/*\r\nCREATE TABLE T (A INTEGER);\r\n*/\r\n", []),
    ({}, b'"a\\tb"', [("a\tb",)]),
    ({"replacements": None}, b'"a\\tb"', [("atb",)]),
    ({"replacements": (b"\t|", b"T!")}, b'"a\\Tb\\!"', [("a\tb|",)]),
    ({"escapes": "none"}, b'"a\\tb",c\\d', [("a\\tb", "c\\d")]),
    ({"escapes": "quoted"}, b'"a\\tb",c\\d', [("a\tb", "c\\d")]),
    ({"header": False}, b"/*x*/\r\n1", [("/*x*/",), (1,)]),
    ({"any_field_count": True}, b"1,2\r\n3\r\n", [(1, 2), (3,)]),
    ({"encoding": "latin-1"}, b'"\xe9\xff"', [("\xe9\xff",)]),
    ({"encoding": "shift_jis"}, b'"\x83\\\x95\\"', [("ソ表",)]),
    ({"encoding": "utf-8", "errors": "replace"}, b'"a\xffb"', [("a\ufffdb",)]),
    ({"encoding": None}, b'"\xff",7,X\'FF\'', [(b"\xff", 7, b"\xff")]),
]


@pytest.mark.parametrize("keywords, data, rows", OPTION_CASES)
def test_read_options(tmp_path, keywords, data, rows):
    (tmp_path / "t.csv").write_bytes(data)
    assert list(ascii_server.read(tmp_path / "t.csv", **keywords)) == rows


def test_text_replacements_is_the_default_list(tmp_path):
    # The list every file's texts are written with: a change to it changes files.
    assert ascii_server.TEXT_REPLACEMENTS == (b"\t\r", b"tr")
    (tmp_path / "t.csv").write_bytes(b'"a\\tb\\rc"')
    given = ascii_server.read(tmp_path / "t.csv", replacements=ascii_server.TEXT_REPLACEMENTS)
    assert list(given) == list(ascii_server.read(tmp_path / "t.csv")) == [("a\tb\rc",)]


@pytest.mark.parametrize("keywords, error", [
    ({"escapes": "some"}, ValueError),
    ({"replacements": ("ab", "c")}, ValueError),
    ({"replacements": ("\0", "x")}, ValueError),
    ({"replacements": ("\u0100", "x")}, ValueError),
    ({"replacements": "ab"}, TypeError),
    ({"encoding": "no-such-codec"}, LookupError),
    ({"errors": "no-such-handler"}, LookupError),
    ({"row_limit": -1}, OverflowError),
    ({"field_limit": 0}, ValueError),
    ({"field_limit": -1}, OverflowError),
])
def test_wrong_settings(tmp_path, keywords, error):
    (tmp_path / "t.csv").write_bytes(b"1\r\n")
    with pytest.raises(error):
        ascii_server.read(tmp_path / "t.csv", **keywords)


def test_field_limit_none_reads_a_row_of_any_width(tmp_path):
    (tmp_path / "t.csv").write_bytes(b"," * 40000)
    assert list(ascii_server.read_raw(tmp_path / "t.csv", field_limit=None)) == [((b"", False),) * 40001]
    assert list(ascii_server.read(tmp_path / "t.csv", field_limit=40001)) == [(None,) * 40001]


def test_header_of_a_catalogue_table(tmp_path):
    with sqlite3.connect(tmp_path / "m.db") as db:
        db.execute("CREATE TABLE COLOR(COLOR_ID INTEGER, COLOR_TYPE CHAR(6), DIAG_ID INTEGER, COLOR_VAL INTEGER)")
        db.execute("INSERT INTO COLOR VALUES (1, 'CLR', 2, -2147483648)")
    db.close()
    export(tmp_path / "m.db", tmp_path / "out")
    with ascii_server.read(str(tmp_path / "out" / "COLOR.csv").encode()) as reader:
        Column = ascii_server.Column
        assert reader.header == ascii_server.Header("COLOR", (
            Column("COLOR_ID", "INTEGER", True), Column("COLOR_TYPE", "CHAR(6)", True),
            Column("DIAG_ID", "INTEGER", True), Column("COLOR_VAL", "INTEGER", True)))
        assert reader.header.columns[1].type == "CHAR(6)"
        assert next(reader) == (1, "CLR", 2, -2147483648)
        assert (reader.line, reader.row) == (9, 1)
        assert next(reader, "end") == "end"
    assert reader.closed and reader.header.table == "COLOR"


def test_reader_life(tmp_path):
    (tmp_path / "t.csv").write_bytes(b"1\r\n2\r\n3\r\n")
    reader = ascii_server.read(tmp_path / "t.csv")
    assert iter(reader) is reader and reader.path == str(tmp_path / "t.csv")
    assert next(reader) == (1,)
    assert (reader.line, reader.offset, reader.row) == (1, 0, 1)
    assert next(reader) == (2,)
    assert (reader.line, reader.offset, reader.row) == (2, 3, 2)
    reader.close()
    reader.close()
    assert reader.closed
    with pytest.raises(ValueError):
        next(reader)
    with pytest.raises(ValueError):
        iter(reader)
    with pytest.raises(TypeError):
        ascii_server.Reader()


def test_no_memory_kept_across_rounds(tmp_path):
    """Reference counts: reading, and failing, many times leaves no
    objects behind."""
    import gc
    import tracemalloc
    (tmp_path / "t.csv").write_bytes(b"1,\"text\",2.5,X'00FF',,9223372036854775807\r\n" * 50)
    (tmp_path / "bad.csv").write_bytes(b'1,"a\xff"\r\n1\r\n2,3\r\n"open')

    def rounds(count):
        for _ in range(count):
            list(ascii_server.read(tmp_path / "t.csv"))
            list(ascii_server.read_raw(tmp_path / "t.csv"))
            for encoding in ("utf-8", None):
                reader = ascii_server.read(tmp_path / "bad.csv", encoding=encoding)
                while True:
                    try:
                        if next(reader, None) is None:
                            break
                    except ascii_server.ReadError as error:
                        if "quoted" in str(error):
                            break
            try:
                ascii_server.read(tmp_path / "missing.csv")
            except ascii_server.ReadError:
                pass
            ascii_server.catalogue()

    # A caught error and its traceback form a cycle, which only the
    # collector frees: collected before each count. What is kept shows in
    # every window; a cache filling once, in one.
    rounds(20)
    tracemalloc.start()
    grown = []
    for _ in range(3):
        gc.collect()
        before = tracemalloc.get_traced_memory()[0]
        rounds(200)
        gc.collect()
        grown.append(tracemalloc.get_traced_memory()[0] - before)
    tracemalloc.stop()
    assert min(grown) < 4000, f"{grown} bytes kept over each 200 rounds"


def test_other_threads_run_while_the_file_is_read(tmp_path):
    """The file is read with the GIL let go: while one thread waits for
    bytes from a pipe, this one runs, and may neither close nor read the
    reader the other is in."""
    import threading
    import time
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    got = {}
    inside = threading.Event()

    def reading():
        reader = ascii_server.read(fifo, header=False)
        got["reader"] = reader
        inside.set()
        got["row"] = next(reader)

    thread = threading.Thread(target=reading)
    thread.start()
    writer = os.open(fifo, os.O_WRONLY)  # waits for the reader's open
    assert inside.wait(10)
    time.sleep(0.2)  # the other thread is now waiting in read()
    reader = got["reader"]
    with pytest.raises(RuntimeError):
        reader.close()
    with pytest.raises(RuntimeError):
        next(reader)
    assert "open" in repr(reader)
    os.write(writer, b"1,\"a\"\r\n")
    os.close(writer)
    thread.join(10)
    assert got["row"] == (1, "a")
    assert list(reader) == []
    reader.close()
    assert repr(reader) == f"<ascii_server.Reader {str(fifo)!r}, closed>"
