// The state behind a DatabaseHandle, and how an export reaches it.
#ifndef SERVER_DATABASE_RECORD_H
#define SERVER_DATABASE_RECORD_H

#include "ascii_server.h"
#include "platform.h"
#include "server/escape_tables.h"

// Lives in a global memory block; the DatabaseHandle is the block's handle.
// Besides the fields every host relies on, it holds the escaped column's
// byte tables: a database is used by one thread at a time, while several
// databases may be in use on several threads, so the tables are the
// database's own and never shared.
struct DatabaseRecord {
    TableStream *tableStream; // the table file that is open, or null
    int32_t columnCount;      // values written into the current row
    int32_t expectedColumns;  // values every row of the table must have; 0: no check
    HGLOBAL catalogueHold;    // the CatalogueHold of a full-mode database; zero in bare mode
    int16_t openMode;         // low 16 bits of the mode word: 0 full mode, else bare mode
    bool boxShowing;          // a box of this database is up; tableStream is null meanwhile
    EscapeTables escapes;     // the last replacement lists' byte tables; zero: none made yet
};

// Every export that takes a handle pins the record at entry and unpins it
// before it returns. Null for a handle that is zero, freed or not a block.
static inline DatabaseRecord *pinRecord(DatabaseHandle db)
{
    return (DatabaseRecord *)GlobalLock((HGLOBAL)db);
}

static inline void unpinRecord(DatabaseHandle db)
{
    GlobalUnlock((HGLOBAL)db);
}

// unpinRecord for a call that pinned db and freed nothing since, as every
// value call: the pin's lookup stands, so it is not repeated.
static inline void unpinLiveRecord(DatabaseHandle db)
{
    GlobalUnlockLive((HGLOBAL)db);
}

// A box shows from inside ascii_serverCreateTable or ascii_serverSendRow,
// and the host's code runs meanwhile: its message handler on Linux, its
// window procedure under the box's modal loop on Windows. A call it makes
// on the same database is refused as for a bad handle, so nothing the
// running call holds changes under it. The stream is taken out of the
// record for the box's time: the calls that test the stream first (the
// value calls' fast paths, the row end) need no test of their own until
// they find none.
static inline TableStream *beginBox(DatabaseRecord *record)
{
    TableStream *stream = record->tableStream;
    record->tableStream = 0;
    record->boxShowing = true;
    return stream;
}

static inline void endBox(DatabaseRecord *record, TableStream *stream)
{
    record->boxShowing = false;
    record->tableStream = stream;
}

// Ends a call refused because its database's box is showing. Out of line:
// inlined, it made the row end keep its lock count in a register (and
// marked cold, it cost the value calls' general routines more still).
__attribute__((noinline)) int32_t refuseInsideBox(DatabaseHandle db);

// pinRecord for the calls that test for a box at entry: null for a bad
// handle and while the database's box is showing.
static inline DatabaseRecord *pinIdleRecord(DatabaseHandle db)
{
    DatabaseRecord *record = pinRecord(db);
    if (record && record->boxShowing) {
        refuseInsideBox(db);
        return 0;
    }
    return record;
}

static inline bool isFullMode(const DatabaseRecord *record)
{
    return record->openMode == 0;
}

// Counts one more value in the row; wraps instead of overflowing.
static inline void countValue(DatabaseRecord *record)
{
    record->columnCount = (int32_t)((uint32_t)record->columnCount + 1u);
}

#endif
