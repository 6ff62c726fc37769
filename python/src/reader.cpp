// Reading table files from Python: read, read_raw and the reader object.
//
// A reader object owns one library reader over a file it opened itself:
// the library pulls the bytes through readInput, which lets other threads
// run while the file is read. Each row becomes one tuple, built here with
// one object made per value and no Python call between them.
#include "python/src/module.h"
#include "python/src/records.h"
#include "python/src/value_cache.h"

#include "format/text_escapes.h"
#include "include/ascii_reader.h"
#include "tools/common/shown.h"

#include <structmember.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>

// How a TEXT value becomes a Python object. The usual encodings have a
// decoder of their own in the C API; the rest go by name.
enum TextForm { TEXT_BYTES, TEXT_UTF8, TEXT_LATIN1, TEXT_ASCII, TEXT_CODEC };

struct ReaderObject {
    PyObject_HEAD
    ascii_reader *reader; // null once the input is used up or closed
    int fd;               // -1 when closed
    int readErrno;        // why the last read of the file failed
    bool raw;             // rows of (bytes, quoted) pairs, not typed values
    bool closed;          // close() was called
    bool busy;            // a thread is in the library, which may have let go of the GIL
    TextForm textForm;
    PyObject *path;        // as given, through os.fspath: str or bytes
    PyObject *shownPath;   // str: the path with outside bytes escaped, for messages
    PyObject *header;      // a Header, or None
    PyObject *encoding;    // str: the codec's name, or null for TEXT_BYTES
    PyObject *errors;      // str: the decoding's error handler
    const char *codecName; // UTF-8 of encoding, held by it
    const char *errorsName;
    size_t firstCount;     // the fields of the header or of the first row; 0 before it
    ascii_reader_position lastRow; // where the last row started, kept past the end
    ValueCache cache;              // the values made lately, by their bytes
};

// What the reader looks up by name, made once: a name made afresh for each
// look-up would stay in the interpreter's attribute cache until pushed out.
static struct {
    PyObject *codecLookup; // codecs.lookup
    PyObject *name;        // "name", of a CodecInfo
    PyObject *row;         // "row", of a ReadError for a row of another length
    PyObject *replacements; // TEXT_REPLACEMENTS, ascii-export's list: the default of both reads
} readerNames;

// The library's read callback: the file's next bytes, read with the GIL
// released (it is taken here and held again when the library returns).
// Only here, once per 256 KiB or so, not around each row's scan: let go
// around every row, reading the bench's table took 5 to 10% longer on one
// thread and twice as long with two threads reading (each handing the GIL
// to the other a row at a time), against the scan's third of the time that
// could run beside other threads.
static ptrdiff_t ASCII_SERVER_CALL readInput(void *context, void *buffer, size_t size)
{
    ReaderObject *self = (ReaderObject *)context;
    if (size > (1u << 30))
        size = 1u << 30;
    ssize_t got;
    Py_BEGIN_ALLOW_THREADS
    do
        got = read(self->fd, buffer, size);
    while (got < 0 && errno == EINTR);
    Py_END_ALLOW_THREADS
    if (got < 0) {
        self->readErrno = errno;
        return -1;
    }
    return got;
}

// Lets go of the library reader and the file; the header stays.
static void releaseInput(ReaderObject *self)
{
    if (self->reader)
        ascii_readerRowPosition(self->reader, &self->lastRow);
    ascii_readerClose(self->reader);
    self->reader = nullptr;
    if (self->fd >= 0)
        close(self->fd);
    self->fd = -1;
    valueCacheClose(&self->cache);
}

// Raises ReadError with "PATH: text", line and offset (null: None), and
// the exception pending now, if any, as its cause.
static void raiseReadError(ReaderObject *self, const std::string &text, PyObject *line, PyObject *offset)
{
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject *message = PyUnicode_FromFormat("%U: %s", self->shownPath, text.c_str());
    PyObject *error = nullptr;
    if (message)
        error = PyObject_CallFunctionObjArgs(packageErrors.readError, message, self->path, line ? line : Py_None,
                                             offset ? offset : Py_None, nullptr);
    Py_XDECREF(message);
    if (!error) {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        return;
    }
    if (type) {
        PyErr_NormalizeException(&type, &value, &traceback);
        if (traceback)
            PyException_SetTraceback(value, traceback);
        Py_INCREF(value);
        PyException_SetContext(error, value);
        PyException_SetCause(error, value); // steals
        Py_DECREF(type);
        Py_XDECREF(traceback);
    }
    PyErr_SetObject((PyObject *)Py_TYPE(error), error);
    Py_DECREF(error);
}

