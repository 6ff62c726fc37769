"""Every way a write is refused: the exception, its message naming the file,
row and column, and what is left on disk (nothing of the refused row, no
temporary, the previous file as it was)."""

import gc
import os
import tracemalloc

import ascii_server
import pytest

from write_helpers import left_behind


class Stringly:
    def __str__(self):
        return "no"


# value -> (exception, part of its message)
BAD_VALUES = [
    (True, TypeError, "type bool"),
    (False, TypeError, "type bool"),
    (1 + 2j, TypeError, "type complex"),
    (Stringly(), TypeError, "type Stringly"),
    ([1], TypeError, "type list"),
    (float("nan"), ValueError, "NaN"),
    (2**63, ValueError, "beyond 64 bits"),
    (-2**63 - 1, ValueError, "beyond 64 bits"),
    (10**30, ValueError, "beyond 64 bits"),
    ("a\0b", ValueError, "NUL"),
    ("\ud800", ValueError, "cannot be encoded"),
]


@pytest.mark.parametrize("by_rows", [False, True], ids=["write_row", "write_rows"])
@pytest.mark.parametrize("value,raised,message", BAD_VALUES, ids=[repr(v[0])[:20] for v in BAD_VALUES])
def test_a_value_that_cannot_be_written_leaves_its_row_out(value, raised, message, by_rows, tmp_path):
    path = tmp_path / "t.csv"
    with ascii_server.open_database() as db, db.create_table(path, columns=3) as table:
        table.write_row([1, "one", None])
        with pytest.raises(raised, match=message) as error:
            if by_rows:
                table.write_rows([[2, "two", None], [3, "three", value], [4, "four", None]])
            else:
                table.write_row([2, "two", value])
        assert "t.csv: row %d, column 3: " % (3 if by_rows else 2) in str(error.value)
        table.write_row([5, "five", None])  # the table is still open
    rows = [b'1,"one",', b'2,"two",', b'5,"five",'] if by_rows else [b'1,"one",', b'5,"five",']
    assert path.read_bytes() == b"\r\n".join(rows) + b"\r\n"


def test_a_str_that_the_encoding_cannot_carry(tmp_path):
    with ascii_server.open_database() as db, db.create_table(tmp_path / "t.csv", encoding="ascii") as table:
        with pytest.raises(ValueError, match=r"t.csv: row 1, column 1: the str cannot be encoded") as error:
            table.write_row(["é"])
        assert isinstance(error.value.__cause__, UnicodeEncodeError)


@pytest.mark.parametrize("row", ["abc", b"abc", 5, None], ids=repr)
def test_a_row_is_a_sequence(row, tmp_path):
    with ascii_server.open_database() as db, db.create_table(tmp_path / "t.csv") as table:
        with pytest.raises(TypeError, match="row 1: a row is a sequence"):
            table.write_row(row)


def test_an_exception_of_the_rows_comes_after_the_rows_before_it(tmp_path):
    def rows():
        yield [1]
        yield [2]
        raise KeyError("stop")

    path = tmp_path / "t.csv"
    with ascii_server.open_database() as db, db.create_table(path, columns=1) as table:
        with pytest.raises(KeyError):
            table.write_rows(rows())
        assert table.rows == 2
    assert path.read_bytes() == b"1\r\n2\r\n"


# How create_table is called -> (exception, part of its message). "{d}" is
# the test's folder; a file "file" and a folder "folder" are in it.
CREATE_CASES = {
    "missing folder": (dict(path="{d}/none/t.csv"), ascii_server.WriteError, "temporary"),
    "missing folder, direct": (dict(path="{d}/none/t.csv", replace=False), ascii_server.WriteError,
                               "cannot be opened: No such file or directory"),
    "under a file": (dict(path="{d}/file/t.csv"), ascii_server.WriteError, "Not a directory"),
    "a folder": (dict(path="{d}/folder"), ascii_server.WriteError, "is a folder"),
    "a folder, direct": (dict(path="{d}/folder", replace=False, on_overwrite=lambda p: "yes"),
                         ascii_server.WriteError, "cannot be opened: Is a directory"),
    "ends in a slash": (dict(path="{d}/none/"), ascii_server.WriteError, "names a folder"),
    "NUL in the path": (dict(path="{d}/a\0b.csv"), ValueError, "null"),
    "negative columns": (dict(path="{d}/t.csv", columns=-1), ValueError, "columns"),
    "header out of range": (dict(path="{d}/t.csv", header=44), ValueError, "0 to 43"),
    "header negative": (dict(path="{d}/t.csv", header=-1), ValueError, "0 to 43"),
    "header unknown": (dict(path="{d}/t.csv", header="NO_SUCH_TABLE"), ValueError, "no table"),
    "header a bool": (dict(path="{d}/t.csv", header=True), TypeError, "header"),
    "header a float": (dict(path="{d}/t.csv", header=1.0), TypeError, "header"),
    "unknown encoding": (dict(path="{d}/t.csv", encoding="no-such-code"), LookupError, "no-such-code"),
    "callback not callable": (dict(path="{d}/t.csv", on_row_length=5), TypeError, "callables"),
}


