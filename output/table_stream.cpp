// Runs of bytes into the table stream: copied a piece at a time, with the
// CR put before each LF on the way in where the platform needs it.
#include "output/table_stream.h"

#include <string.h>

void tableStreamWrite(TableStream *stream, const char *bytes, size_t count)
{
    while (count) {
        tableStreamMakeRoom(stream);
        size_t room = (size_t)(stream->end - stream->next) - 1; // a CR LF needs two
        size_t take = count < room ? count : room;
        if (TABLE_STREAM_ADDS_CR) {
            const char *lf = (const char *)memchr(bytes, '\n', take);
            if (lf) {
                size_t before = (size_t)(lf - bytes);
                memcpy(stream->next, bytes, before);
                stream->next += before;
                *stream->next++ = '\r';
                *stream->next++ = '\n';
                bytes += before + 1;
                count -= before + 1;
                continue;
            }
        }
        memcpy(stream->next, bytes, take);
        stream->next += take;
        bytes += take;
        count -= take;
    }
}
