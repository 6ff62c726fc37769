// One table file into one table, in one transaction: made (or dropped and
// made again, or appended to), its rows inserted through one prepared
// statement, its indexes made, then committed; any failure rolls the
// whole table back. A view's file makes its view.
#ifndef TOOLS_ASCII_IMPORT_TABLE_LOAD_H
#define TOOLS_ASCII_IMPORT_TABLE_LOAD_H

#include "tools/common/progress.h"
#include "tools/common/snapshot.h"
#include "tools/ascii_import/import_options.h"
#include "tools/ascii_import/schema_guard.h"

#include <sqlite3.h>
#include <stdint.h>

#include <string>

enum LoadOutcome {
    LOAD_DONE,
    LOAD_FAILED,  // rolled back: the database is as it was
    LOAD_LOCKED,  // another connection kept its lock past the timeout
    LOAD_STOPPED, // a signal stopped the run; rolled back
};

struct LoadResult {
    std::string table;
    std::string fileName;
    bool view = false;
    bool existed = false; // the database had an object of that name
    bool made = false;    // failed, yet the table is in the database (the reason says how)
    bool skipped = false; // done: it held what its file holds already (--skip-existing)
    LoadOutcome outcome = LOAD_FAILED;
    std::string why;
    std::string warning; // said on standard error when the table loaded
    int64_t rows = 0;
    int64_t bytes = 0;
};

struct LoadRun {
    sqlite3 *db;
    const ImportOptions *options;
    const SchemaScript *script;
    LockWait *wait;
    Progress *progress;
};

// Loads OUTDIR/NAME.csv into the table NAME; plan is its schema block's
// (null when it has none).
void loadTable(const LoadRun &run, const PlannedObject *plan, LoadResult *result);

// Rebuilds the full-text index of a loaded table whose block says so,
// from its content table, in a transaction of its own: run once every
// table is loaded. False, the result failed with the reason, when it fails.
bool rebuildIndex(const LoadRun &run, LoadResult *result);

// Makes the view of a view block whose file is in OUTDIR.
void makeView(const LoadRun &run, const PlannedObject &plan, LoadResult *result);

// Once every table is loaded, for a table or view this run loaded: its
// AUTOINCREMENT counter raised to its block's, and its triggers made (not
// with --no-triggers; one the database has by that name is kept), in one
// transaction. *why gets the reason when that fails; *triggersMade counts.
void finishObject(const LoadRun &run, const PlannedObject &plan, int *triggersMade, std::string *why);

// From now on SIGINT, SIGTERM and SIGHUP stop the load at the next row
// (a long statement of SQLite's is interrupted); the open transaction is
// rolled back and endIfStopped ends the program by the same signal.
void watchStopSignals(sqlite3 *db);
bool stopRequested();
void endIfStopped();

#endif
