// The column calls and the row end: values and line ends in the table file.
#include "ascii_server.h"
#include "output/byte_runs.h"
#include "output/columns.h"
#include "output/host_message.h"
#include "output/table_stream.h"
#include "server/database_record.h"


// A plain text's run stops at its end, at a CR (left out) and, where the
// buffer takes the CRs, at an LF.
static constexpr ByteStops plainStops()
{
    ByteStops stops = {};
    stops.at[0] = true;
    stops.at[(unsigned char)'\r'] = true;
    stops.at[(unsigned char)'\n'] = TABLE_STREAM_ADDS_CR;
    return stops;
}
static constexpr ByteStops plainStop = plainStops();

static bool plainWordStops(uint64_t word)
{
    return wordHas(word, '\r') || (TABLE_STREAM_ADDS_CR && wordHas(word, '\n'));
}

// The rest of a long text: its length first, then runs found a word at a
// time and copied at once.
static void putLongText(TableStream *stream, const unsigned char *p)
{
    size_t count = strlen((const char *)p);
    while (count) {
        size_t run = runLength(p, count, plainWordStops, [](unsigned char byte) { return plainStop.at[byte]; });
        tableStreamCopy(stream, (const char *)p, run);
        p += run;
        count -= run;
        if (!count)
            return;
        if (*p == '\n')
            tableStreamPut(stream, '\n');
        p++; // a CR is left out
        count--;
    }
}

// The length of _ltoa's decimal text of value: a minus sign for a negative
// value, then the digits. Counted without branches, so that numbers of
// every size cost the same.
static size_t decimalLength(int32_t value)
{
    uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    return (size_t)(value < 0) + 1 + (magnitude >= 10u) + (magnitude >= 100u) + (magnitude >= 1000u) +
           (magnitude >= 10000u) + (magnitude >= 100000u) + (magnitude >= 1000000u) + (magnitude >= 10000000u) +
           (magnitude >= 100000000u) + (magnitude >= 1000000000u);
}

// Up to SHORT_TEXT bytes of a plain text, byte by byte at out, which has
// room for twice as many; the rest of the text (empty when it ended).
static const unsigned char *putShortText(char **out, const unsigned char *p)
{
    char *o = *out;
    for (int n = SHORT_TEXT; n; n--) {
        unsigned char byte = *p;
        if (!plainStop.at[byte]) {
            *o++ = (char)byte;
            p++;
            continue;
        }
        if (byte == '\0')
            break;
        p++;
        if (byte == '\n') {
            *o++ = '\r';
            *o++ = '\n';
        } // a CR is left out
    }
    *out = o;
    return p;
}

void putText(TableStream *stream, const char *text)
{
    tableStreamEnsureRoom(stream, VALUE_ROOM);
    char *out = stream->next;
    const unsigned char *rest = putShortText(&out, (const unsigned char *)text);
    stream->next = out;
    if (*rest)
        putLongText(stream, rest);
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverSetNumColumn(DatabaseHandle db, int32_t value)
{
    DatabaseRecord *record = pinRecord(db);
    if (!record)
        return SERVER_FAILED;
    if (record->tableStream) {
        // The digits go straight into the buffer; what follows overwrites
        // their NUL.
        char *out = beginValue(record, false);
        _ltoa(value, out, 10);
        endValue(record, out + decimalLength(value), false);
    }
    countValue(record);
    unpinRecord(db);
    return SERVER_OK;
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverSetStrColumn(DatabaseHandle db, const char *text, int32_t quoted)
{
    DatabaseRecord *record = pinRecord(db);
    if (!record)
        return SERVER_FAILED;
    if (record->tableStream) {
        bool quotes = isQuoted(quoted);
        char *out = beginValue(record, quotes);
        if (text) {
            const unsigned char *rest = putShortText(&out, (const unsigned char *)text);
            if (*rest) {
                pauseValue(record, out);
                putLongText(record->tableStream, rest);
                out = resumeValue(record);
            }
        }
        endValue(record, out, quotes);
    }
    countValue(record);
    unpinRecord(db);
    return SERVER_OK;
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverSetLongColumn(DatabaseHandle db, const char *text)
{
    return ascii_serverSetStrColumn(db, text, 0);
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverSetNumCurrCol(DatabaseHandle db, int32_t count)
{
    DatabaseRecord *record = pinRecord(db);
    if (!record)
        return SERVER_FAILED;
    record->columnCount = count;
    unpinRecord(db);
    return SERVER_OK;
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverSendRow(DatabaseHandle db)
{
    DatabaseRecord *record = pinRecord(db);
    if (!record)
        return SERVER_FAILED;
    int32_t result = SERVER_OK;
    if (record->tableStream) {
        // The row-length check: the values already written stay, and no
        // line end follows them.
        if (record->expectedColumns != 0 && record->columnCount != record->expectedColumns) {
            showRowLengthMessage();
            result = SERVER_FAILED;
        } else {
            tableStreamPut(record->tableStream, '\n');
        }
        if (tableStreamFailed(record->tableStream))
            result = SERVER_FAILED; // a full disk: the rows are not all on it
    }
    record->columnCount = 0;
    unpinRecord(db);
    return result;
}
