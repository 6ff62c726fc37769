"""What the checks of `ascii-import --csv` share: the command lines that
export a model and convert it, the models they run on (the sample, a
generated model of every value form and of the column type rules, a table
of awkward names, Debian's proj.db), and what each model value must be in
the converted files and in PostgreSQL.

The expectations come from the model and the rules alone, never from the
files: a text is glibc iconv's UTF-8 for the model's bytes in the table's
code page, an integer its decimal digits, a real the shortest text that
reads back as the same double, a BLOB `\\x` and lower-case hex.
"""

import ctypes
import decimal
import math
import os
import shlex
import shutil
import sqlite3
import struct
import subprocess

SKIP = 77
COMMAND_TIMEOUT = 120     # seconds, for any one command
PROJ_DB = "/usr/share/proj/proj.db"

# The README's path from the sample model to PostgreSQL, word for word: the
# round trip runs these lines through the shell, so a change of wording in
# the README is a change of one line here. The other models run the last
# three with their own code pages in place of the sample's.
SAMPLE_LINES = (
    "ascii-export --write-sample model.db",
    "ascii-export model.db out",
    "ascii-import --csv=pg --encoding=TVN_TEXT=CP932 --encoding=SUBJECT=EUC-JP out",
    "cd pg && psql -X -v ON_ERROR_STOP=1 -1 -f schema.sql -f load.sql",
)
WRITE_LINE, EXPORT_LINE, CONVERT_LINE, LOAD_LINE = SAMPLE_LINES
SAMPLE_ENCODINGS = {"TVN_TEXT": "CP932", "SUBJECT": "EUC-JP"}

MODEL_FILE = shlex.split(WRITE_LINE)[-1]
OUT_DIR = shlex.split(EXPORT_LINE)[-1]
CSV_DIR = next(w[len("--csv="):] for w in shlex.split(CONVERT_LINE) if w.startswith("--csv="))

SMALLINT, BIGINT, DOUBLE, TEXT, BYTEA = "smallint", "bigint", "double precision", "text", "bytea"
EXACT_IN_DOUBLE = 2 ** 53


class Failure(Exception):
    """A step that cannot go on; the message says what went wrong."""


class Text(bytes):
    """A model text, as its bytes; a plain bytes value is a BLOB."""


