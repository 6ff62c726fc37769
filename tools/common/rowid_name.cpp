/*
 * Tries SQLite's three names for the rowid in a fixed order and returns a string literal, which
 * the caller must not free.
 */
#include "tools/common/rowid_name.h"

#include <sqlite3.h>

const char *rowidName(const std::vector<std::string> &columns)
{
    static const char *const names[] = {"rowid", "_rowid_", "oid"};
    for (const char *candidate : names) {
        bool taken = false;
        for (const std::string &column : columns)
            taken = taken || sqlite3_stricmp(column.c_str(), candidate) == 0;
        if (!taken)
            return candidate;
    }
    return 0;
}
