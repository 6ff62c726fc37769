// What every value call shares: the separator and the plain copy of a text.
#ifndef OUTPUT_COLUMNS_H
#define OUTPUT_COLUMNS_H

#include "output/byte_runs.h"
#include "output/table_stream.h"
#include "server/database_record.h"

// Writes text with every CR byte left out.
void putText(TableStream *stream, const char *text);

// Room every value call makes before it writes: the comma, a quote, the
// seventeen bytes a number's text may store (a minus sign and a 16-byte
// store), and the fifteen bytes a whole-block store may write past what it
// copies.
#define VALUE_ROOM 48

static inline bool isQuoted(int quoted)
{
    return (quoted & 0xFFFF) != 0;
}

// A value's frame, written with a pointer of its own into the stream's
// buffer: beginValue makes room and writes the comma that goes before every
// value but the row's first and the opening quote; it returns where the
// next byte goes. endValue writes the closing quote and hands the pointer
// back to the stream.
static inline char *beginValue(DatabaseRecord *record, bool quoted)
{
    TableStream *stream = record->tableStream;
    char *out = tableStreamRoomAt(stream, stream->next, VALUE_ROOM);
    if (record->columnCount != 0)
        *out++ = ',';
    if (quoted)
        *out++ = '"';
    return out;
}

static inline void endValue(DatabaseRecord *record, char *out, bool quoted)
{
    if (quoted)
        *out++ = '"';
    record->tableStream->next = out;
}

#endif