def shown(value, limit=160):
    """A value for a message: every byte outside printable ASCII escaped,
    a long one cut in the middle."""
    text = ascii(value)
    if len(text) > limit:
        text = text[:limit // 2] + f"...({len(text) - limit} more)..." + text[-limit // 2:]
    return text


def run(argv, what, env=None, cwd=None, expect=0):
    """Run a command; its standard output, or Failure with its messages
    when it does not exit with the status expected."""
    try:
        done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=env, cwd=cwd, timeout=COMMAND_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure(f"{what}: no answer after {COMMAND_TIMEOUT} s")
    except OSError as error:
        raise Failure(f"{what}: cannot run {argv[0]!r}: {error}")
    if done.returncode != expect:
        detail = (done.stderr + done.stdout).decode("utf-8", "replace").rstrip()
        raise Failure(f"{what}: exit status {done.returncode}\n{detail}")
    return done.stdout


class Report:
    """What a check found: a line per problem, and what it compared."""

    SHOWN_PER_COLUMN = 20  # mismatch lines shown for one column; all are counted

    def __init__(self):
        self.problems = []
        self.mismatches = 0
        self.tables = self.rows = self.values = 0

    def mismatch(self, label, number, column, expected, got, shown_in):
        """A value that differs; shown_in counts each column's (a dict the
        table keeps), and the first SHOWN_PER_COLUMN of a column are shown."""
        self.mismatches += 1
        shown_in[column] = shown_in.get(column, 0) + 1
        if shown_in[column] <= self.SHOWN_PER_COLUMN:
            self.problems.append(f"{label} row {number} column {shown(column)}: expected {shown(expected)}, "
                                 f"got {shown(got)}")

    def not_shown(self, label, shown_in):
        """A line for each column of a table with more mismatches than shown."""
        for column, count in shown_in.items():
            if count > self.SHOWN_PER_COLUMN:
                self.problems.append(f"{label} column {shown(column)}: {count - self.SHOWN_PER_COLUMN} more "
                                     "mismatches not shown")

    def end(self, tables_are, log=None):
        """Prints the problems (and the server's log), then the counts; the
        exit status."""
        for problem in self.problems:
            print(problem)
        if log:
            print("end of the server log:\n" + log)
        print(f"{self.tables} {tables_are}, {self.rows} rows, {self.values} values compared; "
              f"{self.mismatches} values differ")
        if self.problems:
            print(f"FAILED: {len(self.problems)} problem(s) above")
            return 1
        return 0


class Shell:
    """Runs command lines as a user types them: `ascii-export`,
    `ascii-import` (and `psql` when given) are found on PATH through links
    to the binaries under test."""

    def __init__(self, work, exporter, importer, psql=None, env=None):
        self.bin = os.path.join(work, "bin")
        os.makedirs(self.bin, exist_ok=True)
        for name, target in (("ascii-export", exporter), ("ascii-import", importer), ("psql", psql)):
            if target:
                os.symlink(os.path.abspath(target), os.path.join(self.bin, name))
        self.env = dict(os.environ if env is None else env)
        self.env["PATH"] = self.bin + os.pathsep + self.env.get("PATH", "/usr/bin:/bin")

    def line(self, line, cwd, extra_env=None, expect=0):
        env = dict(self.env, **(extra_env or {}))
        return run(["/bin/sh", "-c", line], line, env=env, cwd=cwd, expect=expect)


def convert_line(encodings):
    """The sample's conversion line with a model's code pages in place of
    the sample's."""
    words = [w for w in shlex.split(CONVERT_LINE) if not w.startswith("--encoding")]
    at = next(i for i, w in enumerate(words) if w.startswith("--csv=")) + 1
    words[at:at] = [f"--encoding={table}={code}" for table, code in sorted(encodings.items())]
    return shlex.join(words)


def export_line(*options):
    words = shlex.split(EXPORT_LINE)
    return shlex.join(words[:1] + list(options) + words[1:])


# ---- code pages

class Iconv:
    """glibc's iconv through ctypes: a code page's bytes as UTF-8 text."""

    def __init__(self):
        libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self._open = libc.iconv_open
        self._open.restype = ctypes.c_void_p
        self._open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self._iconv = libc.iconv
        self._iconv.restype = ctypes.c_size_t
        pointer, size = ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t)
        self._iconv.argtypes = [ctypes.c_void_p, pointer, size, pointer, size]
        self._handles = {}

    def _handle(self, code):
        if code not in self._handles:
            handle = self._open(b"UTF-8", code.encode("ascii"))
            if handle is None or handle == ctypes.c_void_p(-1).value:
                raise Failure(f"glibc's iconv does not know the code page {code}")
            self._handles[code] = handle
        return self._handles[code]

    def to_utf8(self, code, data):
        """The text, or ValueError naming the first byte that does not convert."""
        handle = self._handle(code)
        failed = ctypes.c_size_t(-1).value
        self._iconv(handle, None, None, None, None)  # back to the initial state
        source = ctypes.create_string_buffer(bytes(data), max(len(data), 1))
        room = 4 * len(data) + 16
        target = ctypes.create_string_buffer(room)
        in_at, in_left = ctypes.c_void_p(ctypes.addressof(source)), ctypes.c_size_t(len(data))
        out_at, out_left = ctypes.c_void_p(ctypes.addressof(target)), ctypes.c_size_t(room)
        if self._iconv(handle, ctypes.byref(in_at), ctypes.byref(in_left),
                       ctypes.byref(out_at), ctypes.byref(out_left)) == failed:
            at = len(data) - in_left.value
            raise ValueError(f"{os.strerror(ctypes.get_errno())} at byte {at} "
                             f"({bytes(data[at:at + 4]).hex(' ')}) from {code}")
        self._iconv(handle, None, None, ctypes.byref(out_at), ctypes.byref(out_left))
        return target.raw[:room - out_left.value].decode("utf-8")


ICONV = Iconv()


def utf8_text(value, code):
    """A model text converted from its table's code page. UTF-8 is checked
    as strictly as the tool checks it (no overlong forms, no surrogates,
    nothing past U+10FFFF), which Python's decoder does."""
    if code.upper().replace("-", "") == "UTF8":
        return bytes(value).decode("utf-8")
    return ICONV.to_utf8(code, value)


# ---- value forms

