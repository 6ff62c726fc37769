// Where in a table file the reader is, as messages say it.
#ifndef TOOLS_ASCII_IMPORT_READER_PLACES_H
#define TOOLS_ASCII_IMPORT_READER_PLACES_H

#include "ascii_reader.h"

#include <string>

// "line 7, offset 123, row 5, field 2: REASON": the reader's error.
std::string readerFailure(const ascii_reader *reader);

// "row 5 (line 7, offset 123)": where the row last read starts.
std::string rowPlace(const ascii_reader *reader);

// "1 value", "5 values".
std::string valuesText(size_t count);

// Whether the rows ended as a file's rows should, at its end: rc is the
// reader's last result, count the fields it gave, header the file's (or
// null) and firstCount the first row's fields. False, with the reason, for
// a row of another length or an error.
bool rowsEnded(const ascii_reader *reader, const ascii_header *header, int rc, size_t count, size_t firstCount,
               std::string *why);

#endif
