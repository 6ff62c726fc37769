// The Linux table stream: its buffer goes to the file with write(2); the
// bytes on disk are the buffer's.
#include "platform/table_stream.h"
#include "platform/linux/faults.h"

#include <errno.h>
#include <fcntl.h>
#include <assert.h>
#include <stdlib.h>
#include <unistd.h>

struct LinuxTableStream {
    TableStream stream;  // first: the core's part
    int fd;              // the open file
    int64_t handedOver;  // bytes handed to the system so far
    int64_t failAtByte;  // injected full disk: the byte that cannot be written; -1 for none
};

TableStream *tableStreamOpen(const char *name)
{
    if (platformFaults.failOpen) {
        platformFaults.failOpen = false;
        return 0;
    }
    LinuxTableStream *file = (LinuxTableStream *)malloc(sizeof(LinuxTableStream));
    if (!file)
        return 0;
    // A symbolic link as the last part of the name is never opened through
    // (ELOOP): a link planted where a new file was to be made would
    // otherwise have it made, or a file truncated, wherever the link points.
    file->fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file->fd < 0) {
        free(file);
        return 0;
    }
    file->stream.next = file->stream.buffer;
    file->stream.end = file->stream.buffer + TABLE_STREAM_BUFFER_SIZE;
    file->stream.failed = false;
    file->handedOver = 0;
    file->failAtByte = platformFaults.failWriteAtByte;
    return &file->stream;
}

// Writes count bytes at bytes to the file, as far as the injected fault
// lets it; false on a failure.
static bool writeAll(LinuxTableStream *file, const char *bytes, size_t count)
{
    bool refused = false;
    if (file->failAtByte >= 0 && file->handedOver + (int64_t)count > file->failAtByte) {
        count = (size_t)(file->failAtByte - file->handedOver);
        refused = true;
    }
    while (count) {
        ssize_t written = write(file->fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        count -= (size_t)written;
        file->handedOver += written;
    }
    return !refused;
}

void tableStreamHandOver(TableStream *stream)
{
    LinuxTableStream *file = (LinuxTableStream *)stream;
    assert(stream->next >= stream->buffer && stream->next <= stream->end); // nothing wrote past the buffer
    size_t used = (size_t)(stream->next - stream->buffer);
    if (!stream->failed && !writeAll(file, stream->buffer, used))
        stream->failed = true;
    stream->next = stream->buffer;
}

int tableStreamClose(TableStream *stream)
{
    LinuxTableStream *file = (LinuxTableStream *)stream;
    tableStreamHandOver(stream);
    bool failed = stream->failed;
    if (close(file->fd) != 0)
        failed = true;
    if (platformFaults.failClose) {
        platformFaults.failClose = false;
        failed = true;
    }
    free(file);
    return failed ? -1 : 0;
}
