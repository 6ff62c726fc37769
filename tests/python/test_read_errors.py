"""Every way reading fails: a ReadError naming the file, the line and the
byte offset, and what reading does after it."""

import ascii_server
import pytest

# (case, file bytes, read's keywords, line, offset, what the message says
# after "PATH: "). The place is the error's, or the row's start for a
# row of another length and for a text that does not decode.
FAILURES = [
    ("unclosed quote", b'1,"abc\r\n2,3\r\n', {}, 1, 2,
     "line 1, offset 2, row 1, column 2: a quoted value is not closed before the end of the input"),
    ("unclosed quote, later row", b'1,2\r\n"x"y\r\n', {}, 2, 5, "line 2, offset 5, row 2, column 1: a quoted value"),
    ("trailing backslash", b"1,2\r\n3,\\", {}, 2, 7, "line 2, offset 7, row 2, column 2: a backslash is the last byte"),
    ("NUL", b"1,2\r\n3,\x004\r\n", {}, 2, 7, "line 2, offset 7, row 2, column 2: a NUL byte"),
    ("NUL in a quoted text", b'"a\x00"', {}, 1, 2, "line 1, offset 2, row 1, column 1: a NUL byte"),
    ("row too long", b"1,2\r\n333333,4\r\n", {"row_limit": 8}, 2, 5, "line 2, offset 5, row 2: a row is longer"),
    ("too many fields", b"1,2,3\r\n4,5,6,7\r\n", {"field_limit": 3}, 2, 13,
     "line 2, offset 13, row 2, column 4: a row has more values than the limit"),
    ("too many fields, default limit", b"," * 32767, {}, 1, 32767,
     "line 1, offset 32767, row 1, column 32768: a row has more values than the limit"),
    ("too many columns in the header", b"/*\r\nCREATE TABLE T (A INTEGER, B INTEGER);\r\n*/\r\n1,2\r\n",
     {"field_limit": 1}, 2, 31, "line 2, offset 31, column 2: the header names more columns than the limit"),
    ("field count, first row", b"1,2\r\n3\r\n", {}, 2, 5,
     "line 2, offset 5, row 2: the row has 1 value; the first row has 2"),
    ("field count, header", b"/*\r\nCREATE TABLE T (A INTEGER, B INTEGER);\r\n*/\r\n1,2,3\r\n", {}, 4, 48,
     "line 4, offset 48, row 1: the row has 3 values; the header names 2"),
    ("not UTF-8", b'1,"ab\xffc"\r\n', {}, 1, 0,
     "line 1, offset 0, row 1, column 2: the text is not valid utf-8: \\xFF at byte 2 of the value"),
    ("not UTF-8, after a line end in the row", b'1\r\n"a\r\nb","c\xe9"\r\n', {"any_field_count": True}, 2, 3,
     "line 2, offset 3, row 2, column 2: the text is not valid utf-8: \\xE9 at byte 1 of the value"),
    ("not ASCII", b'"\x80"', {"encoding": "ascii"}, 1, 0,
     "line 1, offset 0, row 1, column 1: the text is not valid ascii: \\x80 at byte 0 of the value"),
    ("not Shift_JIS", b'"\x81"', {"encoding": "shift_jis"}, 1, 0,
     "line 1, offset 0, row 1, column 1: the text is not valid shift_jis: \\x81 at byte 0 of the value"),
    ("not UTF-8, column named", b"/*\r\nCREATE TABLE T (A INTEGER, \"B c\" TEXT);\r\n*/\r\n1,\"\xc3\"\r\n", {}, 4,
     49, "line 4, offset 49, row 1, column 2 (B c): the text is not valid utf-8: \\xC3 at byte 0 of the value"),
]


def read_all(path, **keywords):
    return list(ascii_server.read(path, **keywords))


@pytest.mark.parametrize("case, data, keywords, line, offset, message", FAILURES, ids=[f[0] for f in FAILURES])
def test_read_error_names_its_place(tmp_path, case, data, keywords, line, offset, message):
    path = tmp_path / "t.csv"
    path.write_bytes(data)
    with pytest.raises(ascii_server.ReadError) as caught:
        read_all(path, **keywords)
    error = caught.value
    assert isinstance(error, ascii_server.Error)
    assert (error.path, error.line, error.offset) == (str(path), line, offset)
    assert str(error).startswith(f"{path}: {message}")