// ReadError at a place of the input.
static void raiseReadErrorAt(ReaderObject *self, const std::string &text, const ascii_reader_position &at)
{
    PyObject *line = PyLong_FromUnsignedLongLong(at.line);
    PyObject *offset = PyLong_FromUnsignedLongLong(at.offset);
    if (line && offset)
        raiseReadError(self, text, line, offset);
    Py_XDECREF(line);
    Py_XDECREF(offset);
}

static std::string placeText(const ascii_reader_position &at)
{
    std::string text = "line " + std::to_string(at.line) + ", offset " + std::to_string(at.offset);
    if (at.row)
        text += ", row " + std::to_string(at.row);
    if (at.field)
        text += ", column " + std::to_string(at.field);
    return text;
}

// ReadError for the library's error on the reader.
static void raiseReaderFailure(ReaderObject *self)
{
    const ascii_reader_error *error = ascii_readerError(self->reader);
    std::string text = placeText(error->at) + ": " + error->message;
    if (error->code == ASCII_READER_ERR_INPUT && self->readErrno)
        text += std::string(" (") + strerror(self->readErrno) + ")";
    raiseReadErrorAt(self, text, error->at);
}

// The name of a row's column i (from 0) for messages, from the header.
static std::string columnText(ReaderObject *self, size_t i)
{
    std::string text = "column " + std::to_string(i + 1);
    if (self->header != Py_None) {
        PyObject *columns = PyTuple_GET_ITEM(self->header, 1); // named tuples: Header, Column
        if ((Py_ssize_t)i < PyTuple_GET_SIZE(columns)) {
            PyObject *name = PyTuple_GET_ITEM(PyTuple_GET_ITEM(columns, i), 0);
            Py_ssize_t size;
            const char *bytes = PyUnicode_AsUTF8AndSize(name, &size);
            if (bytes)
                text += " (" + shown(std::string(bytes, (size_t)size)) + ")";
            else
                PyErr_Clear();
        }
    }
    return text;
}

