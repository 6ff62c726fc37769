// Opening and closing a table's file, with the overwrite prompt.
#include "ascii_server.h"
#include "output/host_message.h"
#include "output/table_stream.h"
#include "server/database_record.h"

// Opens the table file for record, from a private copy of the name.
static int32_t openTableFile(DatabaseRecord *record, const char *fileName)
{
    if (!fileName)
        return SERVER_FAILED;
    HLOCAL copy = LocalAlloc(LMEM_MOVEABLE, (SIZE_T)lstrlenA(fileName) + 5);
    if (!copy)
        return SERVER_FAILED;
    char *name = (char *)LocalLock(copy);
    if (!name) {
        LocalFree(copy);
        return SERVER_FAILED;
    }
    lstrcpyA(name, fileName);

    int32_t result = SERVER_OK;
    bool open = true;
    if (_access(name, 0) >= 0) {
        beginBox(record); // the record has no stream here
        int answer = askOverwrite(name);
        endBox(record, 0);
        if (answer == IDNO) {
            open = false; // the file is kept; the table's rows are dropped
        } else if (answer != IDYES) {
            open = false; // Cancel, Escape, or a box that could not be shown
            result = SERVER_FAILED;
        }
    }
    if (open) {
        record->tableStream = tableStreamOpen(name);
        if (!record->tableStream) {
            beginBox(record);
            showOpenFailure(name);
            endBox(record, 0);
            result = SERVER_FAILED;
        }
    }
    LocalUnlock(copy);
    LocalFree(copy);
    return result;
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverCreateTable(DatabaseHandle db, const char *fileName, uintptr_t unused,
                                                             int32_t valuesPerRow)
{
    (void)unused;
    DatabaseRecord *record = pinIdleRecord(db);
    if (!record)
        return SERVER_FAILED;
    record->expectedColumns = valuesPerRow;
    record->columnCount = 0;
    // A stream the host left open (always so in bare mode) is written out
    // and closed here, before the name is tested: it may be the same file.
    if (record->tableStream)
        tableStreamClose(record->tableStream);
    record->tableStream = 0;
    int32_t result = openTableFile(record, fileName);
    unpinRecord(db);
    return result;
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverCloseTable(DatabaseHandle db)
{
    DatabaseRecord *record = pinIdleRecord(db);
    if (!record)
        return SERVER_FAILED;
    int32_t result = SERVER_OK;
    if (record->tableStream) {
        if (isFullMode(record)) {
            if (tableStreamClose(record->tableStream) != 0)
                result = SERVER_FAILED;
            record->tableStream = 0;
        } else if (tableStreamFlush(record->tableStream) != 0) {
            // Bare mode keeps the file open for more; what is there so far is written out.
            result = SERVER_FAILED;
        }
    }
    unpinRecord(db);
    return result;
}