@pytest.mark.parametrize("name", list(CREATE_CASES))
def test_create_table_refuses(name, tmp_path):
    arguments, raised, message = CREATE_CASES[name]
    arguments = dict(arguments, path=arguments["path"].format(d=tmp_path))
    (tmp_path / "file").write_bytes(b"x")
    (tmp_path / "folder").mkdir()
    with ascii_server.open_database() as db:
        with pytest.raises(raised, match=message):
            db.create_table(**arguments)
        with db.create_table(tmp_path / "next.csv") as table:  # the database takes the next table
            table.write_row([1])
    assert sorted(os.listdir(tmp_path)) == ["file", "folder", "next.csv"]


def test_a_header_in_a_bare_database_is_refused(tmp_path):
    with ascii_server.open_database("bare") as db:
        with pytest.raises(ValueError, match="full mode"):
            db.create_table(tmp_path / "t.csv", header=0)


def test_open_database_takes_full_or_bare():
    with pytest.raises(ValueError, match="full"):
        ascii_server.open_database("half")


def test_closed_tables_and_databases_refuse(tmp_path):
    db = ascii_server.open_database()
    table = db.create_table(tmp_path / "a.csv")
    with pytest.raises(ascii_server.Error, match="a.csv"):
        db.create_table(tmp_path / "b.csv")  # one table at a time
    table.close()
    table.close()
    for call in (lambda: table.write_row([1]), lambda: table.write_rows([[1]])):
        with pytest.raises(ascii_server.Error, match="closed"):
            call()
    db.close()
    db.close()
    assert db.closed
    with pytest.raises(ascii_server.Error, match="closed"):
        db.create_table(tmp_path / "c.csv")
    assert sorted(os.listdir(tmp_path)) == ["a.csv"]


def test_a_write_from_inside_the_rows_is_refused(tmp_path):
    path = tmp_path / "t.csv"
    with ascii_server.open_database() as db, db.create_table(path, columns=1) as table:
        def rows():
            yield [1]
            table.write_row([2])

        with pytest.raises(ascii_server.Error, match="another call"):
            table.write_rows(rows())
    assert path.read_bytes() == b"1\r\n"


# How a table ends -> whether its file is written.
ENDINGS = {
    "close": True,
    "with block": True,
    "database closed": True,
    "exception in the with block": False,
    "exception in the database's block": False,
    "never closed": False,
}


@pytest.mark.parametrize("ending", list(ENDINGS))
def test_a_table_is_written_only_when_it_ends_well(ending, tmp_path):
    path = tmp_path / "t.csv"
    path.write_bytes(b"old\r\n")
    try:
        with ascii_server.open_database() as db:
            if ending == "with block":
                with db.create_table(path) as table:
                    table.write_row(["new"])
            elif ending == "exception in the with block":
                with db.create_table(path) as table:
                    table.write_row(["new"])
                    raise KeyError
            else:
                table = db.create_table(path)
                table.write_row(["new"])
                if ending == "close":
                    table.close()
                elif ending == "exception in the database's block":
                    raise KeyError
                elif ending == "never closed":
                    del table
                    gc.collect()
    except KeyError:
        pass
    assert path.read_bytes() == (b'"new"\r\n' if ENDINGS[ending] else b"old\r\n")
    assert left_behind(tmp_path) == []


def test_a_read_only_file_is_not_replaced(tmp_path):
    path = tmp_path / "t.csv"
    path.write_bytes(b"old\r\n")
    os.chmod(path, 0o444)
    with ascii_server.open_database() as db:
        with pytest.raises(ascii_server.WriteError, match="read-only"):
            db.create_table(path)
    assert path.read_bytes() == b"old\r\n"


