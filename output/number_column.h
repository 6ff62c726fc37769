// The number column's value call, compiled once per code path with that
// path's text form: the base path's in output/columns.cpp, the AVX-512
// path's in output/number_avx512.cpp; ascii_serverSetNumColumn takes the
// path chosen at load.
#ifndef OUTPUT_NUMBER_COLUMN_H
#define OUTPUT_NUMBER_COLUMN_H

#include "ascii_server.h"
#include "output/columns.h"
#include "output/table_stream.h"
#include "server/database_record.h"

#include <stdint.h>

// The rare cases of a number, on the base path: no file open, or the
// buffer's end near. Finishes the call (counts, unpins).
int32_t setNumColumnGeneral(DatabaseHandle db, DatabaseRecord *record, int32_t value);

// The AVX-512 path's text of value and its call (Linux builds with the wide
// paths only): the text as putDecimal writes it, but up to sixteen bytes
// are stored from after the minus sign.
char *putDecimalAvx512(char *out, int32_t value);
int32_t setNumColumnAvx512(DatabaseHandle db, int32_t value);

// The call with the text form put (putDecimal or a path's own): the digits
// go straight into the buffer while it has room.
template <char *(*put)(char *, int32_t)>
static inline int32_t setNumColumnWith(DatabaseHandle db, int32_t value)
{
    DatabaseRecord *record = pinRecord(db);
    if (!record)
        return SERVER_FAILED;
    TableStream *stream = record->tableStream;
    if (__builtin_expect(!stream || stream->end - stream->next < VALUE_ROOM, 0))
        return setNumColumnGeneral(db, record, value);
    // The comma is stored always and kept only when the row has values
    // before.
    char *out = stream->next;
    *out = ',';
    out += record->columnCount != 0;
    stream->next = put(out, value);
    countValue(record);
    unpinLiveRecord(db);
    return SERVER_OK;
}

#endif