def real_form(value):
    """ascii-export's text of a real: the shortest digits that read back as
    the same double, plain or with an exponent (at least two digits)
    whichever is shorter, plain on a tie; written plain, an integral value
    has all its exact digits; `.0` added when it would otherwise read as
    an integer."""
    if math.isinf(value):
        return "Infinity" if value > 0 else "-Infinity"
    sign, digits, exponent = decimal.Decimal(repr(value)).normalize().as_tuple()
    digits = "".join(map(str, digits))
    count = len(digits)
    power = exponent + count - 1
    scientific = digits[0] + ("." + digits[1:] if count > 1 else "") + \
        ("e-" if power < 0 else "e+") + f"{abs(power):02d}"
    if exponent >= 0:
        plain = str(abs(int(value)))
    elif -exponent < count:
        plain = digits[:count + exponent] + "." + digits[count + exponent:]
    else:
        plain = "0." + "0" * (-exponent - count) + digits
    form = plain if len(plain) <= len(scientific) else scientific
    if "." not in form and "e" not in form:
        form += ".0"
    return ("-" if sign else "") + form


def text_form(value, code):
    """A non-NULL model value as the text it becomes in a converted file
    (and in a TEXT column)."""
    if isinstance(value, Text):
        return utf8_text(value, code)
    if isinstance(value, bytes):
        return "\\x" + value.hex()
    if isinstance(value, float):
        return real_form(value)
    return str(value)


# ---- the column type rules

def declared_rule(declared):
    """The type a declared column type gives, None when the values decide."""
    upper = declared.upper()
    if upper == "BYTE":
        return SMALLINT
    if "INT" in upper:
        return BIGINT
    if any(word in upper for word in ("CHAR", "CLOB", "TEXT")):
        return TEXT
    if "BLOB" in upper:
        return BYTEA
    if any(word in upper for word in ("REAL", "FLOA", "DOUB")):
        return DOUBLE
    return None


def column_type(declared, values):
    """(PostgreSQL type, widened) for a column of the model."""
    kinds = {type(v) for v in values if v is not None}
    integers = [v for v in values if type(v) is int]
    only_numbers = kinds <= {int, float}
    exact = all(-EXACT_IN_DOUBLE <= v <= EXACT_IN_DOUBLE for v in integers)
    chosen = declared_rule(declared)
    if chosen is None:
        if not kinds:
            return TEXT, False
        if kinds == {int}:
            return BIGINT, False
        if only_numbers and exact:
            return DOUBLE, False
        if kinds == {bytes}:
            return BYTEA, False
        return TEXT, False
    final = chosen
    if final == SMALLINT and not (kinds <= {int} and all(-2 ** 15 <= v < 2 ** 15 for v in integers)):
        final = BIGINT
    if final == BIGINT and not kinds <= {int}:
        final = DOUBLE
    if final == DOUBLE and not (only_numbers and exact):
        final = TEXT
    if final == BYTEA and not kinds <= {bytes}:
        final = TEXT
    return final, final != chosen


# ---- models

class Column:
    def __init__(self, name, declared, not_null):
        self.name, self.declared, self.not_null = name, declared, not_null


class Table:
    def __init__(self, name, columns, rows, code):
        self.name, self.columns, self.rows, self.code = name, columns, rows, code

    def values(self, index):
        return [row[index] for row in self.rows]


def quoted(name):
    return '"' + name.replace('"', '""') + '"'


def read_model(path, encodings):
    """Every table of the model, its rows in the order a plain SELECT gives
    them (as ascii-export reads them: rowid order, or the key's for a
    table without rowid), texts as Text."""
    model = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    model.text_factory = Text
    upper = {name.upper(): code for name, code in encodings.items()}
    try:
        tables = []
        names = [row[0].decode("utf-8") for row in model.execute(
            "SELECT name FROM sqlite_schema WHERE type = 'table' "
            "AND name NOT LIKE 'sqlite^_%' ESCAPE '^' ORDER BY name")]
        for name in names:
            columns = [Column(r[1].decode("utf-8"), r[2].decode("utf-8"), bool(r[3]))
                       for r in model.execute(f"PRAGMA table_info({quoted(name)})")]
            rows = model.execute(f"SELECT * FROM {quoted(name)}").fetchall()
            tables.append(Table(name, columns, rows, upper.get(name.upper(), "UTF-8")))
        return tables
    finally:
        model.close()


