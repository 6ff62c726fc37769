// The table stream: the one seam between the output code and the file a
// table is written to. On Windows it is the C runtime's text stream; on
// Linux the platform layer's buffered writer. Either way every LF written
// reaches the disk as CR LF and no other byte is changed, and a failure is
// sticky: once a write has failed, later bytes are dropped.
#ifndef OUTPUT_TABLE_STREAM_H
#define OUTPUT_TABLE_STREAM_H

#include <stddef.h>

struct TableStream;

// Creates the file, or cuts it to length 0, for writing in text mode ("w").
// Null when the open fails.
TableStream *tableStreamOpen(const char *name);
// Writes one byte.
void tableStreamPut(TableStream *stream, int byte);
// Writes count bytes.
void tableStreamWrite(TableStream *stream, const char *bytes, size_t count);
// Hands what the stream holds to the operating system; 0 when every byte
// written so far has been handed over without error.
int tableStreamFlush(TableStream *stream);
// Flushes and closes the stream, which is gone afterwards whatever the
// result; 0 when every byte written since the open reached the system.
int tableStreamClose(TableStream *stream);
// Nonzero once a write has failed.
int tableStreamFailed(TableStream *stream);

#endif
