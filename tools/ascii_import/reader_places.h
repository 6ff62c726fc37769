// Where in a table file the reader is, as messages say it.
#ifndef TOOLS_ASCII_IMPORT_READER_PLACES_H
#define TOOLS_ASCII_IMPORT_READER_PLACES_H

#include "ascii_reader.h"

#include <string>

// "line 7, offset 123, row 5, field 2: REASON": the reader's error.
std::string readerFailure(const ascii_reader *reader);

// "row 5 (line 7, offset 123)": where the row last read starts.
std::string rowPlace(const ascii_reader *reader);

#endif
