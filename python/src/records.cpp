// The records of the reading side: named tuples of Python's own, which
// read better there (their reprs, _replace, _asdict), filled in here.
#include "python/src/records.h"

RecordTypes recordTypes;

int addRecordTypes(PyObject *module)
{
    PyObject *reading = PyImport_ImportModule("ascii_server.reading");
    if (!reading)
        return -1;
    recordTypes.column = classOfModule(reading, "Column");
    recordTypes.header = classOfModule(reading, "Header");
    recordTypes.catalogueTable = classOfModule(reading, "CatalogueTable");
    // PyModule_AddObject takes over the reference to reading only when it succeeds, so the one
    // Py_DECREF below serves a class that was not found and a failed add alike. After success the
    // module's _reading attribute keeps alive the classes that recordTypes merely borrows.
    if (!recordTypes.column || !recordTypes.header || !recordTypes.catalogueTable ||
        PyModule_AddObject(module, "_reading", reading) < 0) {
        Py_DECREF(reading);
        return -1;
    }
    return 0;
}

static PyObject *headerText(const char *text, const char *encoding, const char *errors)
{
    size_t length = strlen(text);
    // Without an encoding, errors is ignored. A byte that is not valid UTF-8 becomes a lone
    // surrogate, 0xFF for example U+DCFF, so odd bytes in a header do not make the decoding fail.
    if (!encoding)
        return PyUnicode_DecodeUTF8(text, (Py_ssize_t)length, "surrogateescape");
    return PyUnicode_Decode(text, (Py_ssize_t)length, encoding, errors);
}

PyObject *columnRecords(const ascii_header *header, const char *encoding, const char *errors)
{
    PyObject *columns = PyTuple_New((Py_ssize_t)header->columnCount);
    if (!columns)
        return nullptr;
    for (size_t i = 0; i < header->columnCount; i++) {
        const ascii_column &from = header->columns[i];
        PyObject *name = headerText(from.name, encoding, errors);
        // Each step runs only if the one before it succeeded, so the first failure's exception is
        // still the one set on return.
        PyObject *type = name ? headerText(from.type, encoding, errors) : nullptr;
        PyObject *column = type ? PyObject_CallFunction(recordTypes.column, "OOO", name, type,
                                                        from.notNull ? Py_True : Py_False)
                                : nullptr;
        // The call took references of its own, so these two are dropped whether it succeeded or
        // not.
        Py_XDECREF(name);
        Py_XDECREF(type);
        if (!column) {
            // The slots not yet filled are null, so this frees the columns stored so far and
            // nothing else.
            Py_DECREF(columns);
            return nullptr;
        }
        // The tuple takes over the reference to column.
        PyTuple_SET_ITEM(columns, (Py_ssize_t)i, column);
    }
    return columns;
}

PyObject *headerRecord(const ascii_header *header, const char *encoding, const char *errors)
{
    PyObject *columns = columnRecords(header, encoding, errors);
    if (!columns)
        return nullptr;
    PyObject *table = headerText(header->tableName, encoding, errors);
    PyObject *record = table ? PyObject_CallFunction(recordTypes.header, "OO", table, columns) : nullptr;
    Py_XDECREF(table);
    Py_DECREF(columns);
    return record;
}
