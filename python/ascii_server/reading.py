"""The records of the reading side: a column, a file's header and a table
of the header catalogue. The extension makes them once per file or
catalogue entry, never per row."""

from typing import NamedTuple, Tuple


class Column(NamedTuple):
    """One column of a CREATE TABLE text."""

    name: str
    """The column's name, without quotes."""
    type: str
    """The type as written, such as 'INTEGER' or 'VARCHAR(254)'."""
    not_null: bool
    """True when the column is declared NOT NULL."""


class Header(NamedTuple):
    """The CREATE TABLE comment a table file starts with."""

    table: str
    """The table's name."""
    columns: Tuple[Column, ...]
    """Its columns, in order."""


class CatalogueTable(NamedTuple):
    """One table of the header catalogue."""

    index: int
    """Its place in the catalogue, from 0."""
    name: str
    """The table's name."""
    columns: Tuple[Column, ...]
    """Its columns, in order."""
    text: str
    """The whole CREATE TABLE statement (LF line ends), which a table file of it starts with in a comment."""
