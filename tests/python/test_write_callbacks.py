"""The library's boxes as callbacks: the overwrite prompt (replace=False) and
the row-length box, their answers, their exceptions, and the tables they fail."""

import threading

import ascii_server
import pytest

from write_helpers import left_behind

OLD = b"old bytes\r\n"


def answering(word, asked):
    def on_overwrite(path):
        asked.append(path)
        return word
    return on_overwrite


class Refusal(Exception):
    pass


def raising(path):
    raise Refusal(path)


# answer -> (what create_table raises, the file's bytes afterwards, kept)
OVERWRITE_CASES = {
    "yes": (None, b'"new"\r\n', False),
    "no": (None, OLD, True),
    "cancel": (ascii_server.OverwriteCancelled, OLD, False),
    "maybe": (ValueError, OLD, False),  # not an answer: Cancel, and the wrong answer raised
    None: (ascii_server.OverwriteCancelled, OLD, False),  # no callback: the default answer, Cancel
    "raises": (Refusal, OLD, False),
}


@pytest.mark.parametrize("answer", list(OVERWRITE_CASES), ids=str)
def test_the_overwrite_prompt_asks_the_callback(answer, tmp_path):
    raised, after, kept = OVERWRITE_CASES[answer]
    path = tmp_path / "t.csv"
    path.write_bytes(OLD)
    asked = []
    callback = None if answer is None else raising if answer == "raises" else answering(answer, asked)
    with ascii_server.open_database() as db:
        if raised:
            with pytest.raises(raised):
                db.create_table(path, columns=1, replace=False, on_overwrite=callback)
        else:
            with db.create_table(path, columns=1, replace=False, on_overwrite=callback) as table:
                table.write_row(["new"])
                assert table.kept == kept
            assert table.rows == 1  # counted also when nothing is written
    assert path.read_bytes() == after
    if answer not in (None, "raises"):
        assert asked == [str(path)]  # the path after os.fspath
    assert left_behind(tmp_path) == []


def test_no_prompt_for_a_new_file_or_with_replace(tmp_path):
    asked = []
    with ascii_server.open_database() as db:
        with db.create_table(tmp_path / "new.csv", replace=False, on_overwrite=answering("cancel", asked)) as table:
            table.write_row([1])
        (tmp_path / "old.csv").write_bytes(OLD)
        with db.create_table(tmp_path / "old.csv") as table:
            table.write_row([2])
    assert asked == []
    assert (tmp_path / "new.csv").read_bytes() == b"1\r\n"
    assert (tmp_path / "old.csv").read_bytes() == b"2\r\n"


def test_on_overwrite_with_replace_is_refused(tmp_path):
    with ascii_server.open_database() as db:
        with pytest.raises(ValueError, match="replace=False"):
            db.create_table(tmp_path / "t.csv", on_overwrite=lambda path: "yes")


def row_length_run(tmp_path, replace, callback, by_rows):
    """Writes a good row and then one value short; what was raised."""
    path = tmp_path / "t.csv"
    path.write_bytes(OLD)
    yes = None if replace else lambda path: "yes"
    with ascii_server.open_database() as db:
        table = db.create_table(path, columns=2, replace=replace, on_overwrite=yes, on_row_length=callback)
        table.write_row([1, 2])
        with pytest.raises(Exception) as raised:
            if by_rows:
                table.write_rows([[3, 4], [5]])
            else:
                table.write_row([5])
        assert table.closed
        with pytest.raises(ascii_server.Error, match="failed"):
            table.write_row([6, 7])
        table.close()  # a failed table's close does nothing
        # The database takes the next table.
        with db.create_table(tmp_path / "next.csv") as other:
            other.write_row([1])
    return raised, path, table