// A decoding error of column i of the row just read, pending, made into a
// ReadError that names the row's place, the column and the bytes.
static void raiseDecodeFailure(ReaderObject *self, size_t i)
{
    if (!PyErr_ExceptionMatches(PyExc_UnicodeDecodeError))
        return; // no memory, or the like: as it is
    std::string why = "the text is not valid " + std::string(self->codecName);
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    Py_ssize_t start, end;
    PyObject *object = PyUnicodeDecodeError_GetObject(value);
    if (object && PyUnicodeDecodeError_GetStart(value, &start) == 0 && PyUnicodeDecodeError_GetEnd(value, &end) == 0 &&
        PyBytes_Check(object)) {
        std::string bytes(PyBytes_AS_STRING(object) + start, (size_t)(end - start));
        std::string hex;
        for (unsigned char c : bytes) {
            static const char digits[] = "0123456789ABCDEF";
            hex += "\\x";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        why += ": " + hex + " at byte " + std::to_string(start) + " of the value";
    }
    Py_XDECREF(object);
    PyErr_Clear(); // from a failed look-up of the details above
    PyErr_Restore(type, value, traceback);
    ascii_reader_position at;
    ascii_readerRowPosition(self->reader, &at);
    raiseReadErrorAt(self, "line " + std::to_string(at.line) + ", offset " + std::to_string(at.offset) + ", row " +
                               std::to_string(at.row) + ", " + columnText(self, i) + ": " + why,
                     at);
}

static PyObject *textValue(ReaderObject *self, const char *bytes, size_t length)
{
    switch (self->textForm) {
    case TEXT_BYTES:
        return PyBytes_FromStringAndSize(bytes, (Py_ssize_t)length);
    case TEXT_UTF8:
        return PyUnicode_DecodeUTF8(bytes, (Py_ssize_t)length, self->errorsName);
    case TEXT_LATIN1:
        return PyUnicode_DecodeLatin1(bytes, (Py_ssize_t)length, self->errorsName);
    case TEXT_ASCII:
        return PyUnicode_DecodeASCII(bytes, (Py_ssize_t)length, self->errorsName);
    case TEXT_CODEC:
        break;
    }
    return PyUnicode_Decode(bytes, (Py_ssize_t)length, self->codecName, self->errorsName);
}

// A field's value by its form. The library's value functions tell the
// forms: each succeeds exactly where ascii_readerFieldForm gives its form,
// and calling them first spares parsing a number twice. Only the first
// byte is looked at here, to skip the calls that cannot succeed.
static PyObject *typedValue(ReaderObject *self, const ascii_field *field)
{
    size_t length = field->length;
    if (!field->quoted) {
        if (length == 0)
            Py_RETURN_NONE;
        char first = field->bytes[0];
        if ((first >= '0' && first <= '9') || first == '-' || first == 'I') {
            int64_t number;
            if (first != 'I' && ascii_readerFieldInteger(field, &number) == ASCII_READER_OK)
                return PyLong_FromLongLong(number);
            double real;
            if (ascii_readerFieldReal(field, &real) == ASCII_READER_OK)
                return PyFloat_FromDouble(real);
        } else if (first == 'X' && length >= 3 && length % 2 == 1) {
            size_t size = (length - 3) / 2;
            PyObject *blob = PyBytes_FromStringAndSize(nullptr, (Py_ssize_t)size);
            if (!blob)
                return nullptr;
            if (ascii_readerFieldBlob(field, PyBytes_AS_STRING(blob), size, &size) == ASCII_READER_OK)
                return blob;
            Py_DECREF(blob);
        }
    }
    return textValue(self, field->bytes, length);
}

static PyObject *rawValue(const ascii_field *field)
{
    PyObject *pair = PyTuple_New(2);
    if (!pair)
        return nullptr;
    PyObject *bytes = PyBytes_FromStringAndSize(field->bytes, (Py_ssize_t)field->length);
    if (!bytes) {
        Py_DECREF(pair);
        return nullptr;
    }
    PyObject *quoted = field->quoted ? Py_True : Py_False;
    Py_INCREF(quoted);
    PyTuple_SET_ITEM(pair, 0, bytes);
    PyTuple_SET_ITEM(pair, 1, quoted);
    PyObject_GC_UnTrack(pair); // as a row, below
    return pair;
}

static PyObject *fieldValue(ReaderObject *self, const ascii_field *field)
{
    return self->raw ? rawValue(field) : typedValue(self, field);
}

static PyObject *rowTuple(ReaderObject *self, const ascii_field *fields, size_t count)
{
    PyObject *row = PyTuple_New((Py_ssize_t)count);
    if (!row)
        return nullptr;
    for (size_t i = 0; i < count; i++) {
        const ascii_field *field = &fields[i];
        size_t length = field->length;
        PyObject *value;
        // Texts only: ascii-export quotes every text, and its numbers
        // repeat too seldom to pay for the look-up.
        if (field->quoted && length - 1 < VALUE_CACHE_LONGEST && valueCacheTry(&self->cache, i)) {
            uint64_t hash = valueCacheHash(field->bytes, length);
            ValueCacheSlot *slot = valueCacheSlot(&self->cache, hash);
            value = valueCacheFind(slot, hash, field->bytes, length);
            valueCacheCount(&self->cache, i, value != nullptr);
            if (!value) {
                value = fieldValue(self, field);
                if (value)
                    valueCacheKeep(slot, hash, field->bytes, length, value);
            }
        } else {
            value = fieldValue(self, field);
        }
        if (!value) {
            Py_DECREF(row);
            raiseDecodeFailure(self, i);
            return nullptr;
        }
        PyTuple_SET_ITEM(row, (Py_ssize_t)i, value);
    }
    // Its values are ints, floats, str, bytes, None or pairs of bytes and a
    // bool: no cycle can pass through the row, so the collector need not
    // look at it (it would find that out and untrack it itself, later).
    PyObject_GC_UnTrack(row);
    return row;
}

// A row of another field count: ReadError at the row's start, the row
// itself as the error's row attribute. Reading may go on after it.
static void raiseFieldCount(ReaderObject *self, const ascii_field *fields, size_t count)
{
    PyObject *row = rowTuple(self, fields, count);
    if (!row)
        return;
    ascii_reader_position at;
    ascii_readerRowPosition(self->reader, &at);
    std::string text = "line " + std::to_string(at.line) + ", offset " + std::to_string(at.offset) + ", row " +
                       std::to_string(at.row) + ": the row has " + std::to_string(count) +
                       (count == 1 ? " value" : " values") + "; " +
                       (self->header != Py_None ? "the header names " : "the first row has ") +
                       std::to_string(self->firstCount);
    raiseReadErrorAt(self, text, at);
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value && PyObject_SetAttr(value, readerNames.row, row) < 0)
        PyErr_Clear();
    Py_DECREF(row);
    PyErr_Restore(type, value, traceback);
}

