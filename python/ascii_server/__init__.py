"""Write and read table files at C speed.

The package drives the project's two libraries: the export library, which
writes each table into its comma-separated file one value at a time, and
the reader, which reads such files back value for value.
"""

from ascii_server.errors import Error, OverwriteCancelled, ReadError, RowLengthError, WriteError
from ascii_server import _ascii_server

# The reading side and the catalogue.
from ascii_server.reading import CatalogueTable, Column, Header
from ascii_server._ascii_server import Reader, catalogue, read, read_raw

__all__ = ["Error", "WriteError", "RowLengthError", "OverwriteCancelled", "ReadError"]
__all__ += ["read", "read_raw", "Reader", "Header", "Column", "catalogue", "CatalogueTable"]
