/*
 * Opens the SQLite connection an export reads from, either a model file opened read-only or a
 * sample built in memory from the catalogue's statements and the built-in rows. Saving the sample
 * builds that same database and has SQLite write it to a new file. Failures come back as null or
 * false with the reason in error, and a connection that is returned is the caller's to close.
 */
#include "tools/ascii_export/model.h"

#include "tools/ascii_export/catalogue_tables.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

extern const char sampleRows[]; // tools/ascii_export/sample_rows.sql, built in

// Doubles each inner quote, as SQL identifiers need: a"b becomes "a""b".
std::string quotedName(const std::string &name)
{
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

sqlite3 *openModel(const std::string &path, LockWait *wait, std::string *error)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *error = "cannot open the model " + path + ": " + strerror(errno);
        return 0;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = "the model " + path + " is not a file";
        return 0;
    }
    sqlite3 *model = 0;
    if (sqlite3_open_v2(path.c_str(), &model, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, 0) != SQLITE_OK) {
        *error = "cannot open the model " + path + ": " + (model ? sqlite3_errmsg(model) : "out of memory");
        // SQLite can hand back a connection even when opening fails, and it must still be closed;
        // closing null does nothing.
        sqlite3_close(model);
        return 0;
    }
    // Must come before the first read below, which is where a writer's lock would be met.
    waitForWriters(model, wait);
    // SQLite reads the file only when asked something; ask now.
    int rc = sqlite3_exec(model, "SELECT count(*) FROM sqlite_schema", 0, 0, 0);
    if (rc != SQLITE_OK) {
        // From the most specific cause to the general one; hotJournalFound leaves its text in
        // error, which then gets its prefix.
        if (rc == SQLITE_NOTADB)
            *error = "the model " + path + " is not an SQLite database";
        else if (hotJournalFound(model, path, error))
            *error = "the model " + *error;
        else if (wait->timedOut)
            *error = "the model " + path + " stayed locked by a writer for " + std::to_string(wait->timeoutMs) +
                     " ms (--busy-timeout=MS waits longer)";
        else
            *error = "cannot read the model " + path + ": " + sqlite3_errmsg(model);
        sqlite3_close(model);
        return 0;
    }
    return model;
}

sqlite3 *openSampleModel(std::string *error)
{
    sqlite3 *model = 0;
    if (sqlite3_open(":memory:", &model) != SQLITE_OK) {
        *error = "cannot make the sample model: out of memory";
        sqlite3_close(model);
        return 0;
    }
    char *message = 0;
    int rc = sqlite3_exec(model, "BEGIN", 0, 0, &message);
    // The first failure stops the loop and skips the later steps, so rc and message still describe
    // that failure at the end.
    for (int i = 0; rc == SQLITE_OK && i < CATALOGUE_SIZE; i++)
        rc = sqlite3_exec(model, catalogueTables[i].createStatement, 0, 0, &message);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(model, sampleRows, 0, 0, &message);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(model, "COMMIT", 0, 0, &message);
    // SQLite may leave message null, so the text for the code stands in. Closing the connection
    // discards the half-built database.
    if (rc != SQLITE_OK) {
        *error = std::string("cannot make the sample model: ") + (message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        sqlite3_close(model);
        return 0;
    }
    return model;
}

bool writeSampleModel(const std::string &path, std::string *error)
{
    struct stat info;
    // Only a path that can be examined is refused here; other trouble with it shows up when SQLite
    // writes.
    if (stat(path.c_str(), &info) == 0) {
        *error = path + " exists; the sample is saved only as a new file";
        return false;
    }
    sqlite3 *model = openSampleModel(error);
    if (!model)
        return false;
    sqlite3_stmt *vacuum = 0;
    // The path is bound as a parameter, so quotes in it need no escaping.
    int rc = sqlite3_prepare_v2(model, "VACUUM INTO ?", -1, &vacuum, 0);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(vacuum, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(vacuum);
    // A finished statement gives SQLITE_DONE; a failed prepare or bind leaves its own code in rc
    // and also counts as not written.
    bool written = rc == SQLITE_DONE;
    if (!written)
        *error = "cannot write " + path + ": " + sqlite3_errmsg(model);
    // The statement goes first, because sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(vacuum);
    sqlite3_close(model);
    return written;
}
