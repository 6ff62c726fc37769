"""Type hints for ascii_server."""

import os
from types import TracebackType
from typing import Literal, Optional, Tuple, Type, Union

from ascii_server.errors import Error as Error
from ascii_server.errors import OverwriteCancelled as OverwriteCancelled
from ascii_server.errors import ReadError as ReadError
from ascii_server.errors import RowLengthError as RowLengthError
from ascii_server.errors import WriteError as WriteError

# ---- Reading and the catalogue ------------------------------------------

from ascii_server.reading import CatalogueTable as CatalogueTable
from ascii_server.reading import Column as Column
from ascii_server.reading import Header as Header

_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
_Replacements = Optional[Tuple[Union[str, bytes], Union[str, bytes]]]
_Escapes = Literal["all", "quoted", "none"]
# A typed value: NULL, INTEGER, REAL, TEXT (bytes when encoding=None), BLOB.
_Value = Union[None, int, float, str, bytes]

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
    def __iter__(self) -> Reader: ...
    # Typed values from read(), (bytes, quoted) pairs from read_raw().
    def __next__(self) -> Tuple[Union[_Value, Tuple[bytes, bool]], ...]: ...
    def close(self) -> None: ...
    def __enter__(self) -> Reader: ...
    def __exit__(
        self,
        type: Optional[Type[BaseException]],
        value: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> Literal[False]: ...

def read(
    path: _Path,
    encoding: Optional[str] = "utf-8",
    errors: str = "strict",
    *,
    replacements: _Replacements = ("\t\r", "tr"),
    escapes: _Escapes = "all",
    header: bool = True,
    any_field_count: bool = False,
    row_limit: Optional[int] = None,
) -> Reader: ...
def read_raw(
    path: _Path,
    *,
    replacements: _Replacements = ("\t\r", "tr"),
    escapes: _Escapes = "all",
    header: bool = True,
    any_field_count: bool = False,
    row_limit: Optional[int] = None,
) -> Reader: ...
def catalogue() -> list[CatalogueTable]: ...

# ---- end of reading and the catalogue -----------------------------------