// The library reads the file with the GIL let go (readInput), so another
// thread may come in meanwhile: it must neither read nor close the
// reader, which is one thread's at a time.
static bool refuseBusy(ReaderObject *self)
{
    if (!self->busy)
        return false;
    PyErr_SetString(PyExc_RuntimeError, "the reader is being read by another thread");
    return true;
}

static PyObject *readerNext(ReaderObject *self)
{
    if (self->closed) {
        PyErr_SetString(PyExc_ValueError, "the reader is closed");
        return nullptr;
    }
    if (!self->reader)
        return nullptr; // the end was reached: StopIteration
    if (refuseBusy(self))
        return nullptr;
    const ascii_field *fields;
    size_t count;
    self->busy = true;
    int result = ascii_readerNextRow(self->reader, &fields, &count);
    self->busy = false;
    if (result == ASCII_READER_ROW) {
        if (!self->firstCount)
            self->firstCount = count;
        return rowTuple(self, fields, count);
    }
    if (result == ASCII_READER_END) {
        releaseInput(self);
        return nullptr;
    }
    if (result == ASCII_READER_ERR_FIELD_COUNT)
        raiseFieldCount(self, fields, count);
    else
        raiseReaderFailure(self);
    return nullptr;
}

static PyObject *readerIter(ReaderObject *self)
{
    if (self->closed) {
        PyErr_SetString(PyExc_ValueError, "the reader is closed");
        return nullptr;
    }
    Py_INCREF(self);
    return (PyObject *)self;
}

static void readerDealloc(ReaderObject *self)
{
    releaseInput(self);
    Py_XDECREF(self->path);
    Py_XDECREF(self->shownPath);
    Py_XDECREF(self->header);
    Py_XDECREF(self->encoding);
    Py_XDECREF(self->errors);
    Py_TYPE(self)->tp_free((PyObject *)self);
}

static PyObject *readerClose(ReaderObject *self, PyObject *)
{
    if (refuseBusy(self))
        return nullptr;
    releaseInput(self);
    self->closed = true;
    Py_RETURN_NONE;
}

static PyObject *readerEnter(ReaderObject *self, PyObject *)
{
    if (self->closed) {
        PyErr_SetString(PyExc_ValueError, "the reader is closed");
        return nullptr;
    }
    Py_INCREF(self);
    return (PyObject *)self;
}

static PyObject *readerExit(ReaderObject *self, PyObject *)
{
    if (refuseBusy(self))
        return nullptr;
    releaseInput(self);
    self->closed = true;
    Py_RETURN_FALSE;
}

// Where the row last read starts: its line, byte offset and row number;
// 0s before the first. After the end or close(), those of the last row
// read.
static PyObject *rowPlace(ReaderObject *self, int which)
{
    ascii_reader_position at = self->lastRow;
    if (self->reader)
        ascii_readerRowPosition(self->reader, &at);
    return PyLong_FromUnsignedLongLong(which == 0 ? at.line : which == 1 ? at.offset : at.row);
}

static PyObject *readerLine(ReaderObject *self, void *)
{
    return rowPlace(self, 0);
}

static PyObject *readerOffset(ReaderObject *self, void *)
{
    return rowPlace(self, 1);
}

static PyObject *readerRow(ReaderObject *self, void *)
{
    return rowPlace(self, 2);
}

static PyObject *readerClosed(ReaderObject *self, void *)
{
    return PyBool_FromLong(self->closed);
}

static PyObject *readerRepr(ReaderObject *self)
{
    const char *state = self->closed ? "closed" : self->reader ? "open" : "at its end";
    return PyUnicode_FromFormat("<ascii_server.Reader %R, %s%s>", self->path, state, self->raw ? ", raw" : "");
}

static PyMethodDef readerMethods[] = {
    {"close", (PyCFunction)readerClose, METH_NOARGS,
     "close()\n--\n\nCloses the file. Reading after it raises ValueError; closing again does nothing."},
    {"__enter__", (PyCFunction)readerEnter, METH_NOARGS, "The reader itself."},
    {"__exit__", (PyCFunction)readerExit, METH_VARARGS, "Closes the reader."},
    {nullptr, nullptr, 0, nullptr},
};

static PyMemberDef readerMembers[] = {
    {"header", T_OBJECT, offsetof(ReaderObject, header), READONLY,
     "The file's header, a Header(table, columns), or None when the file has none."},
    {"path", T_OBJECT, offsetof(ReaderObject, path), READONLY, "The file's path, as given."},
    {nullptr, 0, 0, 0, nullptr},
};

