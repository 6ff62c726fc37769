// A file with neither a schema.sql block nor a header says nothing of what
// its first row is. A standard CSV file's first line names the columns;
// loaded here it would become a row of texts. These tell such a file by
// its first two rows, for a warning: the file is still loaded as it reads.
#ifndef TOOLS_ASCII_IMPORT_HEADER_GUESS_H
#define TOOLS_ASCII_IMPORT_HEADER_GUESS_H

#include "ascii_reader.h"

#include <stddef.h>

#include <string>

// Whether every field of the row looks like a column's name: a letter or
// "_", then letters, digits and "_", quoted or not.
bool namesLikeHeader(const ascii_field *row, size_t count);

// Whether the row holds a number (an unquoted integer or real): rows of
// values under a row of names.
bool rowHoldsNumbers(const ascii_field *row, size_t count);

// The row's fields as one text for a message: "a, b, c".
std::string rowNames(const ascii_field *row, size_t count);

#endif
