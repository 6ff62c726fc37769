/*
 * Builds an SQLite file of the workload's rows and offers the steps around it: the table's SQL,
 * the test of a result code and the removal of the files. A store first removes what an earlier
 * run left, so that t can be created again. After that one failed flag steers it: later SQL runs
 * only while the flag is false, so why keeps the first failure's message, and the connection is
 * closed either way.
 */
#include "bench/workload_model.h"

#include "bench/writers.h"

#include <stdio.h>

std::string workloadTableStatement()
{
    std::string sql = "CREATE TABLE t(";
    for (int c = 0; c < VALUES_PER_ROW; c++) {
        sql += (c ? ", c" : "c") + std::to_string(c);
        sql += benchColumns[c].kind == NUMBER_VALUE ? " INTEGER" : " TEXT";
    }
    return sql + ")";
}

bool sqliteFailed(sqlite3 *db, int code, std::string &why)
{
    if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW)
        return false;
    why = std::string("SQLite: ") + sqlite3_errmsg(db);
    return true;
}

void removeWorkloadModel(const std::string &path)
{
    remove(path.c_str());
    // A stale journal beside a new database could be taken for its own and played back into it.
    remove((path + "-journal").c_str());
    remove((path + "-wal").c_str());
    remove((path + "-shm").c_str());
}

bool storeWorkloadModel(const Workload &work, const std::string &path, std::string &why)
{
    removeWorkloadModel(path);
    sqlite3 *db = 0;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        why = "cannot make " + path;
        // A failed open can still hand back a connection that must be closed; closing a null one
        // does nothing.
        sqlite3_close(db);
        return false;
    }
    std::string setup = "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; " + workloadTableStatement() + "; BEGIN";
    std::string insert = "INSERT INTO t VALUES(?";
    for (int c = 1; c < VALUES_PER_ROW; c++)
        insert += ", ?";
    insert += ")";
    bool failed = sqliteFailed(db, sqlite3_exec(db, setup.c_str(), 0, 0, 0), why);
    sqlite3_stmt *statement = 0;
    if (!failed)
        failed = sqliteFailed(db, sqlite3_prepare_v2(db, insert.c_str(), -1, &statement, 0), why);
    for (size_t row = 0; row < work.rows && !failed; row++) {
        for (int c = 0; c < VALUES_PER_ROW; c++) {
            // Parameters count from 1, columns from 0. With SQLITE_STATIC the text is not copied,
            // so it must stay in place until the step has run.
            if (benchColumns[c].kind == NUMBER_VALUE)
                sqlite3_bind_int(statement, c + 1, pickedNumber(work, row, c));
            else
                sqlite3_bind_text(statement, c + 1, pickedText(work, row, c), -1, SQLITE_STATIC);
        }
        failed = sqliteFailed(db, sqlite3_step(statement), why) || sqliteFailed(db, sqlite3_reset(statement), why);
    }
    // Must come before the close, which refuses while a statement is open; a null statement is
    // accepted.
    sqlite3_finalize(statement);
    if (!failed)
        failed = sqliteFailed(db, sqlite3_exec(db, "COMMIT", 0, 0, 0), why);
    if (sqlite3_close(db) != SQLITE_OK && !failed) {
        why = "cannot close " + path;
        failed = true;
    }
    return !failed;
}
