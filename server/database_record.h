// The state behind a DatabaseHandle, and how an export reaches it.
#ifndef SERVER_DATABASE_RECORD_H
#define SERVER_DATABASE_RECORD_H

#include "ascii_server.h"
#include "platform.h"
#include "output/escape_table.h"

struct TableStream;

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
