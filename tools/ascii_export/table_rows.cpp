#include "tools/ascii_export/table_rows.h"

#include "format/text_escapes.h"
#include "format/value_forms.h"
#include "tools/common/send_value.h"

#include <pthread.h>
#include <stdint.h>
#include <string.h>

#include <charconv>
#include <string>
#include <vector>

// ---- batches

// What a value is once formed (the call it is sent by), and when read.
enum ValueKind : uint8_t {
    FORM_NUMBER = SEND_NUMBER,         // a 32-bit integer for the number column
    FORM_PLAIN = SEND_FORM,            // the forms' text for the long column
    FORM_TEXT = SEND_TEXT,             // the bytes' text for the escaped column, today's list
    FORM_TEXT_LEADS = SEND_TEXT_LEADS, // the same with the listed leads
    READ_INTEGER = SEND_KINDS,         // integer (a 32-bit one is sent as it is)
    READ_REAL,     // real
    READ_TEXT,     // bytes of the batch, NUL-ended
    READ_BLOB,     // bytes of the batch
    READ_NULL,
};

struct Value {
    ValueKind kind;
    uint32_t length; // of a text or BLOB
    union {
        int64_t integer;
        double real;
        size_t offset; // into bytes (texts, BLOBs) or forms (FORM_PLAIN)
    };
};

// Rows and values a batch holds at most, and the bytes after which it takes
// no more rows.
#define BATCH_ROWS 4096
#define FIRST_BATCH_ROWS 64
#define BATCH_VALUES 32768
#define BATCH_BYTES (1024 * 1024)
// Batches in the ring: each stage can hold one and have the next ready.
#define RING_BATCHES 8
// Forming a real's digits costs more than reading it: two threads form.
#define FORMING_THREADS 2

enum Stage { STAGE_READ, STAGE_FORM, STAGE_WRITE, STAGE_COUNT };

struct Batch {
    int stage = STAGE_READ;      // the stage whose turn it is
    pthread_cond_t turned = PTHREAD_COND_INITIALIZER; // its stage changed
    int64_t firstRow = 0;        // the table's row number of its first row, from 0
    size_t rows = 0;
    std::vector<Value> values;   // rows × columns
    std::string bytes;           // texts and BLOBs as read
    std::vector<char> forms;     // digits and literals, each NUL-ended; offset 0 is an empty text
    size_t formsUsed = 0;
    bool last = false;           // no batch follows
    bool failed = false;         // the row after its rows cannot go on
    bool failedInRow = false;    // why names a value of that row, not the reading
    std::string why;
    int64_t paired = 0;          // texts with a paired backslash
    size_t firstPairedRow = 0;   // of the batch
    int firstPairedColumn = 0;
};

struct Ring {
    Batch batches[RING_BATCHES];
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

    bool stop = false;           // the writing stage failed: read no more (under lock)
    int64_t lastSequence = INT64_MAX; // the number of the last batch, once read (under lock)
    const RowsRun *run;
    int columns;
    size_t batchRows;            // rows a batch holds at most
    std::vector<std::string> columnNames;
};

// The batch of that number once it has come to the stage; null when the
// table has fewer batches.
static Batch *awaitTurn(Ring *ring, int64_t sequence, int stage)
{
    Batch *batch = &ring->batches[sequence % RING_BATCHES];
    pthread_mutex_lock(&ring->lock);
    while (batch->stage != stage && sequence <= ring->lastSequence)
        pthread_cond_wait(&batch->turned, &ring->lock);
    bool past = sequence > ring->lastSequence;
    pthread_mutex_unlock(&ring->lock);
    return past ? 0 : batch;
}

static void passOn(Ring *ring, Batch *batch, int64_t sequence, int stage)
{
    pthread_mutex_lock(&ring->lock);
    batch->stage = (stage + 1) % STAGE_COUNT;
    pthread_cond_broadcast(&batch->turned);
    if (stage == STAGE_READ && batch->last) {
        // Whoever waits for a batch past it waits no more.
        ring->lastSequence = sequence;
        for (Batch &other : ring->batches)
            pthread_cond_broadcast(&other.turned);
    }
    pthread_mutex_unlock(&ring->lock);
}

