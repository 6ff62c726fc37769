// Rows and their fields: the scan that splits the window into fields and
// undoes the escapes in place. A field's decoded bytes are never more than
// its raw ones, so each is written over its own input; a field with no
// escape and no CR LF is not moved at all.
#include "reader/input_window.h"

#include "format/byte_words.h"
#include "format/double_byte.h"

#include <stdlib.h>
#include <string.h>

// Sixteen bytes at a time with SSE2, else eight in a word (the 32-bit
// DLL). READER_WORD_SCAN picks the word path anywhere, so that the native
// tests check the 32-bit DLL's path too.
#if defined(__SSE2__) && !defined(READER_WORD_SCAN)
#define READER_SSE2 1
#include <emmintrin.h>
#endif

// The stop bytes of a field: NUL always (the window ends in one), CR and
// LF, the backslash where it escapes, and the quote (in a quoted field) or
// the comma (in an unquoted one). The scan finds them 64 bytes at a time
// and keeps the masks while the block's fields are split: one block test
// serves several fields.
#if defined(READER_SSE2)
// The stop bytes as vectors: a backslash that does not escape is NUL again.
struct StopBytes {
    __m128i zero, cr, lf, quote, comma, backslash, unquotedBackslash;
};

static inline StopBytes stopBytes(int escapes, int unquotedEscapes)
{
    StopBytes s = {_mm_setzero_si128(),
                   _mm_set1_epi8('\r'),
                   _mm_set1_epi8('\n'),
                   _mm_set1_epi8('"'),
                   _mm_set1_epi8(','),
                   _mm_set1_epi8(escapes ? '\\' : 0),
                   _mm_set1_epi8(unquotedEscapes ? '\\' : 0)};
    return s;
}

// Sixteen bytes: the bits of both kinds of field, at shift.
static inline void stopBits(const StopBytes &s, const unsigned char *p, int shift, uint64_t *quoted,
                            uint64_t *unquoted)
{
    __m128i v = _mm_loadu_si128((const __m128i *)p);
    __m128i common = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s.zero), _mm_cmpeq_epi8(v, s.cr)),
                                  _mm_cmpeq_epi8(v, s.lf));
    __m128i q = _mm_or_si128(common, _mm_or_si128(_mm_cmpeq_epi8(v, s.quote), _mm_cmpeq_epi8(v, s.backslash)));
    __m128i u =
        _mm_or_si128(common, _mm_or_si128(_mm_cmpeq_epi8(v, s.comma), _mm_cmpeq_epi8(v, s.unquotedBackslash)));
    *quoted |= (uint64_t)(unsigned)_mm_movemask_epi8(q) << shift;
    *unquoted |= (uint64_t)(unsigned)_mm_movemask_epi8(u) << shift;
}

// The masks of the 64 bytes from at on; bytes after the window's closing
// NUL are read (they lie in the buffer's slack) but never used, since the
// scan stops at that NUL first.
static inline void findStops(StopMasks *m, const StopBytes &s, const unsigned char *b, size_t at)
{
    uint64_t quoted = 0, unquoted = 0;
    stopBits(s, b + at, 0, &quoted, &unquoted);
    stopBits(s, b + at + 16, 16, &quoted, &unquoted);
    stopBits(s, b + at + 32, 32, &quoted, &unquoted);
    stopBits(s, b + at + 48, 48, &quoted, &unquoted);
    m->base = at;
    m->quoted = quoted;
    m->unquoted = unquoted;
}
#else
// Eight bytes at a time in a word; a backslash that does not escape is
// NUL again.
struct StopBytes {
    unsigned char backslash, unquotedBackslash;
};

static inline StopBytes stopBytes(int escapes, int unquotedEscapes)
{
    StopBytes s = {(unsigned char)(escapes ? '\\' : 0), (unsigned char)(unquotedEscapes ? '\\' : 0)};
    return s;
}

// Each byte's high bit gathered into one bit of a byte.
static inline uint64_t gatherBits(uint64_t highs)
{
    return ((highs >> 7) * 0x0102040810204080ull) >> 56;
}

static inline void findStops(StopMasks *m, const StopBytes &s, const unsigned char *b, size_t at)
{
    uint64_t quoted = 0, unquoted = 0;
    for (int k = 0; k < 8; k++) {
        uint64_t w;
        memcpy(&w, b + at + 8 * k, 8);
        uint64_t common = zeroBytes(w) | bytesEqual(w, '\r') | bytesEqual(w, '\n');
        uint64_t q = common | bytesEqual(w, '"') | (s.backslash ? bytesEqual(w, '\\') : 0);
        uint64_t u = common | bytesEqual(w, ',') | (s.unquotedBackslash ? bytesEqual(w, '\\') : 0);
        quoted |= gatherBits(q) << (8 * k);
        unquoted |= gatherBits(u) << (8 * k);
    }
    m->base = at;
    m->quoted = quoted;
    m->unquoted = unquoted;
}
#endif

