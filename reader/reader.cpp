// The reader's life: opening an input, its settings, the window of input
// bytes and its refills, errors, and closing.
#include "reader/reader_state.h"

#include <errno.h>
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

static int openReader(int input, ascii_reader **reader)
{
    if (!reader)
        return ASCII_READER_ERR_ARGUMENT;
    *reader = 0;
    ascii_reader *r = (ascii_reader *)calloc(1, sizeof *r);
    if (!r)
        return ASCII_READER_ERR_MEMORY;
    r->capacity = READER_FIRST_BUFFER;
    r->buffer = (unsigned char *)calloc(1, r->capacity + 1 + READER_SLACK);
    if (!r->buffer) {
        free(r);
        return ASCII_READER_ERR_MEMORY;
    }
    r->input = input;
    r->line = 1;
    r->fieldLimit = ASCII_READER_DEFAULT_FIELD_LIMIT;
    r->scan.stops.base = STOP_MASKS_NONE;
    r->error.message = "";
    for (unsigned byte = 0; byte < 256; byte++)
        r->inverse[byte] = (unsigned char)byte;
    *reader = r;
    return ASCII_READER_OK;
}

extern "C" int ASCII_SERVER_CALL ascii_readerOpenFile(const char *path, ascii_reader **reader)
{
    if (!path) {
        if (reader)
            *reader = 0;
        return ASCII_READER_ERR_ARGUMENT;
    }
    int result = openReader(INPUT_FILE, reader);
    if (result != ASCII_READER_OK)
        return result;
    (*reader)->file = fopen(path, "rb");
    if (!(*reader)->file) {
        int cause = errno;
        ascii_readerClose(*reader);
        *reader = 0;
        errno = cause;
        return ASCII_READER_ERR_INPUT;
    }
    return ASCII_READER_OK;
}

extern "C" int ASCII_SERVER_CALL ascii_readerOpenBuffer(const void *bytes, size_t size, ascii_reader **reader)
{
    if (!bytes && size) {
        if (reader)
            *reader = 0;
        return ASCII_READER_ERR_ARGUMENT;
    }
    int result = openReader(INPUT_MEMORY, reader);
    if (result != ASCII_READER_OK)
        return result;
    (*reader)->memory = (const unsigned char *)bytes;
    (*reader)->memorySize = size;
    return ASCII_READER_OK;
}

extern "C" int ASCII_SERVER_CALL ascii_readerOpenStream(ascii_readerReadFunction read, void *context,
                                                       ascii_reader **reader)
{
    if (!read) {
        if (reader)
            *reader = 0;
        return ASCII_READER_ERR_ARGUMENT;
    }
    int result = openReader(INPUT_STREAM, reader);
    if (result != ASCII_READER_OK)
        return result;
    (*reader)->read = read;
    (*reader)->context = context;
    return ASCII_READER_OK;
}

extern "C" void ASCII_SERVER_CALL ascii_readerClose(ascii_reader *reader)
{
    if (!reader)
        return;
    if (reader->file)
        fclose(reader->file);
    free(reader->buffer);
    free(reader->fields);
    free(reader->starts);
    free(reader->headerText);
    free(reader->headerColumns);
    free(reader);
}

extern "C" int ASCII_SERVER_CALL ascii_readerSetFlags(ascii_reader *reader, unsigned flags)
{
    if (!reader || reader->started)
        return ASCII_READER_ERR_ARGUMENT;
    reader->flags = flags;
    return ASCII_READER_OK;
}

extern "C" int ASCII_SERVER_CALL ascii_readerSetReplacements(ascii_reader *reader, const char *fromChars,
                                                            const char *toChars)
{
    if (!reader || reader->started || !fromChars || !toChars || strlen(toChars) < strlen(fromChars))
        return ASCII_READER_ERR_ARGUMENT;
    unsigned char inverse[256];
    bool listed[256] = {}, taken[256] = {};
    for (unsigned byte = 0; byte < 256; byte++)
        inverse[byte] = (unsigned char)byte;
    for (size_t i = 0; fromChars[i]; i++) {
        unsigned char from = (unsigned char)fromChars[i], to = (unsigned char)toChars[i];
        if (listed[from])
            continue; // the writer takes a byte's first position
        listed[from] = true;
        if (from == '"' || from == '\\' || to == 0x01 || taken[to])
            continue; // never replaced, dropped, or the substitute of a byte listed earlier
        taken[to] = true;
        inverse[to] = from;
    }
    memcpy(reader->inverse, inverse, sizeof inverse);
    return ASCII_READER_OK;
}

extern "C" int ASCII_SERVER_CALL ascii_readerSetRowLimit(ascii_reader *reader, size_t maxRowBytes)
{
    if (!reader || reader->started)
        return ASCII_READER_ERR_ARGUMENT;
    reader->rowLimit = maxRowBytes;
    return ASCII_READER_OK;
}

extern "C" int ASCII_SERVER_CALL ascii_readerSetFieldLimit(ascii_reader *reader, size_t maxFields)
{
    if (!reader || reader->started)
        return ASCII_READER_ERR_ARGUMENT;
    reader->fieldLimit = maxFields ? maxFields : SIZE_MAX;
    return ASCII_READER_OK;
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

static int begin(ascii_reader *reader)
{
    reader->started = 1;
    if (reader->headerRead)
        return ASCII_READER_OK;
    reader->headerRead = 1;
    if (reader->flags & ASCII_READER_NO_HEADER)
        return ASCII_READER_OK;
    return readHeader(reader);
}

extern "C" const ascii_header *ASCII_SERVER_CALL ascii_readerHeader(ascii_reader *reader)
{
    if (!reader)
        return 0;
    if (!reader->headerRead && begin(reader) != ASCII_READER_OK)
        return 0;
    return reader->hasHeader ? &reader->header : 0;
}

extern "C" int ASCII_SERVER_CALL ascii_readerNextRow(ascii_reader *reader, const ascii_field **fields,
                                                    size_t *count)
{
    if (count)
        *count = 0;
    if (!reader || !fields || !count)
        return ASCII_READER_ERR_ARGUMENT;
    *fields = reader->fields;
    if (reader->sticky)
        return reader->sticky;
    if (!reader->headerRead) {
        int result = begin(reader);
        if (result != ASCII_READER_OK)
            return result;
    }
    reader->error.code = ASCII_READER_OK;
    reader->error.message = "";
    int result = scanRow(reader);
    *fields = reader->fields;
    if (result == ASCII_READER_ROW || result == ASCII_READER_ERR_FIELD_COUNT)
        *count = reader->fieldCount;
    return result;
}

extern "C" const ascii_reader_error *ASCII_SERVER_CALL ascii_readerError(const ascii_reader *reader)
{
    static const ascii_reader_error none = {ASCII_READER_ERR_ARGUMENT, {0, 0, 0, 0}, "a wrong argument"};
    return reader ? &reader->error : &none;
}

extern "C" void ASCII_SERVER_CALL ascii_readerRowPosition(const ascii_reader *reader,
                                                         ascii_reader_position *position)
{
    if (!position)
        return;
    if (!reader) {
        memset(position, 0, sizeof *position);
        return;
    }
    *position = reader->rowAt;
}