static bool stopped(Ring *ring)
{
    pthread_mutex_lock(&ring->lock);
    bool stop = ring->stop;
    pthread_mutex_unlock(&ring->lock);
    return stop;
}

// ---- reading

static void readValue(sqlite3_stmt *select, int column, Batch *batch, Value *value)
{
    int type = sqlite3_column_type(select, column);
    switch (type) {
    case SQLITE_INTEGER:
        value->kind = READ_INTEGER;
        value->integer = sqlite3_column_int64(select, column);
        return;
    case SQLITE_FLOAT:
        value->kind = READ_REAL;
        value->real = sqlite3_column_double(select, column);
        return;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        bool text = type == SQLITE_TEXT;
        const void *bytes = text ? (const void *)sqlite3_column_text(select, column) : sqlite3_column_blob(select, column);
        int length = sqlite3_column_bytes(select, column);
        value->kind = text ? READ_TEXT : READ_BLOB;
        value->offset = batch->bytes.size();
        value->length = (uint32_t)length;
        if (length > 0)
            batch->bytes.append((const char *)bytes, (size_t)length);
        if (text)
            batch->bytes.push_back('\0');
        return;
    }
    default:
        value->kind = READ_NULL;
        return;
    }
}

// Fills a batch with the next rows; the last one says so, and why it ended
// early when it did.
static void readBatch(Ring *ring, Batch *batch, int64_t sequence, int64_t firstRow)
{
    // The first batches are small, so that the other stages start soon.
    size_t most = sequence < 8 ? (size_t)FIRST_BATCH_ROWS << sequence : ring->batchRows;
    if (most > ring->batchRows)
        most = ring->batchRows;
    sqlite3_stmt *select = ring->run->select;
    int columns = ring->columns;
    batch->firstRow = firstRow;
    batch->rows = 0;
    batch->values.resize(ring->batchRows * columns);
    batch->bytes.clear();
    batch->last = batch->failed = batch->failedInRow = false;
    if (stopped(ring)) {
        batch->last = true;
        return;
    }
    while (batch->rows < most && batch->bytes.size() < BATCH_BYTES) {
        int rc = sqlite3_step(select);
        if (rc == SQLITE_DONE) {
            batch->last = true;
            return;
        }
        if (rc != SQLITE_ROW) {
            batch->last = batch->failed = true;
            batch->why = std::string("cannot be read: ") + sqlite3_errmsg(sqlite3_db_handle(select));
            return;
        }
        Value *row = &batch->values[batch->rows * columns];
        for (int column = 0; column < columns; column++)
            readValue(select, column, batch, &row[column]);
        batch->rows++;
    }
}

// ---- forming

// Room for need bytes at the end of the forms; grows them only when the
// batch holds more than it ever did.
static char *formRoom(Batch *batch, size_t need)
{
    if (batch->formsUsed + need > batch->forms.size())
        batch->forms.resize(2 * (batch->formsUsed + need));
    return batch->forms.data() + batch->formsUsed;
}

// Takes the length bytes written at formRoom, and their NUL; their offset.
static size_t takeForm(Batch *batch, size_t length)
{
    size_t offset = batch->formsUsed;
    batch->forms[offset + length] = '\0';
    batch->formsUsed += length + 1;
    return offset;
}

static void failValue(Ring *ring, Batch *batch, size_t row, int column, const char *what)
{
    batch->failed = batch->failedInRow = true;
    batch->rows = row; // the rows before it can be written
    batch->why = "column " + ring->columnNames[column] + what;
}

