// The Linux table stream: a buffered writer that writes every LF as CR LF,
// as a Windows text stream does, and changes no other byte. A write error
// is sticky: the stream stays failed and drops what comes after.
#include "output/table_stream.h"
#include "platform/linux/faults.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#define STREAM_BUFFER_SIZE 65536

struct TableStream {
    int fd;                 // the open file
    bool failed;            // a write has failed; everything after it is dropped
    size_t used;            // bytes waiting in buffer
    int64_t handedOver;     // bytes handed to the system so far
    int64_t failAtByte;     // injected full disk: the byte that cannot be written; -1 for none
    unsigned char buffer[STREAM_BUFFER_SIZE]; // bytes as they will stand on disk
};

TableStream *tableStreamOpen(const char *name)
{
    if (platformFaults.failOpen) {
        platformFaults.failOpen = false;
        return 0;
    }
    TableStream *stream = (TableStream *)malloc(sizeof(TableStream));
    if (!stream)
        return 0;
    stream->fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (stream->fd < 0) {
        free(stream);
        return 0;
    }
    stream->failed = false;
    stream->used = 0;
    stream->handedOver = 0;
    stream->failAtByte = platformFaults.failWriteAtByte;
    return stream;
}

// Writes count bytes at bytes to the file, as far as the injected fault
// lets it; false on a failure.
static bool writeAll(TableStream *stream, const unsigned char *bytes, size_t count)
{
    bool refused = false;
    if (stream->failAtByte >= 0 && stream->handedOver + (int64_t)count > stream->failAtByte) {
        count = (size_t)(stream->failAtByte - stream->handedOver);
        refused = true;
    }
    while (count) {
        ssize_t written = write(stream->fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        count -= (size_t)written;
        stream->handedOver += written;
    }
    return !refused;
}

static void drain(TableStream *stream)
{
    if (!stream->failed && !writeAll(stream, stream->buffer, stream->used))
        stream->failed = true;
    stream->used = 0;
}

void tableStreamPut(TableStream *stream, int byte)
{
    if (stream->failed)
        return;
    if (stream->used > STREAM_BUFFER_SIZE - 2)
        drain(stream);
    if (byte == '\n')
        stream->buffer[stream->used++] = '\r';
    stream->buffer[stream->used++] = (unsigned char)byte;
}

void tableStreamWrite(TableStream *stream, const char *bytes, size_t count)
{
    for (size_t i = 0; i < count; i++)
        tableStreamPut(stream, bytes[i]);
}

int tableStreamFlush(TableStream *stream)
{
    drain(stream);
    return stream->failed ? -1 : 0;
}

int tableStreamClose(TableStream *stream)
{
    drain(stream);
    bool failed = stream->failed;
    if (close(stream->fd) != 0)
        failed = true;
    if (platformFaults.failClose) {
        platformFaults.failClose = false;
        failed = true;
    }
    free(stream);
    return failed ? -1 : 0;
}

int tableStreamFailed(TableStream *stream)
{
    return stream->failed;
}
