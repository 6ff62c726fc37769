// The escaping text column. Until its escapes are written it counts its
// value like every column call and writes nothing.
#include "ascii_server.h"
#include "server/database_record.h"

extern "C" int32_t ASCII_SERVER_CALL ascii_serverSetStrReplaceColumn(DatabaseHandle db, const char *text, int32_t quoted,
                                                                     const char *fromChars, const char *toChars)
{
    (void)text;
    (void)quoted;
    (void)fromChars;
    (void)toChars;
    DatabaseRecord *record = pinRecord(db);
    if (!record)
        return SERVER_FAILED;
    countValue(record);
    unpinRecord(db);
    return SERVER_OK;
}