// Every value of the batch in the form the library takes; stops at the
// first that cannot be carried.
static void formBatch(Ring *ring, Batch *batch)
{
    const bool strict = ring->run->strictEscapes;
    int columns = ring->columns;
    batch->paired = 0;
    formRoom(batch, 1);
    batch->formsUsed = 0;
    takeForm(batch, 0); // offset 0: the empty text of NULL
    size_t rows = batch->rows;
    for (size_t row = 0; row < rows; row++) {
        Value *value = &batch->values[row * columns];
        for (int column = 0; column < columns; column++, value++) {
            switch (value->kind) {
            case READ_INTEGER:
                if (value->integer >= INT32_MIN && value->integer <= INT32_MAX) {
                    value->kind = FORM_NUMBER;
                } else {
                    char *digits = formRoom(batch, 24);
                    std::to_chars_result end = std::to_chars(digits, digits + 23, value->integer);
                    value->offset = takeForm(batch, (size_t)(end.ptr - digits));
                    value->kind = FORM_PLAIN;
                }
                break;
            case READ_REAL: {
                size_t length = realForm(value->real, formRoom(batch, REAL_FORM_SIZE));
                value->offset = takeForm(batch, length);
                value->kind = FORM_PLAIN;
                break;
            }
            case READ_BLOB: {
                char *form = formRoom(batch, 2 * (size_t)value->length + 4);
                size_t length = blobForm((const unsigned char *)batch->bytes.data() + value->offset, value->length, form);
                value->offset = takeForm(batch, length);
                value->kind = FORM_PLAIN;
                break;
            }
            case READ_TEXT: {
                const char *text = batch->bytes.data() + value->offset;
                if (memchr(text, '\0', value->length)) {
                    failValue(ring, batch, row, column,
                              " holds a text with a NUL byte, which the file format cannot carry");
                    return;
                }
                TextEscapes escapes = checkTextEscapes(text, value->length);
                if (escapes.pairedBackslash) {
                    if (strict) {
                        failValue(ring, batch, row, column,
                                  " holds a backslash right after a byte that pairs with it, which readers that "
                                  "know no double-byte pairs misread (--strict-escapes)");
                        return;
                    }
                    if (batch->paired++ == 0) {
                        batch->firstPairedRow = row;
                        batch->firstPairedColumn = column;
                    }
                }
                value->kind = escapes.needsListedLeads ? FORM_TEXT_LEADS : FORM_TEXT;
                break;
            }
            case READ_NULL:
                value->offset = 0;
                value->kind = FORM_PLAIN;
                break;
            default:
                break;
            }
        }
    }
}

// ---- writing

// A number's integer shares its room with the offset of a text, which lies
// in the forms or in the bytes.
static int32_t sendValue(DatabaseHandle db, const Batch *batch, const Value &value)
{
    if (value.kind == FORM_NUMBER)
        return sendFormedValue(db, SEND_NUMBER, (int32_t)value.integer, nullptr);
    const char *text = (value.kind == FORM_PLAIN ? batch->forms.data() : batch->bytes.data()) + value.offset;
    return sendFormedValue(db, (SendKind)value.kind, 0, text);
}

// Sends the batch's rows; false, with the reason, at the first that fails.
static bool writeBatch(Ring *ring, const Batch *batch, TableResult *result)
{
    const RowsRun &run = *ring->run;
    int columns = ring->columns;
    for (size_t row = 0; row < batch->rows; row++) {
        const Value *value = &batch->values[row * columns];
        bool good = true;
        for (int column = 0; column < columns && good; column++)
            good = sendValue(run.db, batch, value[column]) == SERVER_OK;
        if (!good) {
            result->why = "row " + std::to_string(result->rows + 1) + ": the value cannot be written";
            return false;
        }
        if (ascii_serverSendRow(run.db) != SERVER_OK) {
            result->why = "row " + std::to_string(result->rows + 1) +
                          (*run.rowLengthFailed ? ": the library counted another number of values"
                                                : " cannot be written (disk full?)");
            return false;
        }
        result->rows++;
        progressRow(run.progress, result->rows);
    }
    if (batch->paired > 0 && batch->firstPairedRow < batch->rows) {
        if (result->pairedBackslashes == 0) {
            result->firstPairedRow = batch->firstRow + (int64_t)batch->firstPairedRow + 1;
            result->firstPairedColumn = ring->columnNames[batch->firstPairedColumn];
        }
        result->pairedBackslashes += batch->paired;
    }
    if (batch->failed) {
        result->why = "row " + std::to_string(result->rows + 1) + (batch->failedInRow ? ": " : " ") + batch->why;
        return false;
    }
    return true;
}

