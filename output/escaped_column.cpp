// The escaping text column: a backslash before every double quote and
// backslash, replacement-list bytes written as a backslash and their
// substitute or left out, double-byte characters passed whole. The bytes go
// to the stream as the walk meets them: no copy, no second pass.
#include "ascii_server.h"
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

static void putEscapedText(TableStream *stream, const char *text, const char *fromChars, const char *toChars)
{
    const char *p = text;
    while (*p) {
        if (isDoubleBytePair(p)) {
            tableStreamPut(stream, p[0]);
            tableStreamPut(stream, p[1]);
            p += 2;
            continue;
        }
        unsigned char byte = (unsigned char)*p++;
        if (byte == '"' || byte == '\\') {
            tableStreamPut(stream, '\\');
            tableStreamPut(stream, byte);
            continue;
        }
        int substitute = substituteFor(byte, fromChars, toChars);
        if (substitute == NOT_LISTED) {
            tableStreamPut(stream, byte);
        } else if (substitute != REPLACE_DROP) {
            tableStreamPut(stream, '\\');
            tableStreamPut(stream, substitute);
        }
    }
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverSetStrReplaceColumn(DatabaseHandle db, const char *text, int32_t quoted,
                                                                     const char *fromChars, const char *toChars)
{
    DatabaseRecord *record = pinRecord(db);
    if (!record)
        return SERVER_FAILED;
    if (record->tableStream) {
        openTextValue(record, quoted);
        if (text)
            putEscapedText(record->tableStream, text, fromChars, toChars);
        closeTextValue(record, quoted);
    }
    countValue(record);
    unpinRecord(db);
    return SERVER_OK;
}