// The first stop byte from i on for the kind of field.
static inline size_t nextStop(StopMasks *m, const StopBytes &s, const unsigned char *b, size_t i, int quoted)
{
    for (;;) {
        size_t k = i - m->base;
        if (k < 64) {
            uint64_t bits = (quoted ? m->quoted : m->unquoted) >> k;
            if (bits)
                return i + (size_t)__builtin_ctzll(bits);
            i = m->base + 64;
        }
        findStops(m, s, b, i);
    }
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

// Copies length bytes from from to the lower address to, the run of a
// field that moves down over its escapes. Short runs, the most, go a word
// at a time: each word is stored below the next one's source, and the last
// word is loaded before any store, so the overlap never matters.
static inline void copyDown(unsigned char *to, const unsigned char *from, size_t length)
{
    if (length < 8 || length > 64) {
        memmove(to, from, length);
        return;
    }
    uint64_t word, last;
    memcpy(&last, from + length - 8, 8);
    for (size_t k = 0; k + 8 < length; k += 8) {
        memcpy(&word, from + k, 8);
        memcpy(to + k, &word, 8);
    }
    memcpy(to + length - 8, &last, 8);
}

// Room for one more field than the row has, never more than the field
// limit (the scan's test for a full room is then the limit's test too); 0
// when there is no memory.
static int growFields(ascii_reader *r)
{
    size_t room = r->fieldRoom ? r->fieldRoom * 2 : 16;
    if (room > r->fieldLimit)
        room = r->fieldLimit;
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
    r->rowAt.offset = r->base + s->rowStart;
    r->rowAt.line = s->rowLine;
    r->rowAt.row = r->rowNumber;
    r->rowAt.field = 0;
    if (r->rowLimit && s->cursor - s->rowStart > r->rowLimit)
        return failAt(r, ASCII_READER_ERR_ROW_TOO_LONG, s->rowStart, s->rowLine, 0);
    if (!(r->flags & ASCII_READER_ANY_FIELD_COUNT)) {
        if (!r->expectedFields)
            r->expectedFields = r->fieldCount;
        else if (r->fieldCount != r->expectedFields) {
            failAt(r, ASCII_READER_ERR_FIELD_COUNT, s->rowStart, s->rowLine, 0);
            if (r->hasHeader)
                r->error.message = "a row has another number of values than the header has columns";
            return ASCII_READER_ERR_FIELD_COUNT;
        }
    }
    return ASCII_READER_ROW;
}

int scanRow(ascii_reader *r)
{
    RowScan *s = &r->scan;
    int escapes = !(r->flags & ASCII_READER_NO_ESCAPES);
    int unquotedEscapes = escapes && !(r->flags & ASCII_READER_UNQUOTED_LITERAL);
    const StopBytes stopSet = stopBytes(escapes, unquotedEscapes);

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
    // buffer's start, and loads it shifted. Quoted and unquoted fields have
    // loops of their own, so that each loop's tests are foreseeable.
    unsigned char *b = r->buffer;
    size_t end = r->end;
    int ended = r->inputEnded;
    size_t cursor = s->cursor, out = 0, runStart = 0, walkFrom = 0, fieldStart = 0;
    size_t count = 0, room = r->fieldRoom;
    ascii_field *fields = r->fields;
    uint64_t line = r->line, quoteLine = 0;
    StopMasks stops = s->stops; // still right for the bytes from the cursor on
    size_t i, next;
    int quoted, rowEnds;
#define SCAN_STORE()                                                                                               \
    (s->stops = stops, s->cursor = cursor, s->out = out, s->runStart = runStart, s->walkFrom = walkFrom,           \
     s->fieldStart = fieldStart, r->fieldCount = count, r->line = line)
#define SCAN_LOAD()                                                                                                \
    (stops = s->stops, b = r->buffer, end = r->end, ended = r->inputEnded, cursor = s->cursor, out = s->out,       \
     runStart = s->runStart, walkFrom = s->walkFrom, fieldStart = s->fieldStart)
    // More input is needed to decide at position at: read it and look
    // again from the label.
#define NEED_MORE(at, label)                                                                                       \
    do {                                                                                                           \
        cursor = (at);                                                                                             \
        SCAN_STORE();                                                                                              \
        int got = fillWindow(r, s->rowStart);                                                                      \
        if (got < 0)                                                                                               \
            return got;                                                                                            \
        SCAN_LOAD();                                                                                               \
        goto label;                                                                                                \
    } while (0)
#define FAIL(code, at, atLine) (SCAN_STORE(), failAt(r, code, at, atLine, (uint32_t)count + 1))
    // Copies the raw bytes before `to` that are not yet decoded.
#define COPY_RUN(to)                                                                                               \
    do {                                                                                                           \
        size_t runLength = (to)-runStart;                                                                          \
        if (out != runStart)                                                                                       \
            copyDown(b + out, b + runStart, runLength);                                                            \
        out += runLength;                                                                                          \
    } while (0)
    // A backslash at i: a pair's trail byte, or an escape of the byte
    // after it (CR LF after it: an escaped LF, which the line end rule
    // wrote as CR LF).
#define BACKSLASH(label)                                                                                           \
    do {                                                                                                           \
        if (backslashIsTrail(b, walkFrom, i)) {                                                                    \
            cursor = walkFrom = i + 1;                                                                             \
            goto label;                                                                                            \
        }                                                                                                          \
        if (i + 2 >= end && !ended)                                                                                \
            NEED_MORE(i, label);                                                                                   \
        if (i + 1 >= end)                                                                                          \
            return FAIL(ASCII_READER_ERR_BACKSLASH, i, line);                                                      \
        unsigned char escaped = b[i + 1];                                                                          \
        size_t taken = 2;                                                                                          \
        if (escaped == 0)                                                                                          \
            return FAIL(ASCII_READER_ERR_NUL, i + 1, line);                                                        \
        if (escaped == '\r' && i + 2 < end && b[i + 2] == '\n') {                                                  \
            escaped = '\n';                                                                                        \
            taken = 3;                                                                                             \
        }                                                                                                          \
        line += escaped == '\n';                                                                                   \
        COPY_RUN(i);                                                                                               \
        b[out++] = r->inverse[escaped];                                                                            \
        cursor = runStart = walkFrom = i + taken;                                                                  \
        goto label;                                                                                                \
    } while (0)

field:
    if (cursor == end && !ended)
        NEED_MORE(cursor, field);
    if (count == room) {
        if (count == r->fieldLimit)
            return FAIL(ASCII_READER_ERR_TOO_MANY_FIELDS, cursor, line);
        r->fieldCount = count;
        if (!growFields(r))
            return FAIL(ASCII_READER_ERR_MEMORY, cursor, line);
        room = r->fieldRoom;
        fields = r->fields;
    }
    quoted = cursor < end && b[cursor] == '"';
    if (quoted) {
        quoteLine = line;
        cursor++;
        fieldStart = out = runStart = walkFrom = cursor;
        goto inQuotes;
    }
    fieldStart = out = runStart = walkFrom = cursor;

unquoted:
    i = nextStop(&stops, stopSet, b, cursor, 0);
    if (b[i] == ',') {
        next = i + 1;
        rowEnds = 0;
    } else if (b[i] == '\n') {
        next = i + 1;
        rowEnds = 1;
        line++;
    } else if (b[i] == '\r') {
        if (i + 1 >= end && !ended)
            NEED_MORE(i, unquoted);
        if (i + 1 >= end || b[i + 1] != '\n') {
            cursor = walkFrom = i + 1; // a CR alone is a byte of the value
            goto unquoted;
        }
        next = i + 2;
        rowEnds = 1;
        line++;
    } else if (b[i] == '\\') {
        BACKSLASH(unquoted);
    } else { // NUL
        if (i < end)
            return FAIL(ASCII_READER_ERR_NUL, i, line);
        if (!ended)
            NEED_MORE(i, unquoted);
        next = i; // the input's last row, with no line end
        rowEnds = 1;
    }
    goto fieldEnds;

inQuotes:
    i = nextStop(&stops, stopSet, b, cursor, 1);
    if (b[i] == '"') {
        // It closes the field when a comma, a line end or the end of the
        // input follows; else it is a byte of the value.
        if (i + 2 >= end && !ended)
            NEED_MORE(i, inQuotes);
        // (Worked out without branches: what follows a value is as hard
        // to foresee as the value.)
        int last = i + 1 >= end;
        int comma = !last & (b[i + 1] == ',');
        int lf = !last & (b[i + 1] == '\n');
        int crlf = !last & (b[i + 1] == '\r') & (b[i + 2] == '\n') & (i + 2 < end);
        if (!(last | comma | lf | crlf)) {
            cursor = walkFrom = i + 1;
            goto inQuotes;
        }
        next = i + 1 + (size_t)(comma + lf + 2 * crlf);
        rowEnds = !comma;
        line += (uint64_t)(lf | crlf);
    } else if (b[i] == '\\') {
        BACKSLASH(inQuotes);
    } else if (b[i] == '\r') {
        if (i + 1 >= end && !ended)
            NEED_MORE(i, inQuotes);
        if (i + 1 < end && b[i + 1] == '\n') {
            // CR LF inside a value is the LF that was written.
            COPY_RUN(i);
            runStart = i + 1;
        }
        cursor = walkFrom = i + 1;
        goto inQuotes;
    } else if (b[i] == '\n') {
        line++;
        cursor = walkFrom = i + 1;
        goto inQuotes;
    } else { // NUL
        if (i < end)
            return FAIL(ASCII_READER_ERR_NUL, i, line);
        if (!ended)
            NEED_MORE(i, inQuotes);
        return FAIL(ASCII_READER_ERR_QUOTE, fieldStart - 1, quoteLine);
    }

fieldEnds:
    COPY_RUN(i);
    fields[count].bytes = (const char *)b + fieldStart;
    fields[count].length = out - fieldStart;
    fields[count].quoted = quoted;
    count++;
    cursor = next;
    if (!rowEnds)
        goto field;
    SCAN_STORE();
    return endRow(r);
#undef SCAN_STORE
#undef SCAN_LOAD
#undef NEED_MORE
#undef FAIL
#undef COPY_RUN
#undef BACKSLASH
}