def bmp_last_byte_leads():
    """Every character of the Basic Multilingual Plane (NUL and surrogates
    aside) whose UTF-8 form ends in a byte 0x81-0x9F."""
    return [chr(c) for c in range(0x80, 0x10000)
            if not 0xD800 <= c <= 0xDFFF and 0x81 <= chr(c).encode("utf-8")[-1] <= 0x9F]


def astral_last_byte_leads():
    return [chr(c) for c in range(0x10000, 0x110000) if 0x81 <= (0x80 | (c & 0x3F)) <= 0x9F]


def forms_texts():
    """Texts the writer's double-byte walk makes hard, and texts that look
    like other forms."""
    texts = [None, "", "\\.", "\\.\r\n", "\r\\.\r", "x\n\\.", "\\", "\\\\", "\\N", '"', '""', ",", "a,b",
             'say "hi", then go', "\t", "\r", "\n", "\r\n", "a\nb", "a\r\nb", "a\rb", "\n\n\r\r",
             " padded ", "1", "-5", "007", "1.5", "-0.0", "1e+22", "Infinity", "NaN",
             "9223372036854775808", "X'00FF'", "X''", "\\x00ff", "\\x", "NULL",
             "\x01\x1f\x7f", "\ufeffBOM", "\ufffd", "\U0010ffff", "\u00e9\u20ac\U0001f600"]
    # a backslash right after each byte 0x80-0xBF that ends a character
    texts += [chr(c) + "\\" for c in range(0x80, 0xC0)]
    texts += ["x" + chr(c) + "\\\"" + chr(c) + "\\\\" for c in range(0x80, 0xC0)]
    # a character ending in a lead byte before a quote, a TAB or a CR: one
    # text each in the BMP, the others many to a text
    followers = ('"', "\t", "\r")
    texts += [c + f for c in bmp_last_byte_leads() for f in followers]
    astral = [c + f for c in astral_last_byte_leads() for f in followers]
    texts += ["".join(astral[at:at + 192]) for at in range(0, len(astral), 192)]
    return texts


def forms_reals():
    tiny, largest_subnormal = 5e-324, 2.225073858507201e-308
    reals = [None, 0.0, -0.0, 1.0, -2.5, 100.0, 1e4, 1e5, 0.1 + 0.2, 2.5e-05, 1e-04, 1e15, 1e16,
             1e22, 1e300, 2.0 ** 53, 2.0 ** 53 + 2, 2.0 ** 63, -2.0 ** 64, 123456789012345680.0,
             tiny, -tiny, largest_subnormal, -largest_subnormal, 1.1125369292536007e-308,
             2.2250738585072014e-308, 1.7976931348623157e+308, -1.7976931348623157e+308,
             float("inf"), float("-inf")]
    for exponent in range(-1074, 1024):
        for mantissa in (1.0, -1.2345678901234567, 1.0 + 2.0 ** -52):
            reals.append(math.ldexp(mantissa, exponent))
    return reals


FORMS_INTEGERS = [None, 0, 1, -1, 7, 2 ** 15 - 1, 2 ** 15, -2 ** 15, -2 ** 15 - 1, 2 ** 31 - 1,
                  2 ** 31, -2 ** 31, -2 ** 31 - 1, 2 ** 32, 2 ** 53 - 1, 2 ** 53, 2 ** 53 + 1,
                  -2 ** 53 - 1, 10 ** 18, -10 ** 18, 2 ** 63 - 2, 2 ** 63 - 1, -2 ** 63 + 1, -2 ** 63]
FORMS_BLOBS = [None, b"", bytes(range(256)), bytes(range(255, -1, -1)), b"\x00", b"'", b"\\",
               b'\r\n,"\\', b"X'00'", b"\x81\\\x22"]

