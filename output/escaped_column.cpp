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

// One step of the walk at a byte of the stop list, in order: a double-byte
// pair passes whole, a quote or backslash gets a backslash, a listed byte
// its substitute (or nothing), any other byte stands; an LF, also as a
// substitute, with its CR before it. Writes at most three bytes.
static Place putStep(Place at, const char *fromChars, const char *toChars)
{
    char *o = at.out;
    const unsigned char *p = at.text;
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
static char *putEscapedText(TableStream *stream, char *out, const unsigned char *text, const char *fromChars,
                            const char *toChars)
{
    const EscapedStops stops = escapedStops(fromChars, toChars);
    Place at = {out, text};
    for (;;) {
        at = copyRun(stream, at, stops);
        if (*at.text == '\0')
            return at.out;
        at = putStep(at, fromChars, toChars);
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
        if (text)
            out = putEscapedText(record->tableStream, out, (const unsigned char *)text, fromChars, toChars);
        endValue(record, out, quotes);
    }
    countValue(record);
    unpinRecord(db);
    return SERVER_OK;
}
