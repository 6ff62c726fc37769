// Standard CSV, as every CSV tool reads it: fields separated by commas,
// a field in double quotes (its quotes doubled) where it must be, rows
// ending in CR LF, and no escapes of any other kind. The bytes go through
// a buffer of their own to a file descriptor.
#ifndef TOOLS_ASCII_IMPORT_CSV_OUT_H
#define TOOLS_ASCII_IMPORT_CSV_OUT_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

struct CsvOut {
    int fd = -1;
    std::vector<char> buffer;
    size_t used = 0;
    bool firstField = true; // of the row being written
    int error = 0;          // errno of the first write that failed; later writes are dropped
    int64_t bytes = 0;      // written to fd so far
};

void csvStart(CsvOut *out, int fd);

// A text: bare, or in quotes when it is empty (an empty bare field is
// NULL), holds a comma, a quote, a CR or an LF, or is "\." (which
// PostgreSQL's COPY takes, bare on a line of its own, for the end of the
// data). True when the text holds a line that is "\." alone (after an LF,
// before an LF or CR LF): right in CSV, but psql's \copy (15's)
// reads its file line by line and stops there, inside quotes too.
bool csvText(CsvOut *out, const char *bytes, size_t length);

// A field as it is (a number; NULL as no bytes at all).
void csvBare(CsvOut *out, const char *bytes, size_t length);

// A BLOB from its upper-case hex digits: "\x" and the digits in lower
// case, the form PostgreSQL's bytea reads.
void csvBlob(CsvOut *out, const char *hexDigits, size_t length);

void csvEndRow(CsvOut *out);

// Writes what the buffer holds; false (errno set) when a write failed.
bool csvFlush(CsvOut *out);

#endif
