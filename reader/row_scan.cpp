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
// more by the kind of field; a stop not needed repeats NUL. Made once per
// row, in the form the block test takes.
#if defined(__SSE2__)
struct StopSet {
    __m128i stop[4];
};

static StopSet stopSet(unsigned char a, unsigned char b, unsigned char c, unsigned char d)
{
    StopSet set = {{_mm_set1_epi8((char)a), _mm_set1_epi8((char)b), _mm_set1_epi8((char)c), _mm_set1_epi8((char)d)}};
    return set;
}

// The first stop byte from i on, sixteen bytes at a time. The NUL after
// the window's last byte ends every scan; up to 15 bytes after it are
// read (they lie in the buffer's slack), never looked at.
static inline size_t findStop(const unsigned char *b, size_t i, const StopSet &s)
{
    const __m128i zero = _mm_setzero_si128();
    for (;; i += 16) {
        __m128i v = _mm_loadu_si128((const __m128i *)(b + i));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, s.stop[0])),
                                   _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s.stop[1]), _mm_cmpeq_epi8(v, s.stop[2])),
                                                _mm_cmpeq_epi8(v, s.stop[3])));
        unsigned mask = (unsigned)_mm_movemask_epi8(hit);
        if (mask)
            return i + (size_t)__builtin_ctz(mask);
    }
}
#else
struct StopSet {
    unsigned char stop[4];
};

static StopSet stopSet(unsigned char a, unsigned char b, unsigned char c, unsigned char d)
{
    StopSet set = {{a, b, c, d}};
    return set;
}

// The same, eight bytes at a time in a word.
static inline size_t findStop(const unsigned char *b, size_t i, const StopSet &s)
{
    for (;; i += 8) {
        uint64_t w;
        memcpy(&w, b + i, 8);
        uint64_t hit = zeroBytes(w) | bytesEqual(w, s.stop[0]) | bytesEqual(w, s.stop[1]) |
                       bytesEqual(w, s.stop[2]) | bytesEqual(w, s.stop[3]);
        if (hit)
            return i + (size_t)(__builtin_ctzll(hit) >> 3);
    }
}
#endif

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

