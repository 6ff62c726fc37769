// The column calls and the row end: values and line ends in the table file.
#include "ascii_server.h"
#include "output/byte_runs.h"
#include "output/columns.h"
#include "output/decimal_text.h"
#include "output/host_message.h"
#include "output/table_stream.h"
#include "server/database_record.h"

// Writes a plain text at out; hands the buffer over as it fills. Returns
// where the next byte goes, with room for at least two.
static char *putPlainText(TableStream *stream, char *out, const unsigned char *text)
{
    Place at = {out, text};
    for (;;) {
        at = copyRun(stream, at, PLAIN_STOPS);
        unsigned char byte = *at.text++;
        if (byte == '\0')
            return at.out;
        if (byte == '\n') {
            *at.out++ = '\r';
            *at.out++ = '\n';
        } // a CR is left out
    }
}

void putText(TableStream *stream, const char *text)
{
    char *out = tableStreamRoomAt(stream, stream->next, VALUE_ROOM);
    stream->next = putPlainText(stream, out, (const unsigned char *)text);
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverSetNumColumn(DatabaseHandle db, int32_t value)
{
    DatabaseRecord *record = pinRecord(db);
    if (!record)
        return SERVER_FAILED;
    if (record->tableStream) {
        // The digits go straight into the buffer.
        char *out = beginValue(record, false);
        endValue(record, putDecimal(out, value), false);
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
        if (text)
            out = putPlainText(record->tableStream, out, (const unsigned char *)text);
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
            tableStreamEndLine(record->tableStream);
        }
        if (tableStreamFailed(record->tableStream))
            result = SERVER_FAILED; // a full disk: the rows are not all on it
    }
    record->columnCount = 0;
    unpinRecord(db);
    return result;
}
