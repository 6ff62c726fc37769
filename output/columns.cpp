// The column calls and the row end: values and line ends in the table file.
#include "ascii_server.h"
#include "output/byte_runs.h"
#include "output/columns.h"
#include "output/decimal_text.h"
#include "output/host_message.h"
#include "output/number_column.h"
#include "output/table_stream.h"
#include "output/text_paths.h"
#include "server/database_record.h"

void putText(TableStream *stream, const char *text)
{
#if WIDE_PATHS
    if (codePath == ASCII_PATH_AVX512)
        return putTextAvx512(stream, text);
    if (codePath == ASCII_PATH_AVX2)
        return putTextAvx2(stream, text);
#endif
    putTextBase(stream, text);
}

// Out of line: the fast paths stay short.
__attribute__((noinline)) int32_t setNumColumnGeneral(DatabaseHandle db, DatabaseRecord *record, int32_t value)
{
    if (record->boxShowing)
        return refuseInsideBox(db);
    if (record->tableStream) {
        char *out = beginValue(record, false);
        endValue(record, putDecimal(out, value), false);
    }
    countValue(record);
    unpinLiveRecord(db);
    return SERVER_OK;
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverSetNumColumn(DatabaseHandle db, int32_t value)
{
#if WIDE_PATHS
    if (codePath == ASCII_PATH_AVX512)
        return setNumColumnAvx512(db, value);
#endif
    return setNumColumnWith<putDecimal>(db, value);
}

// The path's own function, by a jump: the call's arguments stay where they are.
extern "C" int32_t ASCII_SERVER_CALL ascii_serverSetStrColumn(DatabaseHandle db, const char *text, int32_t quoted)
{
#if WIDE_PATHS
    if (codePath == ASCII_PATH_AVX512)
        return setStrColumnAvx512(db, text, quoted);
    if (codePath == ASCII_PATH_AVX2)
        return setStrColumnAvx2(db, text, quoted);
#endif
    return setStrColumnBase(db, text, quoted);
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverSetLongColumn(DatabaseHandle db, const char *text)
{
    return ascii_serverSetStrColumn(db, text, 0);
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverSetNumCurrCol(DatabaseHandle db, int32_t count)
{
    DatabaseRecord *record = pinIdleRecord(db);
    if (!record)
        return SERVER_FAILED;
    record->columnCount = count;
    unpinLiveRecord(db);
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
            TableStream *stream = beginBox(record);
            showRowLengthMessage();
            endBox(record, stream);
            result = SERVER_FAILED;
        } else {
            tableStreamEndLine(record->tableStream);
        }
        if (tableStreamFailed(record->tableStream))
            result = SERVER_FAILED; // a full disk: the rows are not all on it
    } else if (record->boxShowing) {
        return refuseInsideBox(db);
    }
    record->columnCount = 0;
    unpinLiveRecord(db);
    return result;
}
