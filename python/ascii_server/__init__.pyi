"""Type hints of the package ascii_server."""

import os
from types import TracebackType
from typing import Callable, Iterable, Literal, Optional, Sequence, Tuple, Type, Union

from ascii_server.errors import Error as Error
from ascii_server.errors import OverwriteCancelled as OverwriteCancelled
from ascii_server.errors import ReadError as ReadError
from ascii_server.errors import RowLengthError as RowLengthError
from ascii_server.errors import WriteError as WriteError

# ---- writing

# What a row's values may be: int (up to 64 bits), float (not NaN), str,
# bytes-like (a BLOB) or None (NULL).
WriteValue = Union[int, float, str, bytes, bytearray, memoryview, None]
StrPath = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

class Table:
    """A table file being written: made by Database.create_table."""

    @property
    def rows(self) -> int: ...
    @property
    def path(self) -> Union[str, bytes]: ...
    @property
    def columns(self) -> int: ...
    @property
    def closed(self) -> bool: ...
    @property
    def kept(self) -> bool: ...
    def write_row(self, values: Sequence[WriteValue]) -> None: ...
    def write_rows(self, rows: Iterable[Sequence[WriteValue]]) -> None: ...
    def close(self) -> None: ...
    def __enter__(self) -> "Table": ...
    def __exit__(
        self,
        type: Optional[Type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> Literal[False]: ...

class Database:
    """One database of the export library: made by open_database."""

    @property
    def closed(self) -> bool: ...
    @property
    def mode(self) -> Literal["full", "bare"]: ...
    def create_table(
        self,
        path: StrPath,
        columns: int = 0,
        *,
        header: Union[int, str, None] = None,
        replace: bool = True,
        encoding: str = "utf-8",
        on_overwrite: Optional[Callable[[Union[str, bytes]], Literal["yes", "no", "cancel"]]] = None,
        on_row_length: Optional[Callable[[int], None]] = None,
    ) -> Table: ...
    def close(self) -> None: ...
    def __enter__(self) -> "Database": ...
    def __exit__(
        self,
        type: Optional[Type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> Literal[False]: ...

def open_database(mode: Literal["full", "bare"] = "full") -> Database: ...

# ---- reading

from ascii_server.reading import CatalogueTable as CatalogueTable
from ascii_server.reading import Column as Column
from ascii_server.reading import Header as Header

_Replacements = Optional[Tuple[Union[str, bytes], Union[str, bytes]]]

# ascii-export's replacement list, (b"\t\r", b"tr"): the default of read()
# and read_raw().
TEXT_REPLACEMENTS: Tuple[bytes, bytes] = ...
_Escapes = Literal["all", "quoted", "none"]
# A typed value: NULL, INTEGER, REAL, TEXT (bytes when encoding=None), BLOB.
ReadValue = Union[None, int, float, str, bytes]

class Reader:
    """A table file open for reading, made by read() or read_raw()."""

    @property
    def header(self) -> Optional[Header]: ...
    @property
    def path(self) -> Union[str, bytes]: ...
    @property
    def line(self) -> int: ...
    @property
    def offset(self) -> int: ...
    @property
    def row(self) -> int: ...
    @property
    def closed(self) -> bool: ...
    def __iter__(self) -> "Reader": ...
    # Typed values from read(), (bytes, quoted) pairs from read_raw().
    def __next__(self) -> Tuple[Union[ReadValue, Tuple[bytes, bool]], ...]: ...
    def close(self) -> None: ...
    def __enter__(self) -> "Reader": ...
    def __exit__(
        self,
        type: Optional[Type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> Literal[False]: ...

def read(
    path: StrPath,
    encoding: Optional[str] = "utf-8",
    errors: str = "strict",
    *,
    replacements: _Replacements = ...,  # TEXT_REPLACEMENTS
    escapes: _Escapes = "all",
    header: bool = True,
    any_field_count: bool = False,
    row_limit: Optional[int] = None,
    field_limit: Optional[int] = 32767,
) -> Reader: ...
def read_raw(
    path: StrPath,
    *,
    replacements: _Replacements = ...,  # TEXT_REPLACEMENTS
    escapes: _Escapes = "all",
    header: bool = True,
    any_field_count: bool = False,
    row_limit: Optional[int] = None,
    field_limit: Optional[int] = 32767,
) -> Reader: ...
def catalogue() -> list[CatalogueTable]: ...
