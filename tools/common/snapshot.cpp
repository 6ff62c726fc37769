/*
 * Holds a read transaction open on a connection and waits out locks that stand in its way.
 * waitForWriters has to come before beginSnapshot for that wait to apply, and SQLite keeps the
 * LockWait pointer, so the struct must live as long as the handler is installed.
 */
#include "tools/common/snapshot.h"

#include "tools/common/progress.h"

#include <time.h>

// SQLite calls this while a lock it needs is held; count is 0 at the
// first call of each wait.
static int waitAWhile(void *data, int count)
{
    LockWait *wait = (LockWait *)data;
    double now = secondsNow();
    if (count == 0)
        wait->waitStarted = now;
    // Measured from the first call of this wait; a timeoutMs of 0 gives up at once.
    if ((now - wait->waitStarted) * 1000 >= wait->timeoutMs) {
        wait->timedOut = true;
        return 0;
    }
    // The first ten pauses are 1 ms, later ones 10 ms.
    struct timespec pause = {0, (count < 10 ? 1 : 10) * 1000000L};
    nanosleep(&pause, 0);
    wait->waitedSeconds += secondsNow() - now;
    return 1;
}

void waitForWriters(sqlite3 *model, LockWait *wait)
{
    sqlite3_busy_handler(model, waitAWhile, wait);
}

bool beginSnapshot(sqlite3 *model, std::string *error)
{
    // BEGIN alone takes no lock; the first read does, and holds it.
    int rc = sqlite3_exec(model, "BEGIN", 0, 0, 0);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(model, "SELECT count(*) FROM sqlite_schema", 0, 0, 0);
    if (rc != SQLITE_OK) {
        *error = std::string("cannot start reading the model: ") + sqlite3_errmsg(model);
        return false;
    }
    return true;
}

void endSnapshot(sqlite3 *model)
{
    sqlite3_exec(model, "COMMIT", 0, 0, 0);
}

bool hotJournalFound(sqlite3 *db, const std::string &path, std::string *why)
{
    // The code is that of the latest call on db, so ask before making another.
    if (sqlite3_extended_errcode(db) != SQLITE_READONLY_ROLLBACK)
        return false;
    *why = path + " has a journal left by a writer that stopped in the middle of a transaction (" + path +
           "-journal); it needs that journal rolled back before it can be read: open it once with sqlite3 as a "
           "user who may write it and its folder (sqlite3 " + path +
           " 'PRAGMA schema_version'); nothing was changed";
    return true;
}
