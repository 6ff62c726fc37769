"""Write and read table files at C speed.

The package drives the project's two libraries: the export library, which
writes each table into its comma-separated file one value at a time, and
the reader, which reads such files back value for value.

    open_database()  a database whose create_table() gives a table to write rows to
    read(path)       the rows of a table file, each value typed by its form
    read_raw(path)   the rows as (bytes, quoted) pairs, untyped
    catalogue()      the 44 tables of the header catalogue and their columns

Values are written as ascii-export writes them: int, float, str, bytes and
None, each in the form that tells its type. Every failure is an Error:
WriteError, RowLengthError, OverwriteCancelled or ReadError.
"""

from ascii_server.errors import Error, OverwriteCancelled, ReadError, RowLengthError, WriteError
from ascii_server import _ascii_server
from ascii_server._ascii_server import Database, Table, open_database

# The reading side and the catalogue.
from ascii_server.reading import CatalogueTable, Column, Header
from ascii_server._ascii_server import TEXT_REPLACEMENTS, Reader, catalogue, read, read_raw

__all__ = ["Error", "WriteError", "RowLengthError", "OverwriteCancelled", "ReadError"]
__all__ += ["open_database", "Database", "Table"]
__all__ += ["read", "read_raw", "Reader", "Header", "Column", "catalogue", "CatalogueTable", "TEXT_REPLACEMENTS"]
