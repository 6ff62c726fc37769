// The records of the reading side, as struct sequences: tuples whose
// items have names, made once per header or catalogue entry, never per
// row.
#include "python/src/records.h"

RecordTypes recordTypes;

static PyStructSequence_Field columnFields[] = {
    {"name", "the column's name, without quotes"},
    {"type", "the column's type as written, such as 'INTEGER' or 'VARCHAR(254)'"},
    {"not_null", "True when the column is declared NOT NULL"},
    {nullptr, nullptr},
};

static PyStructSequence_Desc columnDesc = {
    "ascii_server.Column",
    "Column(name, type, not_null): one column of a CREATE TABLE text.",
    columnFields,
    3,
};

static PyStructSequence_Field headerFields[] = {
    {"table", "the table's name"},
    {"columns", "the columns in order, a tuple of Column"},
    {nullptr, nullptr},
};

static PyStructSequence_Desc headerDesc = {
    "ascii_server.Header",
    "Header(table, columns): the CREATE TABLE comment a table file starts with.",
    headerFields,
    2,
};

static PyStructSequence_Field catalogueFields[] = {
    {"index", "the table's place in the catalogue, from 0"},
    {"name", "the table's name"},
    {"columns", "the columns in order, a tuple of Column"},
    {"text", "the whole CREATE TABLE statement, with LF line ends"},
    {nullptr, nullptr},
};

static PyStructSequence_Desc catalogueDesc = {
    "ascii_server.CatalogueTable",
    "CatalogueTable(index, name, columns, text): one table of the header catalogue.",
    catalogueFields,
    4,
};

// Adds a new type of desc to the module under its short name.
static PyTypeObject *addType(PyObject *module, PyStructSequence_Desc *desc, const char *name)
{
    PyTypeObject *type = PyStructSequence_NewType(desc);
    if (!type)
        return nullptr;
    Py_INCREF(type); // one for the module, one for recordTypes
    if (PyModule_AddObject(module, name, (PyObject *)type) < 0) {
        Py_DECREF(type);
        Py_DECREF(type);
        return nullptr;
    }
    return type;
}

int addRecordTypes(PyObject *module)
{
    recordTypes.column = addType(module, &columnDesc, "Column");
    if (!recordTypes.column)
        return -1;
    recordTypes.header = addType(module, &headerDesc, "Header");
    if (!recordTypes.header)
        return -1;
    recordTypes.catalogueTable = addType(module, &catalogueDesc, "CatalogueTable");
    if (!recordTypes.catalogueTable)
        return -1;
    return 0;
}

static PyObject *headerText(const char *text, const char *encoding, const char *errors)
{
    size_t length = strlen(text);
    if (!encoding)
        return PyUnicode_DecodeUTF8(text, (Py_ssize_t)length, "surrogateescape");
    return PyUnicode_Decode(text, (Py_ssize_t)length, encoding, errors);
}

// Sets item i of a new record to value, which it steals; false when value
// is null.
static bool setItem(PyObject *record, Py_ssize_t i, PyObject *value)
{
    if (!value)
        return false;
    PyStructSequence_SetItem(record, i, value);
    return true;
}

PyObject *headerRecord(const ascii_header *header, const char *encoding, const char *errors)
{
    PyObject *columns = PyTuple_New((Py_ssize_t)header->columnCount);
    if (!columns)
        return nullptr;
    for (size_t i = 0; i < header->columnCount; i++) {
        const ascii_column &from = header->columns[i];
        PyObject *column = PyStructSequence_New(recordTypes.column);
        if (!column) {
            Py_DECREF(columns);
            return nullptr;
        }
        PyTuple_SET_ITEM(columns, (Py_ssize_t)i, column);
        bool made = setItem(column, 0, headerText(from.name, encoding, errors)) &&
                    setItem(column, 1, headerText(from.type, encoding, errors)) &&
                    setItem(column, 2, PyBool_FromLong(from.notNull));
        if (!made) {
            Py_DECREF(columns);
            return nullptr;
        }
    }
    PyObject *record = PyStructSequence_New(recordTypes.header);
    if (!record) {
        Py_DECREF(columns);
        return nullptr;
    }
    PyStructSequence_SetItem(record, 1, columns);
    if (!setItem(record, 0, headerText(header->tableName, encoding, errors))) {
        Py_DECREF(record);
        return nullptr;
    }
    return record;
}
