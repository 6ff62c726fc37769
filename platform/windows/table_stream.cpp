// The Windows table stream: its buffer goes to a binary C runtime stream,
// one fwrite per buffer, so the runtime's lock is taken once per 64 KiB and
// not per byte. Binary, so that no byte is changed on the way: the buffer
// holds the CR LF pairs already.
#include "platform/table_stream.h"

#include <stdio.h>
#include <assert.h>
#include <stdlib.h>

struct WindowsTableStream {
    TableStream stream; // first: the core's part
    FILE *file;
};

TableStream *tableStreamOpen(const char *name)
{
    WindowsTableStream *file = (WindowsTableStream *)malloc(sizeof(WindowsTableStream));
    if (!file)
        return 0;
    file->file = fopen(name, "wb");
    if (!file->file) {
        free(file);
        return 0;
    }
    file->stream.next = file->stream.buffer;
    file->stream.end = file->stream.buffer + TABLE_STREAM_BUFFER_SIZE;
    file->stream.failed = false;
    return &file->stream;
}

void tableStreamHandOver(TableStream *stream)
{
    WindowsTableStream *file = (WindowsTableStream *)stream;
    assert(stream->next >= stream->buffer && stream->next <= stream->end); // nothing wrote past the buffer
    size_t used = (size_t)(stream->next - stream->buffer);
    if (!stream->failed && used &&
        (fwrite(stream->buffer, 1, used, file->file) != used || fflush(file->file) != 0))
        stream->failed = true;
    stream->next = stream->buffer;
}

int tableStreamClose(TableStream *stream)
{
    WindowsTableStream *file = (WindowsTableStream *)stream;
    tableStreamHandOver(stream);
    bool failed = stream->failed;
    if (fclose(file->file) != 0)
        failed = true;
    free(file);
    return failed ? -1 : 0;
}
