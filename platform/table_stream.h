// The table stream: the one seam between the core and the file a table is
// written to, implemented by each platform folder's table_stream.cpp. The
// core puts bytes straight into the stream's buffer (output/table_stream.h
// writes them), with no call, lock or allocation per byte, line ends as
// CR LF pairs included; the platform hands a full buffer to the file as it
// stands, one call per buffer: on Linux with write(2), on Windows to a
// binary C runtime stream. The bytes on disk are the buffer's, on every
// platform. A failure is sticky: once a hand-over has failed, later bytes
// are dropped. Each platform.h includes this; the core reaches it there.
#ifndef PLATFORM_TABLE_STREAM_H
#define PLATFORM_TABLE_STREAM_H

#include <stddef.h>

#define TABLE_STREAM_BUFFER_SIZE 65536

// The part of every platform's stream that the core writes into.
struct TableStream {
    char *next;   // where the next byte goes
    char *end;    // one past the buffer's last byte
    bool failed;  // a hand-over has failed; what follows is dropped
    char buffer[TABLE_STREAM_BUFFER_SIZE];
};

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

// Nonzero once a hand-over has failed.
static inline int tableStreamFailed(const TableStream *stream)
{
    return stream->failed;
}

#endif
