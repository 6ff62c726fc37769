/*
 * Reads a file in binary chunks, replacing the string's old contents.
 */
#include "tests/runner/whole_file.h"

#include <stdio.h>

bool readWholeFile(const std::string &path, std::string *bytes)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes->clear();
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes->append(buffer, got);
    // fread returns 0 at the end and on an error alike; ferror must ask before fclose.
    bool good = !ferror(file);
    fclose(file);
    return good;
}
