// Rows and their fields: the scan that splits the window into fields and
// undoes the escapes in place. A field's decoded bytes are never more than
// its raw ones, so each is written over its own input; a field with no
// escape and no CR LF is not moved at all.
#include "reader/reader_state.h"

#include "output/byte_words.h"
#include "output/double_byte.h"

#include <stdlib.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The bytes a scan stops at: NUL always (the window ends in one), and four
// more by the kind of field; a stop not needed repeats NUL.
struct StopBytes {
    unsigned char stop[4];
};

// The first stop byte from i on. The NUL after the window's last byte
// ends every scan; up to 15 bytes after it are read, never looked at.
static inline size_t findStop(const unsigned char *b, size_t i, StopBytes s)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i s0 = _mm_set1_epi8((char)s.stop[0]), s1 = _mm_set1_epi8((char)s.stop[1]);
    const __m128i s2 = _mm_set1_epi8((char)s.stop[2]), s3 = _mm_set1_epi8((char)s.stop[3]);
    for (;; i += 16) {
        __m128i v = _mm_loadu_si128((const __m128i *)(b + i));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, s0)),
                                   _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s1), _mm_cmpeq_epi8(v, s2)),
                                                _mm_cmpeq_epi8(v, s3)));
        unsigned mask = (unsigned)_mm_movemask_epi8(hit);
        if (mask)
            return i + (size_t)__builtin_ctz(mask);
    }
#else
    for (;; i += 8) {
        uint64_t w;
        memcpy(&w, b + i, 8);
        uint64_t hit = zeroBytes(w) | bytesEqual(w, s.stop[0]) | bytesEqual(w, s.stop[1]) |
                       bytesEqual(w, s.stop[2]) | bytesEqual(w, s.stop[3]);
        if (hit)
            return i + (size_t)(__builtin_ctzll(hit) >> 3);
    }
#endif
}

// True when the backslash at `at` is the trail byte of a pair. from is a
// position the walk passes through, with no escape between it and at.
// The walk starts at the last byte that is surely the start of a step:
// the one after a byte that never completes a pair.
static bool backslashIsTrail(const unsigned char *b, size_t from, size_t at)
{
    if (at == from || !pairsWithBackslash(b[at - 1]))
        return false;
    size_t start = at - 1;
    while (start > from && pairTests.trail[b[start - 1]])
        start--;
    size_t walk = start;
    while (walk < at - 1)
        walk += isPairOf(b[walk], b[walk + 1]) ? 2 : 1;
    return walk == at - 1;
}

static int roomForField(ascii_reader *r)
{
    if (r->fieldCount < r->fieldRoom)
        return 1;
    size_t room = r->fieldRoom ? r->fieldRoom * 2 : 16;
    ascii_field *fields = (ascii_field *)realloc(r->fields, room * sizeof *fields);
    if (fields)
        r->fields = fields;
    size_t *starts = (size_t *)realloc(r->starts, room * sizeof *starts);
    if (starts)
        r->starts = starts;
    if (!fields || !starts)
        return 0;
    r->fieldRoom = room;
    return 1;
}

// The row is whole: hand out its fields and check their count.
static int endRow(ascii_reader *r)
{
    RowScan *s = &r->scan;
    const char *b = (const char *)r->buffer;
    for (size_t i = 0; i < r->fieldCount; i++)
        r->fields[i].bytes = b + r->starts[i];
    r->rowAt.offset = r->base + s->rowStart;
    r->rowAt.line = s->rowLine;
    r->rowAt.row = r->rowNumber;
    r->rowAt.field = 0;
    if (r->rowLimit && s->cursor - s->rowStart > r->rowLimit)
        return failAt(r, ASCII_READER_ERR_ROW_TOO_LONG, s->rowStart, s->rowLine, 0);
    if (!(r->flags & ASCII_READER_ANY_FIELD_COUNT)) {
        if (!r->expectedFields)
            r->expectedFields = r->fieldCount;
        else if (r->fieldCount != r->expectedFields)
            return failAt(r, ASCII_READER_ERR_FIELD_COUNT, s->rowStart, s->rowLine, 0);
    }
    return ASCII_READER_ROW;
}

