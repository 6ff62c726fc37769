"""The package imports from the build tree, and its errors form one family."""

import ascii_server
import pytest


@pytest.mark.parametrize("name", ["WriteError", "RowLengthError", "OverwriteCancelled", "ReadError"])
def test_every_error_is_an_ascii_server_error(name):
    assert issubclass(getattr(ascii_server, name), ascii_server.Error)


def test_read_error_names_the_place():
    error = ascii_server.ReadError("a quoted field is not closed", path="t.csv", line=3, offset=41)
    assert (error.path, error.line, error.offset) == ("t.csv", 3, 41)
    assert str(error) == "a quoted field is not closed"
