// A table file opened for the reader as both the load and --csv read one:
// a regular file only (a link to one is followed), read through its
// descriptor, with ascii-export's replacement list and the tool's limits.
#ifndef TOOLS_ASCII_IMPORT_TABLE_INPUT_H
#define TOOLS_ASCII_IMPORT_TABLE_INPUT_H

#include "ascii_reader.h"

#include <stdint.h>

#include <string>

struct TableInput {
    int fd = -1;
    ascii_reader *reader = 0;
    int64_t bytes = 0; // the file's size when it was opened
};

// Opens the file and a reader over it with these limits (the row's bytes,
// its fields). False, with the reason (not naming the file), when it
// cannot be opened or is no regular file; nothing is left open then.
bool openTableInput(const std::string &path, size_t rowLimit, size_t fieldLimit, TableInput *input,
                    std::string *why);

// Closes the reader and the file; an input never opened is allowed.
void closeTableInput(TableInput *input);

#endif