// Room for one more field than the row has; 0 when there is no memory.
static int growFields(ascii_reader *r)
{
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
    const StopSet quotedStops = stopSet('"', '\r', '\n', (unsigned char)(escapes ? '\\' : 0));
    const StopSet unquotedStops = stopSet(',', '\r', '\n', (unsigned char)(unquotedEscapes ? '\\' : 0));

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
    r->rowNumber++;

    // The scan's state lives in locals (the decoded bytes are written
    // through a byte pointer, which would make the compiler reload every
    // field of the record); a refill stores it, moves the row to the
    // buffer's start, and loads it shifted.
    unsigned char *b = r->buffer;
    size_t end = r->end;
    int ended = r->inputEnded;
    size_t cursor = s->cursor, out = 0, runStart = 0, walkFrom = 0, fieldStart = 0, quoteAt = 0;
    size_t count = 0, room = r->fieldRoom;
    ascii_field *fields = r->fields;
    size_t *starts = r->starts;
    uint64_t line = r->line, quoteLine = 0;
    int state = AT_FIELD_START;
#define SCAN_STORE()                                                                                               \
    (s->cursor = cursor, s->out = out, s->runStart = runStart, s->walkFrom = walkFrom, s->fieldStart = fieldStart,  \
     s->quoteAt = quoteAt, r->fieldCount = count, r->line = line)
#define SCAN_LOAD()                                                                                                \
    (b = r->buffer, end = r->end, ended = r->inputEnded, cursor = s->cursor, out = s->out, runStart = s->runStart,  \
     walkFrom = s->walkFrom, fieldStart = s->fieldStart, quoteAt = s->quoteAt)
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
#define FAIL(code, at, atLine) (SCAN_STORE(), failAt(r, code, at, atLine, (uint32_t)count + 1))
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
        if (state == AT_FIELD_START) {
            if (cursor == end && !ended)
                NEED_MORE(cursor);
            if (count == room) {
                r->fieldCount = count;
                if (!growFields(r))
                    return FAIL(ASCII_READER_ERR_MEMORY, cursor, line);
                room = r->fieldRoom;
                fields = r->fields;
                starts = r->starts;
            }
            state = IN_UNQUOTED;
            if (cursor < end && b[cursor] == '"') {
                state = IN_QUOTED;
                quoteAt = cursor;
                quoteLine = line;
                cursor++;
            }
            fieldStart = out = runStart = walkFrom = cursor;
        }
        int quoted = state == IN_QUOTED;
        size_t i = findStop(b, cursor, quoted ? quotedStops : unquotedStops);
        unsigned char c = b[i];
        int rowEnds = 0;
        size_t next = i + 1; // where the scan goes on after the field
        if (c == ',') {
            // unquoted only: a comma is no stop inside quotes
        } else if (c == 0) {
            if (i < end)
                return FAIL(ASCII_READER_ERR_NUL, i, line);
            if (!ended)
                NEED_MORE(i);
            if (quoted)
                return FAIL(ASCII_READER_ERR_QUOTE, quoteAt, quoteLine);
            rowEnds = 1; // the input's last row, with no line end
            next = i;
        } else if (c == '\\') {
            if (backslashIsTrail(b, walkFrom, i)) {
                cursor = walkFrom = i + 1;
                continue;
            }
            if (i + 2 >= end && !ended)
                NEED_MORE(i); // the escaped byte, and the LF after it if it is a CR
            if (i + 1 >= end)
                return FAIL(ASCII_READER_ERR_BACKSLASH, i, line);
            unsigned char escaped = b[i + 1];
            size_t taken = 2;
            if (escaped == 0)
                return FAIL(ASCII_READER_ERR_NUL, i + 1, line);
            if (escaped == '\r' && i + 2 < end && b[i + 2] == '\n') {
                escaped = '\n'; // an escaped LF, which the line end rule wrote as CR LF
                taken = 3;
            }
            if (escaped == '\n')
                line++;
            COPY_RUN(i);
            b[out++] = r->inverse[escaped];
            cursor = runStart = walkFrom = i + taken;
            continue;
        } else if (c == '\r') {
            if (i + 1 >= end && !ended)
                NEED_MORE(i);
            if (i + 1 >= end || b[i + 1] != '\n') {
                cursor = walkFrom = i + 1; // a CR alone is a byte of the value
                continue;
            }
            if (quoted) {
                // CR LF inside a value is the LF that was written.
                COPY_RUN(i);
                runStart = cursor = walkFrom = i + 1;
                continue;
            }
            rowEnds = 1;
            next = i + 2;
            line++;
        } else if (c == '\n') {
            line++;
            if (quoted) {
                cursor = walkFrom = i + 1;
                continue;
            }
            rowEnds = 1;
        } else { // a quote, inside a quoted field
            if (i + 2 >= end && !ended)
                NEED_MORE(i);
            int closes = i + 1 >= end || b[i + 1] == ',' || b[i + 1] == '\n' ||
                         (b[i + 1] == '\r' && i + 2 < end && b[i + 2] == '\n');
            if (!closes) {
                cursor = walkFrom = i + 1;
                continue;
            }
            if (next == end) {
                rowEnds = 1;
            } else if (b[next] == ',') {
                next++;
            } else {
                rowEnds = 1;
                next += b[next] == '\r' ? 2 : 1;
                line++;
            }
        }
        // The field ends at i.
        COPY_RUN(i);
        starts[count] = fieldStart;
        fields[count].length = out - fieldStart;
        fields[count].quoted = quoted;
        count++;
        cursor = next;
        state = AT_FIELD_START;
        if (rowEnds) {
            SCAN_STORE();
            return endRow(r);
        }
    }
#undef SCAN_STORE
#undef SCAN_LOAD
#undef NEED_MORE
#undef FAIL
#undef COPY_RUN
}