# The type rules, one column each: (name, declared type, NOT NULL, values,
# the type the rules give, widened). The last two are worked out by hand
# and hold the rules' code above to them.
TYPE_CASES = [
    ("byte", "BYTE", False, [-2 ** 15, 2 ** 15 - 1, 0, None], SMALLINT, False),
    ("byte_past_16_bits", "BYTE", False, [1, 2 ** 15], BIGINT, True),
    ("byte_below_16_bits", "BYTE", True, [-2 ** 15 - 1, 3], BIGINT, True),
    ("byte_real", "BYTE", False, [1, 2.5], DOUBLE, True),
    ("int_real_at_2_53", "INTEGER", False, [2 ** 53, -2 ** 53, 0.5, None], DOUBLE, True),
    ("int_real_past_2_53", "INTEGER", False, [2 ** 53 + 1, 0.5], TEXT, True),
    ("int_or_text_texts", "INTEGER_OR_TEXT", False, [4326, "EPSG", None, -1], TEXT, True),
    ("int_or_text_ints", "INTEGER_OR_TEXT", True, [1, 2 ** 63 - 1, -2 ** 63], BIGINT, False),
    ("smallint", "SMALLINT", False, [1, 2 ** 40], BIGINT, False),
    ("bigint", "BigInt", False, [7, None], BIGINT, False),
    ("boolean", "BOOLEAN", False, [0, 1, None], BIGINT, False),
    ("blob_text", "BLOB", False, [b"\x01\xab", "text"], TEXT, True),
    ("blob_int", "BLOB", False, [5, None], TEXT, True),
    ("text_blob", "TEXT", False, [b"\xab", "x", None], TEXT, False),
    ("real_text", "REAL", False, [1.5, 2.0, 1e22, 1e-04, 1e5, "abc", None], TEXT, True),
    ("float", "FLOAT", True, [0.5, -1e-300], DOUBLE, False),
    ("double", "double precision", False, [0.25, None], DOUBLE, False),
    ("char_6", "CHAR(6)", False, ["abc", "abcdef", None], TEXT, False),
    ("varchar", "varchar(10)", True, ["v", ""], TEXT, False),
    ("clob", "CLOB", False, ["c"], TEXT, False),
    ("numeric", "NUMERIC", False, [1, 2.5, None], DOUBLE, False),
    ("numeric_ints", "NUMERIC", True, [1, 2], BIGINT, False),
    ("numeric_past_2_53", "NUMERIC", False, [2 ** 53 + 1, 0.5], TEXT, False),
    ("numeric_text", "NUMERIC", False, [1, "abc"], TEXT, False),
    ("datetime", "DATETIME", False, ["2020-01-02 03:04:05", None], TEXT, False),
    ("untyped_nulls", "", False, [None, None], TEXT, False),
    ("untyped_blobs", "", False, [b"", b"\xff", None], BYTEA, False),
    ("untyped_int_blob", "", False, [1, b"\x00"], TEXT, False),
    ("untyped_numbers", "", False, [-5, 0.25, 2 ** 53, -2 ** 53], DOUBLE, False),
    ("untyped_reals", "", False, [0.5, -0.0, None], DOUBLE, False),
    ("untyped_ints", "", False, [2 ** 63 - 1, -3], BIGINT, False),
    ("untyped_mixed", "", False, [1, 1.5, "t", b"b", None], TEXT, False),
]

# Names that need quoting everywhere: in the CSV header, in schema.sql and
# load.sql, and as a file name in \copy.
NAMES_TABLE = "it's \"odd\", a table"
NAMES_COLUMNS = [("a,b", "TEXT"), ('say "hi"', "INTEGER"), ("Mixed Case", "REAL"),
                 ("\u00fcn\u00ef", "BLOB"), ("line\nbreak", "TEXT")]
NAMES_ROWS = [("v,1", 1, 0.5, b"\x01", "\r\n"), (None, None, None, None, None)]


# Texts holding a line that is `\.` alone (after an LF, before an LF or a
# CR LF). psql's \copy (15's) reads the file line by line
# and takes such a line for the end of the data even inside a quoted value.
# The CSV file is right and the csv module reads it; ascii-import writes it,
# names the text and exits 1, and the PostgreSQL check leaves the model out.
END_LINE_TEXTS = ["x\n\\.\ny", "x\r\n\\.\r\ny", "\n\\.\n"]


def column_rows(columns):
    """Rows from columns of unequal length: a NOT NULL column goes round its
    values again, the others are padded with NULL."""
    count = max(len(values) for _, _, not_null, values in columns)
    return [tuple(values[k % len(values)] if k < len(values) or not_null else None
                  for _, _, not_null, values in columns) for k in range(count)]


def create_table(model, name, columns, rows):
    defs = ", ".join(f"{quoted(c)} {d}{' NOT NULL' if n else ''}".rstrip() for c, d, n, _ in columns)
    model.execute(f"CREATE TABLE {quoted(name)} ({defs})")
    marks = ", ".join("?" * len(columns))
    model.executemany(f"INSERT INTO {quoted(name)} VALUES ({marks})", rows)


