// Writing into the table stream: room in the buffer, the line end, the
// flush. The output code makes every byte; the stream itself and the
// hand-over of a full buffer are the platform layer's seam
// (platform/table_stream.h, which platform.h brings).
#ifndef OUTPUT_TABLE_STREAM_H
#define OUTPUT_TABLE_STREAM_H

#include "platform.h"

#include <stddef.h>

// Room for at least bytes more bytes (at most the buffer's size) at out, a
// pointer of the caller's into the buffer that stands for stream->next:
// when there is less, the bytes before out are handed over. Returns where
// the next byte goes.
static inline char *tableStreamRoomAt(TableStream *stream, char *out, ptrdiff_t bytes)
{
    if (stream->end - out < bytes) {
        stream->next = out;
        tableStreamHandOver(stream);
        out = stream->next;
    }
    return out;
}

// A row's line end: CR LF.
static inline void tableStreamEndLine(TableStream *stream)
{
    // A pointer of its own: a byte stored through stream->next could, for
    // the compiler, change stream->next itself.
    char *out = tableStreamRoomAt(stream, stream->next, 2);
    out[0] = '\r';
    out[1] = '\n';
    stream->next = out + 2;
}

// Hands what the stream holds to the file; 0 when every byte written so far
// has been handed over without error.
static inline int tableStreamFlush(TableStream *stream)
{
    tableStreamHandOver(stream);
    return stream->failed ? -1 : 0;
}

#endif
