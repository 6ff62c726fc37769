"""What the writing side's tests share: ascii-export found beside the
package's build tree, and an SQLite model of rows of Python values."""

import os
import shutil
import sqlite3
import subprocess

import ascii_server


def ascii_export():
    """The ascii-export of the build tree the package was imported from, or None."""
    named = os.environ.get("ASCII_EXPORT")
    if named:
        return named
    # The package's build tree, or (an installed package) the native build
    # of the tree these tests are in.
    for beside in (os.path.join(os.path.dirname(ascii_server.__file__), "..", "..", "ascii-export"),
                   os.path.join(os.path.dirname(__file__), "..", "..", "build", "native", "ascii-export")):
        if os.path.isfile(beside):
            return os.path.abspath(beside)
    return shutil.which("ascii-export")


def sqlite_value(value, encoding):
    """The SQL expression and parameter that store value as its SQLite type."""
    if isinstance(value, str):
        # The bytes as they are: SQLite checks no encoding of a text.
        return "CAST(? AS TEXT)", value.encode(encoding)
    if isinstance(value, (bytes, bytearray, memoryview)):
        return "?", bytes(value)
    return "?", value


def make_model(path, tables):
    """An SQLite model with one table per entry of tables: name -> (rows, encoding)."""
    model = sqlite3.connect(path)
    for name, (rows, encoding) in tables.items():
        width = len(rows[0])
        model.execute("CREATE TABLE %s (%s)" % (name, ", ".join("c%d" % i for i in range(width))))
        for row in rows:
            forms = [sqlite_value(value, encoding) for value in row]
            model.execute("INSERT INTO %s VALUES (%s)" % (name, ", ".join(f for f, _ in forms)),
                          [p for _, p in forms])
    model.commit()
    model.close()


def run_export(model, out_dir):
    subprocess.run([ascii_export(), "--quiet", model, str(out_dir)], check=True, capture_output=True)


def file_hex(path):
    with open(path, "rb") as f:
        return f.read().hex()


def left_behind(folder):
    """The private folders of the temporaries in folder (".tmp-XXXXXX")."""
    return sorted(name for name in os.listdir(folder) if ".tmp-" in name)
