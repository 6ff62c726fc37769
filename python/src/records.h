// The small records the reading side hands out: a column (name, type,
// NOT NULL), a file's header (table name, columns) and a table of the
// header catalogue. They are named tuples made in C (struct sequences).
#ifndef PYTHON_SRC_RECORDS_H
#define PYTHON_SRC_RECORDS_H

#include "python/src/module.h"

#include "include/ascii_reader.h"

struct RecordTypes {
    PyTypeObject *column;         // Column(name, type, not_null)
    PyTypeObject *header;         // Header(table, columns)
    PyTypeObject *catalogueTable; // CatalogueTable(index, name, columns, text)
};

extern RecordTypes recordTypes;

// Makes the three types and adds them to the module. 0, or -1 with an
// exception set.
int addRecordTypes(PyObject *module);

// A Header of the reader's header, its texts decoded with encoding and
// errors (UTF-8 when encoding is null); a new reference, or null with an
// exception set.
PyObject *headerRecord(const ascii_header *header, const char *encoding, const char *errors);

#endif
