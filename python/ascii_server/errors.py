"""The exceptions of ascii_server: every failure of the libraries is one of these."""


class Error(Exception):
    """A table could not be written or read as asked."""


class WriteError(Error):
    """A table file could not be created or written whole."""


class RowLengthError(Error):
    """A row had another number of values than the table's columns."""


class OverwriteCancelled(Error):
    """The overwrite prompt answered Cancel (the default): the file was left as it was."""


class ReadError(Error):
    """A table file could not be read.

    path, line and offset name the file, its line (counted from 1) and the
    byte offset from the file's start where reading stopped; None when not
    known.
    """

    def __init__(self, message, path=None, line=None, offset=None):
        super().__init__(message)
        self.path = path
        self.line = line
        self.offset = offset