def write_forms_model(path):
    """VALUE_FORMS: every value form in columns whose types the rules map
    to BIGINT, DOUBLE PRECISION, TEXT and BYTEA, and an untyped column of
    the reals (a REAL column stores -0.0 as 0); NULL in every column.
    ONE_COLUMN: NULL and empty texts alone on their lines. TYPE_RULES: a
    column for each case of the type rules."""
    reals = forms_reals()
    forms = [("I", "INTEGER", False, FORMS_INTEGERS), ("R", "REAL", False, reals),
             ("T", "TEXT", False, forms_texts()), ("B", "BLOB", False, FORMS_BLOBS),
             ("R_UNTYPED", "", False, reals)]
    one = [None, "", None, "\\.", "", "x", '"', " ", None]
    cases = [(name, declared, not_null, values) for name, declared, not_null, values, _, _ in TYPE_CASES]
    model = sqlite3.connect(path)
    try:
        create_table(model, "VALUE_FORMS", forms, column_rows(forms))
        create_table(model, "ONE_COLUMN", [("V", "TEXT", False, one)], [(v,) for v in one])
        create_table(model, "TYPE_RULES", cases, column_rows(cases))
        model.commit()
    finally:
        model.close()

    # The model must hold what the cases say: SQLite's column affinity
    # changes some values on the way in.
    tables = {t.name: t for t in read_model(path, {})}
    stored = tables["VALUE_FORMS"].values(4)
    if [struct.pack(">d", r) if r is not None else None for r in stored[:len(reals)]] != \
            [struct.pack(">d", r) if r is not None else None for r in reals]:
        raise Failure(f"{path}: SQLite did not keep the reals of VALUE_FORMS.R_UNTYPED bit for bit")
    rules = tables["TYPE_RULES"]
    for index, (name, declared, _, _, want_type, want_widened) in enumerate(TYPE_CASES):
        got = column_type(declared, rules.values(index))
        if got != (want_type, want_widened):
            raise Failure(f"TYPE_RULES.{name}: the rules here give {got}, the case says "
                          f"{(want_type, want_widened)}: the model or the rules are wrong")


def write_names_model(path):
    columns = [(name, declared, False, None) for name, declared in NAMES_COLUMNS]
    model = sqlite3.connect(path)
    try:
        create_table(model, NAMES_TABLE, columns, NAMES_ROWS)
        model.commit()
    finally:
        model.close()


def write_end_line_model(path):
    model = sqlite3.connect(path)
    try:
        create_table(model, "END_LINE", [("V", "TEXT", False, None)], [(t,) for t in END_LINE_TEXTS])
        model.commit()
    finally:
        model.close()


class Model:
    """A model the checks run on: a label, how its file is made in a
    folder, and the code pages of its tables."""

    def __init__(self, label, make, encodings, convert_status=0):
        self.label, self.make, self.encodings = label, make, encodings
        self.convert_status = convert_status  # 1: a table psql's \copy cannot load


def copy_proj(path):
    shutil.copyfile(PROJ_DB, path)


def models(shell):
    """The sample (made by the README's first line), the generated ones and
    proj.db when it is installed; a line says when it is not."""
    found = [Model("sample", lambda path: shell.line(WRITE_LINE, os.path.dirname(path)), SAMPLE_ENCODINGS),
             Model("value forms", write_forms_model, {}),
             Model("names", write_names_model, {}),
             Model("a line \\. in a text", write_end_line_model, {}, convert_status=1)]
    if os.path.isfile(PROJ_DB):
        found.append(Model("proj.db", copy_proj, {}))
    else:
        print(f"proj.db left out: {PROJ_DB} is not installed (Debian's proj-data)")
    return found


def export_and_convert(shell, model, folder, export_options=()):
    """Makes the model in FOLDER and runs the export and conversion lines
    there; the conversion's standard output."""
    os.makedirs(folder)
    model.make(os.path.join(folder, MODEL_FILE))
    shell.line(export_line(*export_options), folder)
    line = CONVERT_LINE if model.encodings == SAMPLE_ENCODINGS else convert_line(model.encodings)
    return shell.line(line, folder, expect=model.convert_status)
