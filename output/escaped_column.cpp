// The escaping text column: a backslash before every double quote and
// backslash, replacement-list bytes written as a backslash and their
// substitute or left out, double-byte characters passed whole. The bytes go
// to the stream's buffer as the walk meets them, runs of ordinary bytes
// sixteen or eight at a time: no copy elsewhere, no second pass.
#include "ascii_server.h"
#include "output/byte_runs.h"
#include "output/columns.h"
#include "output/double_byte.h"
#include "output/table_stream.h"
#include "server/database_record.h"

#define NOT_LISTED (-1)

// The substitute for byte: the byte of toChars at the first position of
// byte in fromChars, or NOT_LISTED. A null list is an empty one, and a
// position past the end of toChars has no substitute: the byte then stands
// as if it were not listed. Neither list is read past its NUL.
static int substituteFor(unsigned char byte, const char *fromChars, const char *toChars)
{
    if (!fromChars || !toChars)
        return NOT_LISTED;
    for (size_t i = 0; fromChars[i]; i++) {
        if ((unsigned char)fromChars[i] != byte)
            continue;
        for (size_t j = 0; j <= i; j++)
            if (!toChars[j])
                return NOT_LISTED;
        return (unsigned char)toChars[i];
    }
    return NOT_LISTED;
}

// The bytes of a replacement list that a run looks for.
struct ListedBytes {
    size_t count;
    unsigned char first[4]; // the first four, 0 where there are fewer
};

static void listBytes(ListedBytes *listed, const char *fromChars, const char *toChars)
{
    *listed = ListedBytes();
    // Only a byte in both lists can have a substitute; the step decides.
    if (!fromChars || !toChars)
        return;
    for (const unsigned char *f = (const unsigned char *)fromChars; *f; f++) {
        if (listed->count < 4)
            listed->first[listed->count] = *f;
        listed->count++;
    }
}

// Where one step of the walk left the output and the text.
struct Step {
    char *out;
    const unsigned char *p;
};

// One step of the walk at a byte that stops a run, in order: a double-byte
// pair passes whole, a quote or backslash gets a backslash, a listed byte
// its substitute (or nothing), any other byte stands; an LF, also as a
// substitute, with its CR before it. Writes at most
// three bytes at out. (Both pointers come back by value, so that the
// callers' loops keep theirs in registers.)
static Step putStep(char *o, const unsigned char *p, const char *fromChars, const char *toChars)
{
    unsigned char byte = *p;
    int substitute;
    if (isDoubleBytePair((const char *)p)) {
        *o++ = (char)p[0];
        *o++ = (char)p[1];
        return {o, p + 2};
    }
    if (byte == '"' || byte == '\\') {
        *o++ = '\\';
        *o++ = (char)byte;
    } else if ((substitute = substituteFor(byte, fromChars, toChars)) == NOT_LISTED) {
        if (byte == '\n')
            *o++ = '\r';
        *o++ = (char)byte;
    } else if (substitute != REPLACE_DROP) {
        *o++ = '\\';
        if (substitute == '\n')
            *o++ = '\r';
        *o++ = (char)substitute;
    }
    return {o, p + 1};
}

// Writes an escaped text at out; hands the buffer over as it fills. Returns
// where the next byte goes, with room for at least two.
static char *putEscapedText(TableStream *stream, char *out, const unsigned char *p, const ListedBytes &listed,
                            const char *fromChars, const char *toChars)
{
    // A run stops at the text's NUL, a quote, a backslash, any byte from
    // 0x80 (a pair may begin there), an LF (its CR goes before it), and a
    // listed byte; a list of more than four makes every byte a stop,
    // and the step sorts them out.
    auto stopsIn = [&](uint64_t word) -> uint64_t {
        uint64_t stops = zeroBytes(word) | (word & WORD_HIGHS) | bytesEqual(word, '"') | bytesEqual(word, '\\') |
                         bytesEqual(word, '\n');
        if (listed.count > 4)
            return stops | WORD_HIGHS;
        // The unused places hold 0, which the NUL test covers already.
        for (size_t i = 0; i < listed.count; i++)
            stops |= bytesEqual(word, listed.first[i]);
        return stops;
    };
#if COPY_BLOCKS
    // The listed bytes as whole blocks, made once per text; the unused
    // places hold 0, which the NUL test covers already, so all four are
    // compared without a loop.
    const __m128i listed0 = _mm_set1_epi8((char)listed.first[0]), listed1 = _mm_set1_epi8((char)listed.first[1]),
                  listed2 = _mm_set1_epi8((char)listed.first[2]), listed3 = _mm_set1_epi8((char)listed.first[3]);
    const unsigned everyByte = listed.count > 4 ? 0xFFFF : 0;
    auto blockStopsIn = [&](__m128i block) -> unsigned {
        // High bytes by their own high bit.
        __m128i stops = _mm_or_si128(block, _mm_cmpeq_epi8(block, _mm_setzero_si128()));
        stops = _mm_or_si128(stops, _mm_cmpeq_epi8(block, _mm_set1_epi8('"')));
        stops = _mm_or_si128(stops, _mm_cmpeq_epi8(block, _mm_set1_epi8('\\')));
        stops = _mm_or_si128(stops, _mm_cmpeq_epi8(block, _mm_set1_epi8('\n')));
        stops = _mm_or_si128(stops, _mm_or_si128(_mm_cmpeq_epi8(block, listed0), _mm_cmpeq_epi8(block, listed1)));
        stops = _mm_or_si128(stops, _mm_or_si128(_mm_cmpeq_epi8(block, listed2), _mm_cmpeq_epi8(block, listed3)));
        return (unsigned)_mm_movemask_epi8(stops) | everyByte;
    };
#else
    auto blockStopsIn = [](int) { return 0u; };
#endif
    for (;;) {
        Copied copied = copyRun(stream, out, p, stopsIn, blockStopsIn);
        out = copied.out;
        p = copied.p;
        if (*p == '\0')
            return out;
        Step step = putStep(out, p, fromChars, toChars);
        out = step.out;
        p = step.p;
    }
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverSetStrReplaceColumn(DatabaseHandle db, const char *text, int32_t quoted,
                                                                     const char *fromChars, const char *toChars)
{
    DatabaseRecord *record = pinRecord(db);
    if (!record)
        return SERVER_FAILED;
    if (record->tableStream) {
        bool quotes = isQuoted(quoted);
        char *out = beginValue(record, quotes);
        if (text) {
            ListedBytes listed;
            listBytes(&listed, fromChars, toChars);
            out = putEscapedText(record->tableStream, out, (const unsigned char *)text, listed, fromChars, toChars);
        }
        endValue(record, out, quotes);
    }
    countValue(record);
    unpinRecord(db);
    return SERVER_OK;
}
