// The Windows table stream: the C runtime's text stream, which writes every
// LF as CR LF. Once the stream reports an error, later bytes are dropped.
#include "output/table_stream.h"

#include <stdio.h>

TableStream *tableStreamOpen(const char *name)
{
    return (TableStream *)fopen(name, "w");
}

void tableStreamPut(TableStream *stream, int byte)
{
    FILE *file = (FILE *)stream;
    if (!ferror(file))
        putc(byte, file);
}

void tableStreamWrite(TableStream *stream, const char *bytes, size_t count)
{
    FILE *file = (FILE *)stream;
    if (!ferror(file))
        fwrite(bytes, 1, count, file);
}

int tableStreamFlush(TableStream *stream)
{
    FILE *file = (FILE *)stream;
    if (!ferror(file))
        fflush(file);
    return ferror(file) ? -1 : 0;
}

int tableStreamClose(TableStream *stream)
{
    FILE *file = (FILE *)stream;
    bool failed = ferror(file) != 0;
    if (fclose(file) != 0)
        failed = true;
    return failed ? -1 : 0;
}

int tableStreamFailed(TableStream *stream)
{
    return ferror((FILE *)stream) ? 1 : 0;
}
