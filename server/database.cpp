// Opening and closing a database: the life of a DatabaseRecord.
#include "ascii_server.h"
#include "server/catalogue_hold.h"
#include "server/database_record.h"
#include "server/module_state.h"

extern "C" DatabaseHandle ASCII_SERVER_CALL ascii_serverOpenDatabase(uintptr_t unused1, uintptr_t unused2,
                                                                     uintptr_t unused3, int32_t mode)
{
    (void)unused1;
    (void)unused2;
    (void)unused3;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, sizeof(DatabaseRecord));
    if (!block)
        return 0;
    DatabaseRecord *record = (DatabaseRecord *)GlobalLock(block);
    if (!record) {
        GlobalFree(block);
        return 0;
    }
    record->openMode = (int16_t)(mode & 0xFFFF);
    if (isFullMode(record)) {
        record->catalogueHold = catalogueLoad(ownModule.load(std::memory_order_relaxed));
        if (!record->catalogueHold) {
            // Without its catalogue a full-mode database cannot be had.
            GlobalUnlock(block);
            GlobalFree(block);
            return 0;
        }
    }
    GlobalUnlock(block);
    return (DatabaseHandle)block;
}

int32_t refuseInsideBox(DatabaseHandle db)
{
    unpinLiveRecord(db);
    return SERVER_FAILED;
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverCloseDatabase(DatabaseHandle db)
{
    DatabaseRecord *record = pinIdleRecord(db);
    if (!record)
        return SERVER_FAILED;
    if (isFullMode(record))
        catalogueRelease(record->catalogueHold);
    // In bare mode too: the record owns the stream, and once it is freed
    // nothing could write the file's last bytes out or close it.
    if (record->tableStream)
        tableStreamClose(record->tableStream);
    record->tableStream = 0;
    unpinRecord(db);
    GlobalFree((HGLOBAL)db);
    return SERVER_OK;
}
