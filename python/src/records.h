// The small records the reading side hands out: a column (name, type,
// NOT NULL), a file's header (table name, columns) and a table of the
// header catalogue. They are named tuples of ascii_server/reading.py,
// made once per header or catalogue entry.
#ifndef PYTHON_SRC_RECORDS_H
#define PYTHON_SRC_RECORDS_H

#include "python/src/module.h"

#include "include/ascii_reader.h"

// Borrowed from ascii_server.reading, which the module keeps loaded.
struct RecordTypes {
    PyObject *column;         // Column(name, type, not_null)
    PyObject *header;         // Header(table, columns)
    PyObject *catalogueTable; // CatalogueTable(index, name, columns, text)
};

extern RecordTypes recordTypes;

// Looks the classes up and keeps their module in the extension. 0, or -1
// with an exception set.
int addRecordTypes(PyObject *module);

// A Header of the reader's header, its texts decoded with encoding and
// errors (UTF-8 with surrogateescape when encoding is null); a new
// reference, or null with an exception set.
PyObject *headerRecord(const ascii_header *header, const char *encoding, const char *errors);

// The Column tuple of the header's columns, as headerRecord makes them.
PyObject *columnRecords(const ascii_header *header, const char *encoding, const char *errors);

#endif
