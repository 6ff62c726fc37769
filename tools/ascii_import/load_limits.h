// What one table's load may cost. schema.sql's CHECK, DEFAULT, generated
// column and index expressions run while a table loads, and the folder may
// come from someone else: a table may ask of SQLite only so much more than
// its file holds. While it loads, a value (and a row) may be at most the
// larger of 32 MiB and 4 times its file's size (no value of the file is
// longer than the file, and no row of it grows by more than that as SQLite
// keeps it); SQLite may take at most 100 million steps and 1,000 more for
// every byte of the file; and the database may grow by at most 64 MiB and
// 16 times the file's size. A table that passes a limit fails, saying
// which; the connection's own limits come back after every table.
#ifndef TOOLS_ASCII_IMPORT_LOAD_LIMITS_H
#define TOOLS_ASCII_IMPORT_LOAD_LIMITS_H

#include <sqlite3.h>
#include <stdint.h>

#include <string>

struct LoadLimits {
    sqlite3 *db = 0;
    int oldLength = 0;         // SQLITE_LIMIT_LENGTH before the table
    int64_t oldMaxPages = 0;   // max_page_count before the table
    int length = 0;            // the table's longest value
    int64_t growth = 0;        // the bytes the database may grow by
    int64_t maxPages = 0;      // the table's page cap
    uint64_t stepBudget = 0;   // SQLite's steps the table may take
    uint64_t steps = 0;        // taken so far, counted a batch at a time
    bool stepsRanOut = false;  // the progress handler stopped a statement
};

// Sets the table's limits on db, inside its transaction (the database's
// size is read there). fileBytes is the size of the table's file.
void startLoadLimits(sqlite3 *db, int64_t fileBytes, LoadLimits *limits);

// After a failure, before the rollback: the words to add to its reason
// when a limit made it (code is sqlite3_errcode's), or "".
std::string limitReached(LoadLimits *limits, int code);

// Gives the connection its own limits back.
void endLoadLimits(LoadLimits *limits);

#endif