// ---- the stages

static void *readingStage(void *data)
{
    Ring *ring = (Ring *)data;
    pthread_setname_np(pthread_self(), "reading");
    for (int64_t sequence = 0, rows = 0;; sequence++) {
        Batch *batch = awaitTurn(ring, sequence, STAGE_READ);
        readBatch(ring, batch, sequence, rows);
        rows += (int64_t)batch->rows;
        bool last = batch->last;
        passOn(ring, batch, sequence, STAGE_READ);
        if (last)
            return 0;
    }
}

// One of FORMING_THREADS, which take the batches in turn.
struct Former {
    Ring *ring;
    int first;
};

static void *formingStage(void *data)
{
    Former *former = (Former *)data;
    Ring *ring = former->ring;
    pthread_setname_np(pthread_self(), "forming");
    for (int64_t sequence = former->first;; sequence += FORMING_THREADS) {
        Batch *batch = awaitTurn(ring, sequence, STAGE_FORM);
        if (!batch)
            return 0;
        formBatch(ring, batch);
        bool last = batch->last;
        passOn(ring, batch, sequence, STAGE_FORM);
        if (last)
            return 0;
    }
}

bool writeRows(const RowsRun &run, TableResult *result)
{
    Ring ring;
    ring.run = &run;
    ring.columns = sqlite3_column_count(run.select);
    ring.batchRows = BATCH_VALUES / ring.columns;
    if (ring.batchRows > BATCH_ROWS)
        ring.batchRows = BATCH_ROWS;
    if (ring.batchRows < 1)
        ring.batchRows = 1;
    for (int column = 0; column < ring.columns; column++) {
        const char *name = sqlite3_column_name(run.select, column);
        ring.columnNames.push_back(name ? name : "");
    }
    // A stage whose thread cannot be started runs here, in turn with
    // writing: slower, the same rows.
    pthread_t reading, forming[FORMING_THREADS];
    Former formers[FORMING_THREADS];
    bool readingThread = pthread_create(&reading, 0, readingStage, &ring) == 0;
    int formingThreads = 0;
    for (; formingThreads < FORMING_THREADS; formingThreads++) {
        formers[formingThreads] = {&ring, formingThreads};
        if (pthread_create(&forming[formingThreads], 0, formingStage, &formers[formingThreads]) != 0)
            break;
    }
    // Should some not start, this thread forms their batches.
    bool good = true;
    for (int64_t sequence = 0, rows = 0;; sequence++) {
        Batch *batch;
        if (!readingThread) {
            batch = awaitTurn(&ring, sequence, STAGE_READ);
            readBatch(&ring, batch, sequence, rows);
            rows += (int64_t)batch->rows;
            passOn(&ring, batch, sequence, STAGE_READ);
        }
        if (sequence % FORMING_THREADS >= formingThreads) {
            batch = awaitTurn(&ring, sequence, STAGE_FORM);
            formBatch(&ring, batch);
            passOn(&ring, batch, sequence, STAGE_FORM);
        }
        batch = awaitTurn(&ring, sequence, STAGE_WRITE);
        if (good && !writeBatch(&ring, batch, result)) {
            good = false;
            pthread_mutex_lock(&ring.lock);
            ring.stop = true;
            pthread_mutex_unlock(&ring.lock);
        }
        bool last = batch->last;
        passOn(&ring, batch, sequence, STAGE_WRITE);
        if (last)
            break;
    }
    if (readingThread)
        pthread_join(reading, 0);
    for (int i = 0; i < formingThreads; i++)
        pthread_join(forming[i], 0);
    return good;
}
