// The column calls and the row end: values and line ends in the table file.
#include "ascii_server.h"
#include "output/columns.h"
#include "output/host_message.h"
#include "output/table_stream.h"
#include "server/database_record.h"

static char numberText[12]; // the decimal text of one signed 32-bit value

void putText(TableStream *stream, const char *text)
{
    for (const char *p = text; *p; p++)
        if (*p != '\r')
            tableStreamPut(stream, *p);
}

void putSeparator(DatabaseRecord *record)
{
    if (record->columnCount != 0)
        tableStreamPut(record->tableStream, ',');
}

static bool isQuoted(int quoted)
{
    return (quoted & 0xFFFF) != 0;
}

void openTextValue(DatabaseRecord *record, int quoted)
{
    putSeparator(record);
    if (isQuoted(quoted))
        tableStreamPut(record->tableStream, '"');
}

void closeTextValue(DatabaseRecord *record, int quoted)
{
    if (isQuoted(quoted))
        tableStreamPut(record->tableStream, '"');
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverSetNumColumn(DatabaseHandle db, int32_t value)
{
    DatabaseRecord *record = pinRecord(db);
    if (!record)
        return SERVER_FAILED;
    if (record->tableStream) {
        putSeparator(record);
        _ltoa(value, numberText, 10);
        putText(record->tableStream, numberText);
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
        openTextValue(record, quoted);
        if (text)
            putText(record->tableStream, text);
        closeTextValue(record, quoted);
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
