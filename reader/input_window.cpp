// The window of input bytes: its refills from the file, buffer or stream,
// and the error set at a place in it.
#include "reader/input_window.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static const char *errorText(int code)
{
    switch (code) {
    case ASCII_READER_OK:
        return "";
    case ASCII_READER_ERR_ARGUMENT:
        return "a wrong argument";
    case ASCII_READER_ERR_MEMORY:
        return "out of memory";
    case ASCII_READER_ERR_INPUT:
        return "the input cannot be read";
    case ASCII_READER_ERR_QUOTE:
        return "a quoted value is not closed before the end of the input";
    case ASCII_READER_ERR_BACKSLASH:
        return "a backslash is the last byte of the input";
    case ASCII_READER_ERR_FIELD_COUNT:
        return "a row has another number of values than the first row";
    case ASCII_READER_ERR_NUL:
        return "a NUL byte";
    case ASCII_READER_ERR_ROW_TOO_LONG:
        return "a row is longer than the limit";
    case ASCII_READER_ERR_HEADER:
        return "the leading comment is not a CREATE TABLE text";
    case ASCII_READER_ERR_TOO_MANY_FIELDS:
        return "a row has more values than the limit";
    }
    return "an unknown error";
}

int failAt(ascii_reader *reader, int code, size_t index, uint64_t line, uint32_t field)
{
    reader->error.code = code;
    reader->error.message = errorText(code);
    reader->error.at.offset = reader->base + index;
    reader->error.at.line = line;
    reader->error.at.row = reader->rowNumber;
    reader->error.at.field = field;
    if (code != ASCII_READER_ERR_FIELD_COUNT)
        reader->sticky = code;
    return code;
}

// Reads into buffer[end, capacity) from the input; returns the count, 0 at
// the end, or a negative number when the input cannot be read.
static ptrdiff_t readInput(ascii_reader *reader)
{
    unsigned char *into = reader->buffer + reader->end;
    size_t room = reader->capacity - reader->end;
    switch (reader->input) {
    case INPUT_FILE: {
        size_t got = fread(into, 1, room, reader->file);
        if (got == 0 && ferror(reader->file))
            return -1;
        return (ptrdiff_t)got;
    }
    case INPUT_MEMORY: {
        size_t left = reader->memorySize - reader->memoryTaken;
        size_t take = left < room ? left : room;
        if (take) // the bytes of an empty buffer may be null
            memcpy(into, reader->memory + reader->memoryTaken, take);
        reader->memoryTaken += take;
        return (ptrdiff_t)take;
    }
    default: {
        if (room > (size_t)PTRDIFF_MAX)
            room = (size_t)PTRDIFF_MAX;
        ptrdiff_t got = reader->read(reader->context, into, room);
        return got > (ptrdiff_t)room ? -1 : got;
    }
    }
}

static int fillMoved(ascii_reader *reader, size_t keepFrom);

// Moves the bytes from keepFrom on to the buffer's start; every position
// of the scan shifts with them.
static void dropBefore(ascii_reader *reader, size_t keepFrom)
{
    if (keepFrom == 0)
        return;
    memmove(reader->buffer, reader->buffer + keepFrom, reader->end - keepFrom);
    reader->end -= keepFrom;
    reader->buffer[reader->end] = 0; // the scan's stop at the window's end
    reader->base += keepFrom;
    RowScan *scan = &reader->scan;
    scan->stops.base = STOP_MASKS_NONE;
    scan->rowStart -= keepFrom;
    scan->cursor -= keepFrom;
    scan->out -= keepFrom;
    scan->runStart -= keepFrom;
    scan->walkFrom -= keepFrom;
    scan->fieldStart -= keepFrom;
}

int fillWindow(ascii_reader *reader, size_t keepFrom)
{
    if (reader->inputEnded)
        return 0;
    // The row's fields so far point into the buffer, which moves: they are
    // kept as offsets meanwhile.
    for (size_t i = 0; i < reader->fieldCount; i++)
        reader->starts[i] = (size_t)((const unsigned char *)reader->fields[i].bytes - reader->buffer) - keepFrom;
    int result = fillMoved(reader, keepFrom);
    for (size_t i = 0; i < reader->fieldCount; i++)
        reader->fields[i].bytes = (const char *)reader->buffer + reader->starts[i];
    return result;
}

static int fillMoved(ascii_reader *reader, size_t keepFrom)
{
    dropBefore(reader, keepFrom);
    if (reader->end == reader->capacity) {
        // The row fills the buffer: it grows, up to the row limit.
        if (reader->rowLimit && reader->end > reader->rowLimit)
            return failAt(reader, ASCII_READER_ERR_ROW_TOO_LONG, reader->scan.rowStart, reader->scan.rowLine, 0);
        size_t grown = reader->capacity * 2;
        if (grown < reader->capacity || grown > (size_t)-1 - 1 - READER_SLACK)
            return failAt(reader, ASCII_READER_ERR_MEMORY, reader->end, reader->line, 0);
        unsigned char *buffer = (unsigned char *)realloc(reader->buffer, grown + 1 + READER_SLACK);
        if (!buffer)
            return failAt(reader, ASCII_READER_ERR_MEMORY, reader->end, reader->line, 0);
        memset(buffer + reader->end, 0, grown - reader->end + 1 + READER_SLACK);
        reader->buffer = buffer;
        reader->capacity = grown;
    }
    reader->scan.stops.base = STOP_MASKS_NONE; // the bytes from the old end on change
    ptrdiff_t got = readInput(reader);
    if (got < 0)
        return failAt(reader, ASCII_READER_ERR_INPUT, reader->end, reader->line, 0);
    if (got == 0) {
        reader->inputEnded = 1;
        return 0;
    }
    reader->end += (size_t)got;
    reader->buffer[reader->end] = 0;
    // Zero the slack after a short read, so the block scan reads known bytes.
    memset(reader->buffer + reader->end + 1, 0, READER_SLACK);
    return 1;
}

