"""Values written through the package come out byte for byte as ascii-export
writes the same values from an SQLite model."""

import os

import ascii_server
import pytest

from write_helpers import ascii_export, file_hex, make_model, run_export

EVERY_BYTE_TEXT = "".join(chr(b) for b in range(1, 256))  # latin-1: one byte each

# name -> (rows, encoding). Each becomes a table of the model and a table
# written by the package; the two files must be the same bytes.
CASES = {
    "every_byte_text": ([[EVERY_BYTE_TEXT], [EVERY_BYTE_TEXT[::-1]]], "latin-1"),
    "every_byte_blob": ([[bytes(range(256)), b""], [bytearray(b"\x00\xff"), memoryview(b"\x5c\x22")]], "utf-8"),
    "utf8_texts": ([["日本語"], ["“quoted”\t"], ["é\r\n€"], ["\U0001f600"]], "utf-8"),
    "escapes": ([['a"b'], ["back\\slash"], ["tab\there"], ["cr\ralone"], ["lf\nline"], ["crlf\r\n"],
                 ["comma, inside"], ['"\\\t\r\n']], "utf-8"),
    "null_and_empty": ([[None, "", b""], ["", None, None]], "utf-8"),
    # Bytes 0x81-0x9F and 0xE0-0xFC lead a pair: a backslash after one is its
    # trail; one alone before a quote, TAB or CR lists every lead.
    "pairs": ([["\x83\\"], ["\x83\x83\\"], ["\x95\\\\"], ["\x83\""], ["\x83\t"], ["\x83\r"], ["x\x83"],
               ["\xe0\\ and \x81\""], ["\x9f\\\xfc\\\x80\\\xfd\\"], ["\x83\x83\""]], "latin-1"),
    # Through a codec: Shift_JIS texts whose second bytes are backslashes.
    "shift_jis": ([["ソ表\\"], ['表"x'], ["能\t"], ["ｱ\\"]], "shift_jis"),
    "ascii": ([["plain"], ['q"uote\\'], ["\x7f\x01"]], "ascii"),
    "integers": ([[0, 1, -1], [2**31 - 1, -2**31, 2**31], [-2**31 - 1, 2**63 - 1, -2**63],
                  [10**10, -10**18, 999]], "utf-8"),
    "reals": ([[0.0, -0.0, 1.0], [float("inf"), float("-inf"), 1e22], [5e-324, 0.1 + 0.2, 2.5e-05],
               [1.7976931348623157e308, -1e-300, 123456.789]], "utf-8"),
    "mixed": ([[1, "one", 1.5, b"\x01", None], [2**40, "", -0.5, b"", "two\nlines"]], "utf-8"),
}

# A few files by their bytes on disk, so that the comparison has a fixed point.
EXPECTED_HEX = {
    "reals": "302e302c2d302e302c312e300d0a",  # 0.0,-0.0,1.0 CR LF
    "null_and_empty": "2c22222c5827270d0a22222c2c0d0a",  # ,"",X'' CR LF "",, CR LF
    "pairs": "22835c220d0a",  # 0x83 and the backslash after it are one pair: not escaped
}


@pytest.fixture(scope="module")
def exported(tmp_path_factory):
    if not ascii_export():
        pytest.skip("ascii-export is not beside the package")
    folder = tmp_path_factory.mktemp("exported")
    model = str(folder / "model.db")
    make_model(model, CASES)
    out = folder / "out"
    out.mkdir()
    run_export(model, out)
    return out


@pytest.mark.parametrize("name", sorted(CASES))
def test_the_package_writes_what_ascii_export_writes(name, exported, tmp_path):
    rows, encoding = CASES[name]
    path = tmp_path / (name + ".csv")
    with ascii_server.open_database() as db:
        with db.create_table(path, columns=len(rows[0]), encoding=encoding) as table:
            table.write_rows(rows)
        assert table.rows == len(rows)
    assert file_hex(path) == file_hex(exported / (name + ".csv"))
    if name in EXPECTED_HEX:
        assert file_hex(path).startswith(EXPECTED_HEX[name])


def test_a_lone_lead_before_a_quote_lists_every_lead(tmp_path):
    # The lone 0x83 is written as a backslash and itself, so that the
    # backslash before the quote cannot pair with it.
    path = tmp_path / "t.csv"
    with ascii_server.open_database() as db, db.create_table(path, columns=2, encoding="latin-1") as table:
        table.write_row(["\x83\"", "\x83"])
    assert file_hex(path) == "225c835c22222c2283220d0a"


def test_write_row_writes_what_write_rows_writes(tmp_path):
    rows, encoding = CASES["mixed"]
    with ascii_server.open_database() as db:
        with db.create_table(tmp_path / "one.csv", columns=5, encoding=encoding) as table:
            for row in rows:
                table.write_row(row)
        with db.create_table(tmp_path / "all.csv", columns=5, encoding=encoding) as table:
            table.write_rows(iter(rows))
    assert file_hex(tmp_path / "one.csv") == file_hex(tmp_path / "all.csv")


def test_rows_of_many_batches_come_out_in_order(tmp_path):
    rows = [(i, "row %d" % i, i / 7) for i in range(5000)]
    path = tmp_path / "many.csv"
    with ascii_server.open_database() as db, db.create_table(path, columns=3) as table:
        table.write_rows(rows)
    expected = "".join('%d,"row %d",%r\r\n' % (i, i, i / 7) for i in range(5000))
    assert open(path, "rb").read() == expected.encode()


def test_the_header_by_index_and_by_name(tmp_path):
    with ascii_server.open_database() as db:
        with db.create_table(tmp_path / "index.csv", header=0) as table:
            table.write_row([1])
        with db.create_table(tmp_path / "name.csv", header="entity_index") as table:
            table.write_row([1])
    written = open(tmp_path / "index.csv", "rb").read()
    assert written.startswith(b"/*") and b"CREATE TABLE ENTITY_INDEX" in written and written.endswith(b"*/\r\n1\r\n")
    assert file_hex(tmp_path / "name.csv") == file_hex(tmp_path / "index.csv")


def test_a_bare_database_writes_its_tables_in_turn(tmp_path):
    with ascii_server.open_database("bare") as db:
        assert db.mode == "bare"
        for name in ("a", "b"):
            with db.create_table(tmp_path / (name + ".csv"), columns=2) as table:
                table.write_row([name, 1])
    assert open(tmp_path / "a.csv", "rb").read() == b'"a",1\r\n'
    assert open(tmp_path / "b.csv", "rb").read() == b'"b",1\r\n'


def test_a_replaced_file_keeps_its_mode(tmp_path):
    path = tmp_path / "t.csv"
    path.write_bytes(b"old\r\n")
    os.chmod(path, 0o640)
    with ascii_server.open_database() as db, db.create_table(path) as table:
        table.write_row(["new"])
    assert path.read_bytes() == b'"new"\r\n'
    assert os.stat(path).st_mode & 0o777 == 0o640
