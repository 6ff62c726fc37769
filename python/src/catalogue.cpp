// The header catalogue from Python: its 44 tables and their columns, from
// the rendered catalogue ascii-export carries. Each text's columns are
// read by the reader library's own header parser, the one that reads them
// back from a file's header.
#include "python/src/module.h"
#include "python/src/records.h"

#include "include/ascii_reader.h"
#include "tools/ascii_export/catalogue_tables.h"

#include <string>

// The records, made at the first call and kept: a tuple of CatalogueTable.
static PyObject *catalogueRecords;

// Entry i as a CatalogueTable, or null with an exception set.
static PyObject *catalogueRecord(int i)
{
    const CatalogueTable &table = catalogueTables[i];
    // A file's header as a writer puts it: the statement in a comment.
    std::string file = std::string("/*\n") + table.createStatement + "*/\n";
    ascii_reader *reader;
    if (ascii_readerOpenBuffer(file.data(), file.size(), &reader) != ASCII_READER_OK)
        return PyErr_NoMemory();
    const ascii_header *header = ascii_readerHeader(reader);
    PyObject *columns = header ? columnRecords(header, "utf-8", "strict") : nullptr;
    if (!header)
        PyErr_Format(PyExc_RuntimeError, "catalogue entry %d (%s): its text is no CREATE TABLE statement: %s", i,
                     table.name, ascii_readerError(reader)->message);
    ascii_readerClose(reader);
    if (!columns)
        return nullptr;
    PyObject *record = PyObject_CallFunction(recordTypes.catalogueTable, "isOs", i, table.name, columns,
                                             table.createStatement);
    Py_DECREF(columns);
    return record;
}

static PyObject *catalogueFunction(PyObject *, PyObject *)
{
    if (!catalogueRecords) {
        PyObject *records = PyTuple_New(CATALOGUE_SIZE);
        if (!records)
            return nullptr;
        for (int i = 0; i < CATALOGUE_SIZE; i++) {
            PyObject *record = catalogueRecord(i);
            if (!record) {
                Py_DECREF(records);
                return nullptr;
            }
            PyTuple_SET_ITEM(records, i, record);
        }
        catalogueRecords = records;
    }
    return PySequence_List(catalogueRecords);
}

static PyMethodDef catalogueFunctions[] = {
    {"catalogue", catalogueFunction, METH_NOARGS,
     "catalogue()\n--\n\n"
     "The tables of the header catalogue, in catalogue order: a new list of\n"
     "CatalogueTable(index, name, columns, text), where columns is a tuple of\n"
     "Column(name, type, not_null) and text the whole CREATE TABLE statement\n"
     "that a table file of it starts with, in a comment."},
    {nullptr, nullptr, 0, nullptr},
};

int addCatalogue(PyObject *module)
{
    return PyModule_AddFunctions(module, catalogueFunctions);
}
