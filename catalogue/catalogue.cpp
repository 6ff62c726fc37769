// The catalogue load and release, and the export that writes a header.
// The texts themselves arrive with the catalogue's resources; until then
// the load holds nothing and a header writes nothing.
#include "ascii_server.h"
#include "catalogue/catalogue.h"
#include "server/database_record.h"

HGLOBAL catalogueLoad(HMODULE module)
{
    (void)module;
    return 0;
}

void catalogueRelease(HGLOBAL hold)
{
    (void)hold;
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverAppendExportInit(DatabaseHandle db, int32_t index)
{
    (void)index;
    DatabaseRecord *record = pinRecord(db);
    if (!record)
        return SERVER_FAILED;
    unpinRecord(db);
    return SERVER_OK;
}