static PyGetSetDef readerGetSet[] = {
    {"line", (getter)readerLine, nullptr, "The line (from 1) the row last read starts on.", nullptr},
    {"offset", (getter)readerOffset, nullptr, "The byte offset in the file where the row last read starts.",
     nullptr},
    {"row", (getter)readerRow, nullptr, "The number of the row last read (from 1; the header is no row).",
     nullptr},
    {"closed", (getter)readerClosed, nullptr, "True once close() was called.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

static PyTypeObject readerType = {
    PyVarObject_HEAD_INIT(nullptr, 0) "ascii_server.Reader", // tp_name
    sizeof(ReaderObject),                                    // tp_basicsize
    0,                                                       // tp_itemsize
    (destructor)readerDealloc,                               // tp_dealloc
    0,                                                       // tp_vectorcall_offset
    nullptr,                                                 // tp_getattr
    nullptr,                                                 // tp_setattr
    nullptr,                                                 // tp_as_async
    (reprfunc)readerRepr,                                    // tp_repr
    nullptr,                                                 // tp_as_number
    nullptr,                                                 // tp_as_sequence
    nullptr,                                                 // tp_as_mapping
    nullptr,                                                 // tp_hash
    nullptr,                                                 // tp_call
    nullptr,                                                 // tp_str
    nullptr,                                                 // tp_getattro
    nullptr,                                                 // tp_setattro
    nullptr,                                                 // tp_as_buffer
    Py_TPFLAGS_DEFAULT,                                      // tp_flags
    "A table file open for reading, made by read() or read_raw().\n\n"
    "Iterating it gives the rows, one tuple each; it is its own iterator and a\n"
    "context manager that closes it. At the end of the file the file is closed\n"
    "at once; header stays.", // tp_doc
    nullptr,                  // tp_traverse
    nullptr,                  // tp_clear
    nullptr,                  // tp_richcompare
    0,                        // tp_weaklistoffset
    (getiterfunc)readerIter,  // tp_iter
    (iternextfunc)readerNext, // tp_iternext
    readerMethods,            // tp_methods
    readerMembers,            // tp_members
    readerGetSet,             // tp_getset
    nullptr,                  // tp_base
    nullptr,                  // tp_dict
    nullptr,                  // tp_descr_get
    nullptr,                  // tp_descr_set
    0,                        // tp_dictoffset
    nullptr,                  // tp_init
    nullptr,                  // tp_alloc
    nullptr,                  // tp_new: made by read() and read_raw() only
    nullptr,                  // tp_free
    nullptr,                  // tp_is_gc
    nullptr,                  // tp_bases
    nullptr,                  // tp_mro
    nullptr,                  // tp_cache
    nullptr,                  // tp_subclasses
    nullptr,                  // tp_weaklist
    nullptr,                  // tp_del
    0,                        // tp_version_tag
    nullptr,                  // tp_finalize
    nullptr,                  // tp_vectorcall
};

// The replacement list's two texts, as NUL-terminated bytes: str (each
// character one byte, Latin-1) or bytes. False with an exception set.
static bool listBytes(PyObject *from, std::string *bytes)
{
    if (PyUnicode_Check(from)) {
        PyObject *encoded = PyUnicode_AsLatin1String(from);
        if (!encoded) {
            PyErr_Clear();
            PyErr_SetString(PyExc_ValueError, "replacements: the characters of a str must be below U+0100");
            return false;
        }
        bytes->assign(PyBytes_AS_STRING(encoded), (size_t)PyBytes_GET_SIZE(encoded));
        Py_DECREF(encoded);
    } else if (PyBytes_Check(from)) {
        bytes->assign(PyBytes_AS_STRING(from), (size_t)PyBytes_GET_SIZE(from));
    } else {
        PyErr_Format(PyExc_TypeError, "replacements: str or bytes expected, not %.100s", Py_TYPE(from)->tp_name);
        return false;
    }
    if (bytes->find('\0') != std::string::npos) {
        PyErr_SetString(PyExc_ValueError, "replacements: a NUL cannot be listed");
        return false;
    }
    return true;
}

// The reader's settings from read()'s and read_raw()'s keywords.
struct ReadOptions {
    PyObject *replacements; // (from, to), or None
    const char *escapes;    // "all", "quoted" or "none"
    int header;             // look for a header
    int anyFieldCount;
    PyObject *rowLimit; // int, or None
    PyObject *fieldLimit; // int, None, or null: the library's default
};

static bool applyOptions(ReaderObject *self, const ReadOptions &options)
{
    unsigned flags = 0;
    if (strcmp(options.escapes, "quoted") == 0) {
        flags |= ASCII_READER_UNQUOTED_LITERAL;
    } else if (strcmp(options.escapes, "none") == 0) {
        flags |= ASCII_READER_NO_ESCAPES;
    } else if (strcmp(options.escapes, "all") != 0) {
        PyErr_Format(PyExc_ValueError, "escapes: 'all', 'quoted' or 'none', not '%s'", options.escapes);
        return false;
    }
    if (!options.header)
        flags |= ASCII_READER_NO_HEADER;
    if (options.anyFieldCount)
        flags |= ASCII_READER_ANY_FIELD_COUNT;
    ascii_readerSetFlags(self->reader, flags);

    if (options.replacements != Py_None) {
        std::string from, to;
        if (!PyTuple_Check(options.replacements) || PyTuple_GET_SIZE(options.replacements) != 2) {
            PyErr_SetString(PyExc_TypeError, "replacements: a pair (from_chars, to_chars) or None");
            return false;
        }
        if (!listBytes(PyTuple_GET_ITEM(options.replacements, 0), &from) ||
            !listBytes(PyTuple_GET_ITEM(options.replacements, 1), &to))
            return false;
        if (ascii_readerSetReplacements(self->reader, from.c_str(), to.c_str()) != ASCII_READER_OK) {
            PyErr_SetString(PyExc_ValueError, "replacements: to_chars is shorter than from_chars");
            return false;
        }
    }
    if (options.rowLimit != Py_None) {
        size_t limit = PyLong_AsSize_t(options.rowLimit);
        if (limit == (size_t)-1 && PyErr_Occurred())
            return false;
        ascii_readerSetRowLimit(self->reader, limit);
    }
    if (options.fieldLimit && options.fieldLimit != Py_None) {
        size_t limit = PyLong_AsSize_t(options.fieldLimit);
        if (limit == (size_t)-1 && PyErr_Occurred())
            return false;
        if (limit == 0) {
            PyErr_SetString(PyExc_ValueError, "field_limit: at least 1, or None for no limit");
            return false;
        }
        ascii_readerSetFieldLimit(self->reader, limit);
    } else if (options.fieldLimit == Py_None) {
        ascii_readerSetFieldLimit(self->reader, 0);
    }
    return true;
}

// Sets the reader's text form from encoding (None: bytes) and errors,
// with the codec's own name, which tells the usual ones apart.
static bool applyEncoding(ReaderObject *self, PyObject *encoding, const char *errors)
{
    self->errors = PyUnicode_FromString(errors);
    if (!self->errors)
        return false;
    self->errorsName = PyUnicode_AsUTF8(self->errors);
    PyObject *handler = PyCodec_LookupError(errors);
    if (!handler)
        return false;
    Py_DECREF(handler);
    if (encoding == Py_None) {
        self->textForm = TEXT_BYTES;
        self->codecName = "bytes";
        return true;
    }
    if (!PyUnicode_Check(encoding)) {
        PyErr_Format(PyExc_TypeError, "encoding: str or None expected, not %.100s", Py_TYPE(encoding)->tp_name);
        return false;
    }
    PyObject *info = PyObject_CallOneArg(readerNames.codecLookup, encoding);
    if (!info)
        return false;
    self->encoding = PyObject_GetAttr(info, readerNames.name);
    Py_DECREF(info);
    if (!self->encoding)
        return false;
    if (!PyUnicode_Check(self->encoding)) {
        PyErr_SetString(PyExc_TypeError, "encoding: the codec's name is no str");
        return false;
    }
    self->codecName = PyUnicode_AsUTF8(self->encoding);
    if (!self->codecName)
        return false;
    if (strcmp(self->codecName, "utf-8") == 0)
        self->textForm = TEXT_UTF8;
    else if (strcmp(self->codecName, "iso8859-1") == 0)
        self->textForm = TEXT_LATIN1;
    else if (strcmp(self->codecName, "ascii") == 0)
        self->textForm = TEXT_ASCII;
    else
        self->textForm = TEXT_CODEC;
    return true;
}

// Opens the file and the library reader over it, sets the options and
// reads the header: the new reader, or null with an exception set.
static PyObject *openReader(PyObject *pathArgument, bool raw, PyObject *encoding, const char *errors,
                            const ReadOptions &options)
{
    ReaderObject *self = PyObject_New(ReaderObject, &readerType);
    if (!self)
        return nullptr;
    self->reader = nullptr;
    self->fd = -1;
    self->readErrno = 0;
    self->raw = raw;
    self->closed = false;
    self->busy = false;
    self->textForm = TEXT_UTF8;
    self->path = nullptr;
    self->shownPath = nullptr;
    self->header = nullptr;
    self->encoding = nullptr;
    self->errors = nullptr;
    self->codecName = "utf-8";
    self->errorsName = "strict";
    self->firstCount = 0;
    self->lastRow = ascii_reader_position{0, 0, 0, 0};
    valueCacheOpen(&self->cache); // without memory for it, no cache

    PyObject *pathBytes = nullptr;
    self->path = PyOS_FSPath(pathArgument);
    if (!self->path || !PyUnicode_FSConverter(self->path, &pathBytes)) {
        Py_DECREF(self);
        return nullptr;
    }
    const char *path = PyBytes_AS_STRING(pathBytes);
    std::string shownText = shown(std::string(path, (size_t)PyBytes_GET_SIZE(pathBytes)));
    self->shownPath = PyUnicode_DecodeUTF8(shownText.data(), (Py_ssize_t)shownText.size(), "replace");
    if (!self->shownPath || !applyEncoding(self, encoding, errors)) {
        Py_DECREF(pathBytes);
        Py_DECREF(self);
        return nullptr;
    }

    int fd;
    Py_BEGIN_ALLOW_THREADS
    fd = open(path, O_RDONLY | O_CLOEXEC);
    Py_END_ALLOW_THREADS
    if (fd < 0) {
        int why = errno;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, self->path);
        raiseReadError(self, std::string("cannot be opened: ") + strerror(why), nullptr, nullptr);
        Py_DECREF(pathBytes);
        Py_DECREF(self);
        return nullptr;
    }
    Py_DECREF(pathBytes);
    self->fd = fd;
    if (ascii_readerOpenStream(readInput, self, &self->reader) != ASCII_READER_OK) {
        Py_DECREF(self);
        return PyErr_NoMemory();
    }
    if (!applyOptions(self, options)) {
        Py_DECREF(self);
        return nullptr;
    }

    const ascii_header *header = options.header ? ascii_readerHeader(self->reader) : nullptr;
    if (header) {
        self->header = headerRecord(header, self->textForm == TEXT_BYTES ? nullptr : self->codecName,
                                    self->errorsName);
        if (!self->header) {
            Py_DECREF(self);
            return nullptr;
        }
        self->firstCount = header->columnCount;
    } else {
        self->header = Py_None;
        Py_INCREF(Py_None);
        if (ascii_readerError(self->reader)->code != ASCII_READER_OK) {
            raiseReaderFailure(self);
            Py_DECREF(self);
            return nullptr;
        }
    }
    return (PyObject *)self;
}

static PyObject *readFunction(PyObject *, PyObject *args, PyObject *keywords)
{
    static const char *names[] = {"path",   "encoding", "errors",         "replacements", "escapes",
                                  "header", "any_field_count", "row_limit", "field_limit", nullptr};
    PyObject *path;
    PyObject *encoding = nullptr;
    const char *errors = "strict";
    ReadOptions options = {nullptr, "all", 1, 0, Py_None, nullptr};
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "O|Os$OsppOO:read", (char **)names, &path, &encoding, &errors,
                                     &options.replacements, &options.escapes, &options.header,
                                     &options.anyFieldCount, &options.rowLimit, &options.fieldLimit))
        return nullptr;
    PyObject *utf8 = nullptr;
    if (!encoding) {
        utf8 = PyUnicode_FromString("utf-8");
        if (!utf8)
            return nullptr;
        encoding = utf8;
    }
    if (!options.replacements)
        options.replacements = readerNames.replacements;
    PyObject *reader = openReader(path, false, encoding, errors, options);
    Py_XDECREF(utf8);
    return reader;
}