@pytest.mark.parametrize("data, keywords", [(b'1,"abc\r\n', {}), (b"1,\\", {}), (b"\x00", {}),
                                            (b"12345678\r\n", {"row_limit": 4}),
                                            (b"1,2,3\r\n", {"field_limit": 2})])
def test_an_error_in_the_input_stays(tmp_path, data, keywords):
    """Past a broken byte nothing can be read: every next() raises again."""
    (tmp_path / "t.csv").write_bytes(data)
    reader = ascii_server.read(tmp_path / "t.csv", **keywords)
    messages = []
    for _ in range(2):
        with pytest.raises(ascii_server.ReadError) as caught:
            next(reader)
        messages.append(str(caught.value))
    assert messages[0] == messages[1]


@pytest.mark.parametrize("raw", [False, True])
def test_a_row_of_another_length_is_given_and_reading_goes_on(tmp_path, raw):
    (tmp_path / "t.csv").write_bytes(b'1,2\r\n"a"\r\n4,5\r\n6\r\n')
    reader = ascii_server.read_raw(tmp_path / "t.csv") if raw else ascii_server.read(tmp_path / "t.csv")
    assert len(next(reader)) == 2
    with pytest.raises(ascii_server.ReadError) as caught:
        next(reader)
    assert caught.value.row == (((b"a", True),) if raw else ("a",))
    assert next(reader) == (((b"4", False), (b"5", False)) if raw else (4, 5))
    with pytest.raises(ascii_server.ReadError) as caught:
        next(reader)
    assert (caught.value.line, caught.value.offset) == (4, 15)
    assert next(reader, "end") == "end"


def test_a_text_that_does_not_decode_fails_its_row_alone(tmp_path):
    (tmp_path / "t.csv").write_bytes(b'"a"\r\n"\xff"\r\n"c"\r\n')
    reader = ascii_server.read(tmp_path / "t.csv")
    assert next(reader) == ("a",)
    with pytest.raises(ascii_server.ReadError) as caught:
        next(reader)
    assert isinstance(caught.value.__cause__, UnicodeDecodeError)
    assert next(reader) == ("c",)


# Failures at read() itself: the header, and a file that cannot be read.
def test_a_comment_that_is_no_header(tmp_path):
    (tmp_path / "t.csv").write_bytes(b"/* not a create */\r\n1\r\n")
    with pytest.raises(ascii_server.ReadError) as caught:
        ascii_server.read(tmp_path / "t.csv")
    assert (caught.value.line, caught.value.offset) == (1, 3)
    assert str(caught.value) == f"{tmp_path / 't.csv'}: line 1, offset 3: the leading comment is not a CREATE TABLE text"
    # Read as rows, it is a row.
    assert read_all(tmp_path / "t.csv", header=False) == [("/* not a create */",), (1,)]


def test_a_missing_file(tmp_path):
    path = tmp_path / "missing.csv"
    for reading in (ascii_server.read, ascii_server.read_raw):
        with pytest.raises(ascii_server.ReadError) as caught:
            reading(path)
        error = caught.value
        assert (error.path, error.line, error.offset) == (str(path), None, None)
        assert str(error) == f"{path}: cannot be opened: No such file or directory"
        assert isinstance(error.__cause__, FileNotFoundError)


def test_a_folder(tmp_path):
    with pytest.raises(ascii_server.ReadError) as caught:
        read_all(tmp_path)
    assert (caught.value.line, caught.value.offset) == (1, 0)
    assert str(caught.value) == f"{tmp_path}: line 1, offset 0: the input cannot be read (Is a directory)"


def test_outside_bytes_in_the_path_are_shown_escaped(tmp_path):
    path = str(tmp_path / "a\x1b[2Jb\\é.csv").encode() + b"\xff"
    with pytest.raises(ascii_server.ReadError) as caught:
        ascii_server.read(path)
    assert caught.value.path == path
    assert str(caught.value).startswith(f"{tmp_path}/a\\x1B[2Jb\\\\é.csv\\xFF: cannot be opened")