@pytest.mark.parametrize("by_rows", [False, True], ids=["write_row", "write_rows"])
@pytest.mark.parametrize("replace", [True, False], ids=["replace", "direct"])
def test_a_short_row_calls_on_row_length_and_fails_the_table(by_rows, replace, tmp_path):
    told = []
    raised, path, table = row_length_run(tmp_path, replace, told.append, by_rows)
    assert raised.type is ascii_server.RowLengthError
    assert "t.csv: row %d has 1 values, the table 2 columns" % (3 if by_rows else 2) in str(raised.value)
    assert told == [3 if by_rows else 2]
    assert table.rows == (2 if by_rows else 1)
    # Replaced by rename: the old file stays. Direct: the library's own bytes,
    # the short row's value with no line end.
    expected = OLD if replace else b"1,2\r\n3,4\r\n5" if by_rows else b"1,2\r\n5"
    assert path.read_bytes() == expected
    assert left_behind(tmp_path) == []


def test_without_on_row_length_the_table_fails_all_the_same(tmp_path):
    raised, path, _ = row_length_run(tmp_path, True, None, False)
    assert raised.type is ascii_server.RowLengthError
    assert path.read_bytes() == OLD


@pytest.mark.parametrize("by_rows", [False, True], ids=["write_row", "write_rows"])
def test_an_exception_in_on_row_length_is_raised_by_the_write(by_rows, tmp_path):
    def on_row_length(row):
        raise Refusal(row)
    raised, path, _ = row_length_run(tmp_path, True, on_row_length, by_rows)
    assert raised.type is Refusal and raised.value.args == (3 if by_rows else 2,)
    assert path.read_bytes() == OLD
    assert left_behind(tmp_path) == []


def test_each_thread_s_box_reaches_its_own_table(tmp_path):
    # Two threads write at once, the GIL released in write_rows; each short
    # row is told to the callback of the table that wrote it.
    told = {}
    errors = {}

    def write(name, short_row):
        rows = [[i, "x" * 50] for i in range(20000)]
        rows[short_row] = [short_row]
        with ascii_server.open_database() as db:
            table = db.create_table(tmp_path / (name + ".csv"), columns=2,
                                    on_row_length=lambda row: told.setdefault(name, row))
            try:
                table.write_rows(rows)
            except ascii_server.RowLengthError as error:
                errors[name] = error

    threads = [threading.Thread(target=write, args=(name, row)) for name, row in (("a", 15000), ("b", 17000))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert told == {"a": 15001, "b": 17001}
    assert sorted(errors) == ["a", "b"]
    assert left_behind(tmp_path) == []


@pytest.mark.parametrize("use", ["close", "create_table"])
def test_a_callback_cannot_use_the_database_it_is_called_for(use, tmp_path):
    path = tmp_path / "t.csv"
    path.write_bytes(OLD)
    with ascii_server.open_database() as db:
        def on_overwrite(asked):
            db.close() if use == "close" else db.create_table(tmp_path / "other.csv")
            return "yes"

        with pytest.raises(ascii_server.Error, match="creating a table"):
            db.create_table(path, replace=False, on_overwrite=on_overwrite)
        with db.create_table(tmp_path / "next.csv") as table:  # the database is still open
            table.write_row([1])
    assert path.read_bytes() == OLD
    assert sorted(p.name for p in tmp_path.iterdir()) == ["next.csv", "t.csv"]


def test_on_row_length_cannot_use_its_table_or_database(tmp_path):
    seen = []

    def on_row_length(row):
        for call in (lambda: table.close(), lambda: table.write_row([1, 2]), lambda: db.close()):
            try:
                call()
            except ascii_server.Error as error:
                seen.append(str(error))

    with ascii_server.open_database() as db:
        table = db.create_table(tmp_path / "t.csv", columns=2, on_row_length=on_row_length)
        with pytest.raises(ascii_server.RowLengthError):
            table.write_rows([[1, 2], [3]])
    assert len(seen) == 3 and all("another call" in message for message in seen)
    assert left_behind(tmp_path) == []
