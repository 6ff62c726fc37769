// The reader's life: opening an input, its settings, the calls that read
// it, and closing.
#include "reader/reader_state.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

// Opens a reader on a file, a memory buffer or a read function, takes its settings, and hands out
// the header and rows. The three open calls share one constructor and then attach their own
// source. Settings are accepted only until the first request for the header or a row, which goes
// through begin and handles the header once, before any row is scanned. Errors are kept in the
// reader; a sticky one ends the reading, while a wrong field count lets the next row be read.
static int openReader(int input, ascii_reader **reader)
{
    if (!reader)
        return ASCII_READER_ERR_ARGUMENT;
    *reader = 0;
    // Zeroed memory leaves the file and array pointers null, so ascii_readerClose works on a
    // reader that has read nothing yet.
    ascii_reader *r = (ascii_reader *)calloc(1, sizeof *r);
    if (!r)
        return ASCII_READER_ERR_MEMORY;
    r->capacity = READER_FIRST_BUFFER;
    // The capacity counts input bytes only. The extra byte holds the zero that stops the scan, and
    // the slack follows it; fillMoved adds the same amount when the buffer grows.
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
    // Until replacements are set, each byte stands for itself; the zeros from calloc would turn
    // them all into NUL.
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
    // A null reader is refused in here, so the dereferences after the check are reached only with
    // a valid pointer.
    int result = openReader(INPUT_FILE, reader);
    if (result != ASCII_READER_OK)
        return result;
    (*reader)->file = fopen(path, "rb");
    if (!(*reader)->file) {
        // Closing may change errno, which the caller needs to learn why fopen failed.
        int cause = errno;
        ascii_readerClose(*reader);
        *reader = 0;
        errno = cause;
        return ASCII_READER_ERR_INPUT;
    }
    return ASCII_READER_OK;
}

// Only the pointer is kept, and pieces are copied into the window as it fills, so the caller's
// bytes must stay in place while rows are read. A null pointer is accepted with size 0 and reads
// as empty input.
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

// The function returns the count of bytes it stored, or 0 at the end of the input. A negative
// count, or one above the room it was given, becomes ASCII_READER_ERR_INPUT.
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

// The header, field array and error handed out lie in memory owned by the reader, so they end with
// it. A stream's context is left to the caller.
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

// Turns the writer's pairs round: "ab" with "xy" makes x read as a and y as b. The table is built
// from identity, so a second call replaces the first one's pairs instead of adding to them.
extern "C" int ASCII_SERVER_CALL ascii_readerSetReplacements(ascii_reader *reader, const char *fromChars,
                                                            const char *toChars)
{
    // The loop reads toChars at each position of fromChars, so it may be longer but not shorter.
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
        // One substitute can stand for one byte only: with "ab" and "xx", x reads as a and the
        // pair for b is passed over.
        if (from == '"' || from == '\\' || to == 0x01 || taken[to])
            continue; // never replaced, dropped, or the substitute of a byte listed earlier
        taken[to] = true;
        inverse[to] = from;
    }
    memcpy(reader->inverse, inverse, sizeof inverse);
    return ASCII_READER_OK;
}

// 0 means no limit. A header comment longer than the limit is refused as well.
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
    // The largest size stands for no limit, so comparisons with the field limit need no special
    // case for 0.
    reader->fieldLimit = maxFields ? maxFields : SIZE_MAX;
    return ASCII_READER_OK;
}

static int begin(ascii_reader *reader)
{
    reader->started = 1;
    if (reader->headerRead)
        return ASCII_READER_OK;
    // Set before the header is parsed, so a failed parse is not tried again; ascii_readerNextRow
    // then returns the sticky error.
    reader->headerRead = 1;
    if (reader->flags & ASCII_READER_NO_HEADER)
        return ASCII_READER_OK;
    return readHeader(reader);
}

// Null means either that there is no header or that reading it failed; ascii_readerError tells
// which. Asking for the header already closes the settings.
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
    // Comes before the error is cleared below, so the code and position of a sticky error stay
    // readable.
    if (reader->sticky)
        return reader->sticky;
    if (!reader->headerRead) {
        int result = begin(reader);
        if (result != ASCII_READER_OK)
            return result;
    }
    reader->error.code = ASCII_READER_OK;
    reader->error.message = "";
    // The field array is not allocated at opening, so its pointer is fetched again after the scan.
    int result = scanRow(reader);
    *fields = reader->fields;
    // A row with a wrong field count is still handed out with its fields; other errors and the end
    // of the input leave the count at 0.
    if (result == ASCII_READER_ROW || result == ASCII_READER_ERR_FIELD_COUNT)
        *count = reader->fieldCount;
    return result;
}

// Points into the reader, so the next row call may change what it shows; copy it to keep it.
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
