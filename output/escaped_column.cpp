// The escaping text column: a backslash before every double quote and
// backslash, replacement-list bytes written as a backslash and their
// substitute or left out, double-byte characters passed whole. The bytes go
// to the stream as the walk meets them: no copy, no second pass; runs of
// ordinary bytes are copied into the stream's buffer at once.
#include "ascii_server.h"
#include "output/byte_runs.h"
#include "output/columns.h"
#include "output/double_byte.h"
#include "output/table_stream.h"
#include "server/database_record.h"

static bool inRange(unsigned byte, unsigned low, unsigned high)
{
    return byte >= low && byte <= high;
}

// A pair when any of the three tests holds; all bounds inclusive.
bool isDoubleBytePair(const char *position)
{
    unsigned lead = (unsigned char)position[0];
    unsigned trail = (unsigned char)position[1];
    // Test 1: the lead and trail ranges of Shift_JIS (code page 932).
    bool test1 = (inRange(lead, 0x81, 0x9F) || inRange(lead, 0xE0, 0xFC)) &&
                 (inRange(trail, 0x40, 0x7E) || inRange(trail, 0x80, 0xFC));
    // Test 2: the two-byte range of the EUC encodings.
    bool test2 = inRange(lead, 0xA1, 0xFE) && inRange(trail, 0xA1, 0xFE);
    // Test 3: digits, letters and high bytes after a lead byte 0x81 to 0xFD.
    bool test3 = inRange(lead, 0x81, 0xFD) &&
                 (inRange(trail, 0x30, 0x39) || inRange(trail, 0x41, 0x5A) || inRange(trail, 0x61, 0x7A) ||
                  inRange(trail, 0x80, 0xFD));
    return test1 || test2 || test3;
}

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

// Every byte but these is copied as it is: the text's end, the two escaped
// bytes, a byte that may begin a double-byte pair (all of them are 0x81 or
// above), and, where the buffer takes the CRs, an LF. Listed bytes stop a
// run too.
static constexpr ByteStops escapedStops()
{
    ByteStops stops = {};
    stops.at[0] = true;
    stops.at[(unsigned char)'"'] = true;
    stops.at[(unsigned char)'\\'] = true;
    stops.at[(unsigned char)'\n'] = TABLE_STREAM_ADDS_CR;
    for (int byte = 0x80; byte <= 0xFF; byte++)
        stops.at[byte] = true;
    return stops;
}
static constexpr ByteStops escapedStop = escapedStops();

// The bytes of a replacement list, as a set.
struct ListedBytes {
    uint64_t bits[4];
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
        listed->bits[*f >> 6] |= (uint64_t)1 << (*f & 63);
        if (listed->count < 4)
            listed->first[listed->count] = *f;
        listed->count++;
    }
}

static bool isListed(const ListedBytes &listed, unsigned char byte)
{
    return (listed.bits[byte >> 6] >> (byte & 63)) & 1;
}

// One step of the walk at a byte that stops a run, in order: a double-byte
// pair passes whole, a quote or backslash gets a backslash, a listed byte
// its substitute (or nothing), any other byte stands; an LF, also as a
// substitute, with its CR where the buffer takes the CRs. Writes at most
// three bytes at *out and returns how many of the text's bytes it used.
static size_t putStep(char **out, const unsigned char *p, const char *fromChars, const char *toChars)
{
    char *o = *out;
    size_t used = 1;
    unsigned char byte = *p;
    int substitute;
    if (isDoubleBytePair((const char *)p)) {
        *o++ = (char)p[0];
        *o++ = (char)p[1];
        used = 2;
    } else if (byte == '"' || byte == '\\') {
        *o++ = '\\';
        *o++ = (char)byte;
    } else if ((substitute = substituteFor(byte, fromChars, toChars)) == NOT_LISTED) {
        if (TABLE_STREAM_ADDS_CR && byte == '\n')
            *o++ = '\r';
        *o++ = (char)byte;
    } else if (substitute != REPLACE_DROP) {
        *o++ = '\\';
        if (TABLE_STREAM_ADDS_CR && substitute == '\n')
            *o++ = '\r';
        *o++ = (char)substitute;
    }
    *out = o;
    return used;
}

// The rest of a long text: its length first, then runs found a word at a
// time (up to four listed bytes looked for in each word) and copied at once.
static void putLongEscapedText(TableStream *stream, const unsigned char *p, const ListedBytes &listed,
                               const char *fromChars, const char *toChars)
{
    auto wordStops = [&](uint64_t word) {
        if ((word & WORD_HIGHS) || wordHas(word, '"') || wordHas(word, '\\') ||
            (TABLE_STREAM_ADDS_CR && wordHas(word, '\n')))
            return true;
        if (listed.count > 4)
            return true; // looked at byte by byte
        // A text holds no 0 byte, so the unused places never match.
        return listed.count != 0 && (wordHas(word, listed.first[0]) || wordHas(word, listed.first[1]) ||
                                     wordHas(word, listed.first[2]) || wordHas(word, listed.first[3]));
    };
    auto byteStops = [&](unsigned char byte) { return escapedStop.at[byte] || isListed(listed, byte); };
    size_t count = strlen((const char *)p);
    while (count) {
        size_t run = runLength(p, count, wordStops, byteStops);
        tableStreamCopy(stream, (const char *)p, run);
        p += run;
        count -= run;
        if (!count)
            return;
        tableStreamEnsureRoom(stream, 3);
        size_t used = putStep(&stream->next, p, fromChars, toChars);
        p += used;
        count -= used;
    }
}

// Up to about SHORT_TEXT bytes of an escaped text, byte by byte at out,
// which has room for three times as many; the rest of the text (empty when
// it ended).
static const unsigned char *putShortEscapedText(char **out, const unsigned char *p, const ListedBytes &listed,
                                                const char *fromChars, const char *toChars)
{
    char *o = *out;
    for (int n = SHORT_TEXT; n > 0;) {
        unsigned char byte = *p;
        if (!escapedStop.at[byte] && !isListed(listed, byte)) {
            *o++ = (char)byte;
            p++;
            n--;
            continue;
        }
        if (byte == '\0')
            break;
        size_t used = putStep(&o, p, fromChars, toChars);
        p += used;
        n -= (int)used;
    }
    *out = o;
    return p;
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
            const unsigned char *rest =
                putShortEscapedText(&out, (const unsigned char *)text, listed, fromChars, toChars);
            if (*rest) {
                pauseValue(record, out);
                putLongEscapedText(record->tableStream, rest, listed, fromChars, toChars);
                out = resumeValue(record);
            }
        }
        endValue(record, out, quotes);
    }
    countValue(record);
    unpinRecord(db);
    return SERVER_OK;
}
