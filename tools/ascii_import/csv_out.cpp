/*
 * Builds CSV rows in a buffer and hands them to a file descriptor when the next piece does not
 * fit. A field function asks fieldStart for the most bytes it can need, writes through the pointer
 * it gets, then sets used from where it stopped. A failed write stays in CsvOut::error and the
 * field functions do not report it, so a csvFlush after the last row both empties the buffer and
 * gives the outcome of the whole file. csvStart comes before all of this.
 */
#include "tools/ascii_import/csv_out.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#define CSV_BUFFER_SIZE (256 * 1024)

void csvStart(CsvOut *out, int fd)
{
    out->fd = fd;
    out->buffer.resize(CSV_BUFFER_SIZE);
    out->used = 0;
    out->firstField = true;
    out->error = 0;
    out->bytes = 0;
}

bool csvFlush(CsvOut *out)
{
    const char *p = out->buffer.data();
    size_t left = out->used;
    // Emptied whatever the write's outcome: room counts on a free buffer after a flush.
    out->used = 0;
    while (left > 0 && !out->error) {
        ssize_t written = write(out->fd, p, left);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno and would be repeated for ever, so it counts as EIO.
        if (written <= 0) {
            out->error = written < 0 ? errno : EIO;
            break;
        }
        out->bytes += written;
        p += written;
        left -= (size_t)written;
    }
    errno = out->error;
    return out->error == 0;
}

// Room for n more bytes in the buffer; a field longer than the buffer
// grows it once.
static char *room(CsvOut *out, size_t n)
{
    if (out->used + n > out->buffer.size()) {
        csvFlush(out);
        if (n > out->buffer.size())
            out->buffer.resize(n);
    }
    return out->buffer.data() + out->used;
}

static char *fieldStart(CsvOut *out, size_t most)
{
    // One byte more than asked, for the comma. The pointer is good until the next call of room,
    // which may flush or move the buffer.
    char *p = room(out, most + 1);
    if (!out->firstField)
        *p++ = ',';
    out->firstField = false;
    return p;
}

static bool endMarkerLine(const char *line, size_t left)
{
    return left >= 3 && line[0] == '\\' && line[1] == '.' &&
           (line[2] == '\n' || (left >= 4 && line[2] == '\r' && line[3] == '\n'));
}

bool csvText(CsvOut *out, const char *bytes, size_t length)
{
    bool quote = length == 0 || (length == 2 && bytes[0] == '\\' && bytes[1] == '.');
    bool endMarker = false;
    size_t quotes = 0;
    for (size_t i = 0; i < length; i++) {
        char c = bytes[i];
        if (c == '"') {
            quotes++;
        } else if (c == ',' || c == '\r') {
            quote = true;
        } else if (c == '\n') {
            quote = true;
            // The next line starts after this LF. A "\." that ends the text with no line end after
            // it does not count.
            endMarker = endMarker || endMarkerLine(bytes + i + 1, length - i - 1);
        }
    }
    quote = quote || quotes > 0;
    // The two outer quotes and one byte more per inner quote: a"b has length 3 and one quote, so 3
    // + 1 + 2 = 6 bytes, "a""b".
    char *p = fieldStart(out, length + quotes + 2);
    if (!quote) {
        memcpy(p, bytes, length);
        p += length;
    } else {
        *p++ = '"';
        if (quotes == 0) {
            if (length)
                memcpy(p, bytes, length);
            p += length;
        } else {
            for (size_t i = 0; i < length; i++) {
                *p++ = bytes[i];
                if (bytes[i] == '"')
                    *p++ = '"';
            }
        }
        *p++ = '"';
    }
    out->used = p - out->buffer.data();
    return endMarker;
}

void csvBare(CsvOut *out, const char *bytes, size_t length)
{
    char *p = fieldStart(out, length);
    if (length)
        memcpy(p, bytes, length);
    out->used = p + length - out->buffer.data();
}

void csvBlob(CsvOut *out, const char *hexDigits, size_t length)
{
    char *p = fieldStart(out, length + 2);
    *p++ = '\\';
    *p++ = 'x';
    for (size_t i = 0; i < length; i++) {
        char c = hexDigits[i];
        *p++ = c >= 'A' && c <= 'F' ? (char)(c - 'A' + 'a') : c;
    }
    out->used = p - out->buffer.data();
}

void csvEndRow(CsvOut *out)
{
    char *p = room(out, 2);
    p[0] = '\r';
    p[1] = '\n';
    out->used += 2;
    out->firstField = true;
}
