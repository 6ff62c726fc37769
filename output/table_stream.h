// The table stream: the one seam between the output code and the file a
// table is written to. The output code puts bytes straight into the
// stream's buffer, with no call, lock or allocation per byte, line ends as
// CR LF pairs included; the platform hands a full buffer to the file as it
// stands, one call per buffer: on Linux with write(2), on Windows to a
// binary C runtime stream. The bytes on disk are the buffer's, on every
// platform. A failure is sticky: once a hand-over has failed, later bytes
// are dropped.
#ifndef OUTPUT_TABLE_STREAM_H
#define OUTPUT_TABLE_STREAM_H

#include "platform.h"

#include <stddef.h>

#define TABLE_STREAM_BUFFER_SIZE 65536

// The part of every platform's stream that the output code writes into.
struct TableStream {
    char *next;   // where the next byte goes
    char *end;    // one past the buffer's last byte
    bool failed;  // a hand-over has failed; what follows is dropped
    char buffer[TABLE_STREAM_BUFFER_SIZE];
};

// ---- the platform's part

// Creates the file, or cuts it to length 0, for writing bytes as they are
// (no line-end translation). Null when the open fails.
TableStream *tableStreamOpen(const char *name);
// Hands the buffer's bytes to the file and empties the buffer; sets failed
// when they could not all be handed over.
void tableStreamHandOver(TableStream *stream);
// Hands the rest over and closes the stream, which is gone afterwards
// whatever the result; 0 when every byte written since the open reached the
// system.
int tableStreamClose(TableStream *stream);

// ---- writing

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

// Nonzero once a hand-over has failed.
static inline int tableStreamFailed(const TableStream *stream)
{
    return stream->failed;
}

#endif
