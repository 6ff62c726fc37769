"""Write and read table files at C speed.

The package drives the project's two libraries: the export library, which
writes each table into its comma-separated file one value at a time, and
the reader, which reads such files back value for value.
"""

from ascii_server.errors import Error, OverwriteCancelled, ReadError, RowLengthError, WriteError
from ascii_server import _ascii_server
from ascii_server._ascii_server import Database, Table, open_database

__all__ = ["Error", "WriteError", "RowLengthError", "OverwriteCancelled", "ReadError"]
__all__ += ["open_database", "Database", "Table"]