static PyObject *readRawFunction(PyObject *, PyObject *args, PyObject *keywords)
{
    static const char *names[] = {"path",      "replacements", "escapes", "header", "any_field_count",
                                  "row_limit", "field_limit",  nullptr};
    PyObject *path;
    ReadOptions options = {nullptr, "all", 1, 0, Py_None, nullptr};
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "O|$OsppOO:read_raw", (char **)names, &path,
                                     &options.replacements, &options.escapes, &options.header,
                                     &options.anyFieldCount, &options.rowLimit, &options.fieldLimit))
        return nullptr;
    if (!options.replacements)
        options.replacements = readerNames.replacements;
    return openReader(path, true, Py_None, "strict", options);
}

#define READ_OPTIONS_DOC                                                                                         \
    "replacements: the writer's replacement list to undo, a pair (from_chars,\n"                               \
    "  to_chars) of bytes, or of str whose characters are bytes (below U+0100),\n"                           \
    "  matched by position; the default is TEXT_REPLACEMENTS, ascii-export's\n"                              \
    "  list: \\t reads as TAB, \\r as CR. None: no list.\n"                                                  \
    "escapes: 'all' (a backslash and the byte after it stand for that byte),\n"                               \
    "  'quoted' (only in quoted fields) or 'none' (files of the plain text\n"                                 \
    "  columns, which write backslashes as they are).\n"                                                      \
    "header: False reads a leading comment as rows, not as a header.\n"                                       \
    "any_field_count: True lets rows have any number of fields; otherwise a\n"                                \
    "  row with another count than the header's or the first row's raises\n"                                  \
    "  ReadError (its row attribute holds the row) and reading may go on.\n"                                  \
    "row_limit: the bytes one row may take in the file (None: no cap).\n"                                      \
    "field_limit: the fields one row (and the header's columns) may have;\n"                                  \
    "  32767 by default, None: no cap. The field past it raises ReadError\n"                                  \
    "  at once, naming its row and column.\n\n"                                                                \
    "Every error is a ReadError naming the file, its line and byte offset\n"                                  \
    "(path, line and offset are set; None for a file that cannot be opened).\n"                              \
    "Other threads run while the file itself is read.\n"