def test_many_tables_and_rows_hold_no_memory(tmp_path):
    # Fresh values every round: a lost reference would keep them all.
    def round_trip(n):
        with ascii_server.open_database() as db:
            with db.create_table(tmp_path / "t.csv", columns=5) as table:
                table.write_rows([(i + n, "text %d" % i, i / 3, b"%d" % i, None) for i in range(2000)])
                for i in range(200):
                    table.write_row(["é %d" % i, 2**40 + i, -i / 7, bytearray(b"b"), "x" * i])
                with pytest.raises(TypeError):
                    table.write_row(["bad", object(), 1, 2, 3])

    round_trip(0)
    tracemalloc.start()
    round_trip(1)
    first = tracemalloc.get_traced_memory()[0]
    for n in range(20):
        round_trip(n)
    grown = tracemalloc.get_traced_memory()[0] - first
    tracemalloc.stop()
    assert grown < 64 * 1024


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="no /dev/full")
@pytest.mark.parametrize("rows", [1, 100000], ids=["at close", "while writing"])
def test_a_full_disk_is_a_write_error(rows):
    # /dev/full takes no byte: the library's buffer fails when it is written
    # out, by a row's end or at the latest by the close.
    with ascii_server.open_database() as db:
        table = db.create_table("/dev/full", columns=2, replace=False, on_overwrite=lambda path: "yes")
        with pytest.raises(ascii_server.WriteError, match="/dev/full: .*disk full"):
            table.write_rows([[i, "x" * 20] for i in range(rows)])
            table.close()
        assert table.closed


def test_a_message_shows_the_path_s_outside_bytes_escaped(tmp_path):
    path = os.fsencode(tmp_path) + b"/none/\xff\x01\\.csv"
    with ascii_server.open_database() as db:
        with pytest.raises(ascii_server.WriteError) as error:
            db.create_table(path)
    assert "/none/\\xFF\\x01\\\\.csv: " in str(error.value)


def swap_for_a_link(temporary, victim):
    os.unlink(temporary)
    os.symlink(victim, temporary)


def swap_for_a_file(temporary, victim):
    other = temporary.parent.parent.parent / "other"
    other.write_bytes(b"other\r\n")
    os.rename(other, temporary)


# How someone who can reach the temporary changes it between two write_row calls.
SWAPS = {
    "for a link": swap_for_a_link,
    "for another file": swap_for_a_file,
    "removed": lambda temporary, victim: os.unlink(temporary),
}


@pytest.mark.parametrize("swap", list(SWAPS))
def test_a_temporary_swapped_while_written_fails_the_table(swap, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    victim = tmp_path / "victim"
    victim.write_bytes(b"theirs\n")
    os.chmod(victim, 0o600)
    path = out / "t.csv"
    path.write_bytes(b"old\r\n")
    with ascii_server.open_database() as db:
        table = db.create_table(path)
        table.write_row(["one"])
        [folder] = left_behind(out)
        SWAPS[swap](out / folder / "t.csv", victim)
        table.write_row(["two"])
        with pytest.raises(ascii_server.WriteError,
                           match="t.csv: was not put in place: its temporary file was replaced or removed while it "
                                 "was written; nothing was renamed; the previous file, if any, is as it was"):
            table.close()
        assert table.closed
    assert not path.is_symlink()
    assert path.read_bytes() == b"old\r\n"
    assert victim.read_bytes() == b"theirs\n"
    assert os.stat(victim).st_mode & 0o777 == 0o600
    assert left_behind(out) == []


# A link planted where the table's file is to be made points nowhere: no
# file is made where it points, whichever way the table is written.
@pytest.mark.parametrize("replace,message", [(True, "is a symbolic link; not replaced"),
                                             (False, "cannot be opened: Too many levels of symbolic links")])
def test_a_link_as_the_path_is_never_written_through(replace, message, tmp_path):
    target = tmp_path / "elsewhere.csv"
    link = tmp_path / "t.csv"
    os.symlink(target, link)
    with ascii_server.open_database() as db:
        with pytest.raises(ascii_server.WriteError, match=message):
            db.create_table(link, replace=replace)
    assert not os.path.lexists(target)
    assert link.is_symlink()
    assert left_behind(tmp_path) == []
