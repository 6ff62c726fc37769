/*
 * Bounds what loading one table may cost, in value length, SQLite steps and database growth, each
 * scaled to the file's size. startLoadLimits saves the connection's old limits and sets tighter
 * ones, limitReached turns an SQLite error code into an explanation when one of them was the
 * cause, and endLoadLimits puts the old ones back. All share one LoadLimits, which the progress
 * handler also writes to, so it must stay in place until the end call.
 */
#include "tools/ascii_import/load_limits.h"

#include <sys/statvfs.h>

static const int64_t mebibyte = 1 << 20;
static const int stepsPerCall = 10000; // how often the progress handler is asked

static int64_t pragmaNumber(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *row = 0;
    int64_t number = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &row, 0) == SQLITE_OK && sqlite3_step(row) == SQLITE_ROW)
        number = sqlite3_column_int64(row, 0);
    sqlite3_finalize(row);
    return number;
}

static bool diskHasRoom(sqlite3 *db)
{
    const char *file = sqlite3_db_filename(db, "main");
    // "/data/m.db" gives "/data", "/m.db" gives "/" and a database without a file gives ".".
    std::string folder = file && *file ? file : ".";
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    struct statvfs disk;
    return statvfs(folder.c_str(), &disk) == 0 && (uint64_t)disk.f_bavail * disk.f_frsize >= (uint64_t)mebibyte;
}

static int countSteps(void *data)
{
    LoadLimits *limits = (LoadLimits *)data;
    limits->steps += stepsPerCall;
    if (limits->steps <= limits->stepBudget)
        return 0;
    limits->stepsRanOut = true;
    // A nonzero return makes SQLite stop the statement with SQLITE_INTERRUPT; the flag set above
    // tells this from an interrupt of another origin.
    return 1;
}

void startLoadLimits(sqlite3 *db, int64_t fileBytes, LoadLimits *limits)
{
    *limits = LoadLimits();
    limits->db = db;
    limits->oldLength = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1);
    // A 1 MiB file gets 32 MiB, a 10 MiB file 40 MiB; the next line never raises the connection's
    // own limit.
    int64_t length = fileBytes < 8 * mebibyte ? 32 * mebibyte : 4 * fileBytes;
    limits->length = length < limits->oldLength ? (int)length : limits->oldLength;
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, limits->length);

    limits->stepBudget = 100000000u + 1000u * (uint64_t)fileBytes;
    sqlite3_progress_handler(db, stepsPerCall, countSteps, limits);

    limits->oldMaxPages = pragmaNumber(db, "PRAGMA main.max_page_count");
    int64_t pageSize = pragmaNumber(db, "PRAGMA main.page_size");
    int64_t pages = pragmaNumber(db, "PRAGMA main.page_count");
    if (limits->oldMaxPages > 0 && pageSize > 0 && pages >= 0) {
        limits->growth = 64 * mebibyte + 16 * fileBytes;
        // With 4096-byte pages and a 1 MiB file, growth is 80 MiB, so the cap is 20481 pages above
        // the present count.
        int64_t cap = pages + limits->growth / pageSize + 1;
        if (cap < limits->oldMaxPages) {
            limits->maxPages = cap;
            sqlite3_exec(db, ("PRAGMA main.max_page_count = " + std::to_string(cap)).c_str(), 0, 0, 0);
        }
    }
}

std::string limitReached(LoadLimits *limits, int code)
{
    // Blames the load's limit only if it was lower than the connection's own.
    if (code == SQLITE_TOOBIG && limits->length < limits->oldLength)
        return " (while a table loads, a value may be at most " + std::to_string(limits->length) +
               " bytes, the larger of 32 MiB and 4 times its file's size: schema.sql's expressions ask for more)";
    if (code == SQLITE_INTERRUPT && limits->stepsRanOut)
        return " (its load took more than " + std::to_string(limits->stepBudget) +
               " of SQLite's steps, 100 million and 1,000 for every byte of its file: schema.sql's expressions cost "
               "far more than the file holds)";
    // The statement that passed the cap is rolled back by now, so the
    // page count does not show it: a disk with room left does.
    if (code == SQLITE_FULL && limits->maxPages > 0 && diskHasRoom(limits->db))
        return " (it would grow the database by more than " + std::to_string(limits->growth) +
               " bytes, 64 MiB and 16 times its file's size: schema.sql's expressions make far more than the file "
               "holds)";
    return std::string();
}

void endLoadLimits(LoadLimits *limits)
{
    // A null db marks limits already ended, so a second call does nothing.
    if (!limits->db)
        return;
    sqlite3_progress_handler(limits->db, 0, 0, 0);
    sqlite3_limit(limits->db, SQLITE_LIMIT_LENGTH, limits->oldLength);
    if (limits->maxPages > 0)
        sqlite3_exec(limits->db, ("PRAGMA main.max_page_count = " + std::to_string(limits->oldMaxPages)).c_str(), 0,
                     0, 0);
    limits->db = 0;
}