static PyMethodDef readerFunctions[] = {
    {"read", (PyCFunction)(void (*)(void))readFunction, METH_VARARGS | METH_KEYWORDS,
     "read(path, encoding='utf-8', errors='strict', *, replacements=('\\t\\r', 'tr'), escapes='all', "
     "header=True, any_field_count=False, row_limit=None, field_limit=32767)\n--\n\n"
     "Opens a table file and returns a Reader over its rows.\n\n"
     "Each row is a tuple of values typed by their form, as ascii-export writes\n"
     "them: int (unquoted digits), float (unquoted, with a point or an exponent,\n"
     "or [-]Infinity), bytes (X'..', a BLOB), None (empty and unquoted, NULL)\n"
     "and str for a text (quoted, or unquoted in no other form), decoded with\n"
     "encoding and errors. encoding=None gives texts as bytes. A text that does\n"
     "not decode raises ReadError naming its row and column (the\n"
     "UnicodeDecodeError its cause); reading may go on with the next row.\n\n"
     "The header, the CREATE TABLE comment the file may start with, is read at\n"
     "once: Reader.header.\n\n" READ_OPTIONS_DOC},
    {"read_raw", (PyCFunction)(void (*)(void))readRawFunction, METH_VARARGS | METH_KEYWORDS,
     "read_raw(path, *, replacements=('\\t\\r', 'tr'), escapes='all', header=True, any_field_count=False, "
     "row_limit=None, field_limit=32767)\n--\n\n"
     "Opens a table file and returns a Reader whose rows are tuples of\n"
     "(bytes, quoted) pairs: each field's bytes with the escapes undone, and\n"
     "whether it stood in double quotes. No value is typed or decoded.\n\n" READ_OPTIONS_DOC},
    {nullptr, nullptr, 0, nullptr},
};