int scanRow(ascii_reader *r)
{
    RowScan *s = &r->scan;
    int escapes = !(r->flags & ASCII_READER_NO_ESCAPES);
    int unquotedEscapes = escapes && !(r->flags & ASCII_READER_UNQUOTED_LITERAL);
    const StopBytes quotedStops = {{'"', '\r', '\n', (unsigned char)(escapes ? '\\' : 0)}};
    const StopBytes unquotedStops = {{',', '\r', '\n', (unsigned char)(unquotedEscapes ? '\\' : 0)}};

    // A new row starts where the last one ended.
    r->fieldCount = 0;
    if (s->cursor == r->end) {
        int got = fillWindow(r, s->cursor);
        if (got < 0)
            return got;
        if (got == 0 && s->cursor == r->end)
            return ASCII_READER_END;
    }
    s->rowStart = s->cursor;
    s->rowLine = r->line;
    s->state = AT_FIELD_START;
    r->rowNumber++;

    // The scan's positions live in locals; a refill stores them, moves the
    // row to the buffer's start, and loads them shifted.
    unsigned char *b = r->buffer;
    size_t cursor = s->cursor, out = s->out, runStart = s->runStart, walkFrom = s->walkFrom;
    int quoted = 0;
#define SCAN_STORE() (s->cursor = cursor, s->out = out, s->runStart = runStart, s->walkFrom = walkFrom)
#define SCAN_LOAD() (b = r->buffer, cursor = s->cursor, out = s->out, runStart = s->runStart, walkFrom = s->walkFrom)
    // More input is needed to decide at position at: read it and look again.
#define NEED_MORE(at)                                                                                              \
    do {                                                                                                           \
        cursor = (at);                                                                                             \
        SCAN_STORE();                                                                                              \
        int got = fillWindow(r, s->rowStart);                                                                      \
        if (got < 0)                                                                                               \
            return got;                                                                                            \
        SCAN_LOAD();                                                                                               \
        goto again;                                                                                                \
    } while (0)
    // Copies the raw bytes before `to` that are not yet decoded.
#define COPY_RUN(to)                                                                                               \
    do {                                                                                                           \
        size_t runLength = (to)-runStart;                                                                          \
        if (out != runStart)                                                                                       \
            memmove(b + out, b + runStart, runLength);                                                             \
        out += runLength;                                                                                          \
    } while (0)

    for (;;) {
    again:
        size_t end = r->end;
        int ended = r->inputEnded;
        if (s->state == AT_FIELD_START) {
            if (cursor == end && !ended)
                NEED_MORE(cursor);
            if (!roomForField(r))
                return failAt(r, ASCII_READER_ERR_MEMORY, cursor, r->line, (uint32_t)r->fieldCount + 1);
            quoted = cursor < end && b[cursor] == '"';
            if (quoted) {
                s->quoteAt = cursor;
                s->quoteLine = r->line;
                cursor++;
            }
            s->fieldStart = out = runStart = walkFrom = cursor;
            s->state = quoted ? IN_QUOTED : IN_UNQUOTED;
        }
        quoted = s->state == IN_QUOTED;
        size_t i = findStop(b, cursor, quoted ? quotedStops : unquotedStops);
        unsigned char c = b[i];
        int fieldEnds = 0, rowEnds = 0;
        size_t next = i + 1; // where the scan goes on after the stop
        if (c == 0) {
            if (i < end)
                return failAt(r, ASCII_READER_ERR_NUL, i, r->line, (uint32_t)r->fieldCount + 1);
            if (!ended)
                NEED_MORE(i);
            if (quoted)
                return failAt(r, ASCII_READER_ERR_QUOTE, s->quoteAt, s->quoteLine, (uint32_t)r->fieldCount + 1);
            fieldEnds = rowEnds = 1; // the input's last row, with no line end
            next = i;
        } else if (c == '\\') {
            if (backslashIsTrail(b, walkFrom, i)) {
                cursor = walkFrom = i + 1;
                continue;
            }
            if (i + 2 >= end && !ended)
                NEED_MORE(i); // the escaped byte, and the LF after it if it is a CR
            if (i + 1 >= end)
                return failAt(r, ASCII_READER_ERR_BACKSLASH, i, r->line, (uint32_t)r->fieldCount + 1);
            unsigned char escaped = b[i + 1];
            size_t taken = 2;
            if (escaped == 0)
                return failAt(r, ASCII_READER_ERR_NUL, i + 1, r->line, (uint32_t)r->fieldCount + 1);
            if (escaped == '\r' && i + 2 < end && b[i + 2] == '\n') {
                escaped = '\n'; // an escaped LF, which the line end rule wrote as CR LF
                taken = 3;
            }
            if (escaped == '\n')
                r->line++;
            COPY_RUN(i);
            b[out++] = r->inverse[escaped];
            cursor = runStart = walkFrom = i + taken;
            continue;
        } else if (c == '\r') {
            if (i + 1 >= end && !ended)
                NEED_MORE(i);
            if (i + 1 < end && b[i + 1] == '\n') {
                if (quoted) {
                    // CR LF inside a value is the LF that was written.
                    COPY_RUN(i);
                    runStart = i + 1;
                } else {
                    fieldEnds = rowEnds = 1;
                    next = i + 2;
                    r->line++;
                }
            }
            if (!fieldEnds) {
                cursor = walkFrom = i + 1;
                continue;
            }
        } else if (c == '\n') {
            r->line++;
            if (quoted) {
                cursor = walkFrom = i + 1;
                continue;
            }
            fieldEnds = rowEnds = 1;
        } else if (c == ',') {
            fieldEnds = 1; // unquoted only: a comma is no stop inside quotes
        } else { // a quote, inside a quoted field
            if (i + 2 >= end && !ended)
                NEED_MORE(i);
            int closes = i + 1 >= end || b[i + 1] == ',' || b[i + 1] == '\n' ||
                         (b[i + 1] == '\r' && i + 2 < end && b[i + 2] == '\n');
            if (!closes) {
                cursor = walkFrom = i + 1;
                continue;
            }
            fieldEnds = 1;
            next = i + 1;
            if (next == end) {
                rowEnds = 1;
            } else if (b[next] == ',') {
                next++;
            } else {
                rowEnds = 1;
                next += b[next] == '\r' ? 2 : 1;
                r->line++;
            }
        }
        // The field ends at i.
        COPY_RUN(i);
        r->starts[r->fieldCount] = s->fieldStart;
        r->fields[r->fieldCount].length = out - s->fieldStart;
        r->fields[r->fieldCount].quoted = quoted;
        r->fieldCount++;
        cursor = next;
        s->state = AT_FIELD_START;
        if (rowEnds) {
            SCAN_STORE();
            return endRow(r);
        }
    }
#undef SCAN_STORE
#undef SCAN_LOAD
#undef NEED_MORE
#undef COPY_RUN
}
