// The whole export reads one state of the model: the table list, the
// schema, the row counts and every table's rows come from one read
// transaction, so the files agree with each other as of one moment. A
// writer's lock is waited for, up to a time the user sets, not failed on.
#ifndef TOOLS_COMMON_SNAPSHOT_H
#define TOOLS_COMMON_SNAPSHOT_H

#include <sqlite3.h>

#include <string>

struct LockWait {
    int timeoutMs = 5000;    // how long one wait for a lock may last
    double waitedSeconds = 0; // all waits of the run together
    bool timedOut = false;   // a wait ran out of time
    double waitStarted = 0;  // the wait going on
};

// From now on the model waits for a writer's lock as wait says.
void waitForWriters(sqlite3 *model, LockWait *wait);

// Starts the read transaction and takes its read lock (a snapshot in WAL
// mode); false, with the reason, when the model cannot be read.
bool beginSnapshot(sqlite3 *model, std::string *error);

// Ends it; nothing was written, so nothing can be lost.
void endSnapshot(sqlite3 *model);

// True, with the words for the user, when the last call on db failed
// because a writer stopped in the middle of a transaction and left its
// journal beside the database: a connection that may not write cannot
// roll it back, and nothing can be read until someone does.
bool hotJournalFound(sqlite3 *db, const std::string &path, std::string *why);

#endif