int addReaderTypes(PyObject *module)
{
    if (addRecordTypes(module) < 0)
        return -1;
    PyObject *codecs = PyImport_ImportModule("codecs");
    if (!codecs)
        return -1;
    readerNames.codecLookup = PyObject_GetAttrString(codecs, "lookup");
    Py_DECREF(codecs);
    readerNames.name = PyUnicode_InternFromString("name");
    readerNames.row = PyUnicode_InternFromString("row");
    readerNames.replacements = Py_BuildValue("(yy)", TEXT_REPLACE_FROM, TEXT_REPLACE_TO);
    if (!readerNames.codecLookup || !readerNames.name || !readerNames.row || !readerNames.replacements)
        return -1;
    Py_INCREF(readerNames.replacements); // one reference for the module, one for the reads
    if (PyModule_AddObject(module, "TEXT_REPLACEMENTS", readerNames.replacements) < 0) {
        Py_DECREF(readerNames.replacements);
        return -1;
    }
    if (PyType_Ready(&readerType) < 0)
        return -1;
    Py_INCREF(&readerType);
    if (PyModule_AddObject(module, "Reader", (PyObject *)&readerType) < 0) {
        Py_DECREF(&readerType);
        return -1;
    }
    return PyModule_AddFunctions(module, readerFunctions);
}
