#include "tools/ascii_export/table_export.h"

#include "ascii_server.h"
#include "tools/ascii_export/catalogue_tables.h"
#include "tools/ascii_export/file_names.h"
#include "tools/ascii_export/model.h"
#include "tools/ascii_export/progress.h"
#include "tools/ascii_export/text_escapes.h"

#include <limits.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- message boxes

#define BOX_BUTTONS 0x0F
#define BOX_YES_NO_CANCEL 0x03
#define BOX_TASK_MODAL 0x2000
#define ANSWER_OK 1
#define ANSWER_CANCEL 2
#define ANSWER_YES 6
#define ANSWER_NO 7

// What the boxes of the table being created said and were answered.
struct BoxState {
    OverwriteRule rule = OVERWRITE_ASK;
    bool terminal = false;   // the prompt can be asked on standard input
    const char *table = "";  // for the row-length message
    bool prompted = false;   // the file existed
    int32_t answer = 0;      // the prompt's answer
    bool unanswered = false; // no rule and no terminal: refused
    std::string openFailure; // the open-failure box's text
};

static int32_t askOnTerminal(const char *text)
{
    char line[64];
    for (;;) {
        fprintf(stderr, "ascii-export: %s [y]es, [n]o, [c]ancel: ", text);
        fflush(stderr);
        if (!fgets(line, sizeof line, stdin)) {
            fprintf(stderr, "\n");
            return ANSWER_CANCEL;
        }
        if (!strchr(line, '\n')) { // a long line: drop the rest of it
            int c;
            while ((c = getchar()) != EOF && c != '\n') {
            }
        }
        switch (line[0]) {
        case 'y': case 'Y': return ANSWER_YES;
        case 'n': case 'N': return ANSWER_NO;
        case 'c': case 'C': return ANSWER_CANCEL;
        }
    }
}

static int32_t answerBox(void *userData, const char *text, const char *, uint32_t style)
{
    BoxState *state = (BoxState *)userData;
    if ((style & BOX_BUTTONS) == BOX_YES_NO_CANCEL) {
        state->prompted = true;
        switch (state->rule) {
        case OVERWRITE_YES: state->answer = ANSWER_YES; break;
        case OVERWRITE_NO: state->answer = ANSWER_NO; break;
        case OVERWRITE_CANCEL: state->answer = ANSWER_CANCEL; break;
        case OVERWRITE_ASK:
            if (state->terminal) {
                state->answer = askOnTerminal(text);
            } else {
                state->unanswered = true;
                state->answer = ANSWER_CANCEL;
            }
            break;
        }
        return state->answer;
    }
    if (style & BOX_TASK_MODAL) { // the row-length message
        fprintf(stderr, "ascii-export: %s: %s\n", state->table, text);
        return ANSWER_OK;
    }
    state->openFailure = text; // reported with the table's outcome
    return ANSWER_OK;
}

// ---- a file that is being written, removed if the process is stopped

static volatile sig_atomic_t haveOpenFile;
static char openFilePath[PATH_MAX];

static void removeOpenFile(int signalNumber)
{
    if (haveOpenFile)
        unlink(openFilePath);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

static void watchSignals()
{
    static const int signalNumbers[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    for (int s : signalNumbers) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = removeOpenFile;
        sigaction(s, &action, 0);
    }
}

// ---- values

// Text that reads back as the same double: as few digits as that takes.
static void formatReal(double value, char *text, size_t size)
{
    if (isinf(value)) {
        snprintf(text, size, "%s", value < 0 ? "-Infinity" : "Infinity");
        return;
    }
    for (int digits = 15; digits <= 17; digits++) {
        snprintf(text, size, "%.*g", digits, value);
        if (strtod(text, 0) == value)
            return;
    }
}

// Scratch space for values that need converting, grown, never shrunk.
struct ValueBuffer {
    std::string hex;
};

static int32_t sendValue(DatabaseHandle db, sqlite3_stmt *row, int column, ValueBuffer *buffer,
                         std::string *why)
{
    switch (sqlite3_column_type(row, column)) {
    case SQLITE_INTEGER: {
        sqlite3_int64 value = sqlite3_column_int64(row, column);
        if (value >= INT32_MIN && value <= INT32_MAX)
            return ascii_serverSetNumColumn(db, (int32_t)value);
        char text[24];
        snprintf(text, sizeof text, "%lld", (long long)value);
        return ascii_serverSetLongColumn(db, text);
    }
    case SQLITE_FLOAT: {
        char text[32];
        formatReal(sqlite3_column_double(row, column), text, sizeof text);
        return ascii_serverSetLongColumn(db, text);
    }
    case SQLITE_TEXT: {
        const char *text = (const char *)sqlite3_column_text(row, column);
        if (!text) {
            *why = "out of memory";
            return SERVER_FAILED;
        }
        if (strlen(text) != (size_t)sqlite3_column_bytes(row, column)) {
            *why = "column " + std::string(sqlite3_column_name(row, column)) +
                   " holds a text with a NUL byte, which the file format cannot carry";
            return SERVER_FAILED;
        }
        return ascii_serverSetStrReplaceColumn(db, text, 1, TEXT_REPLACE_FROM, TEXT_REPLACE_TO);
    }
    case SQLITE_BLOB: {
        static const char digits[] = "0123456789ABCDEF";
        const unsigned char *bytes = (const unsigned char *)sqlite3_column_blob(row, column);
        int size = sqlite3_column_bytes(row, column);
        buffer->hex.resize(2 * (size_t)size);
        for (int i = 0; i < size; i++) {
            buffer->hex[2 * i] = digits[bytes[i] >> 4];
            buffer->hex[2 * i + 1] = digits[bytes[i] & 0x0F];
        }
        return ascii_serverSetLongColumn(db, buffer->hex.c_str());
    }
    default: // NULL
        return ascii_serverSetLongColumn(db, "");
    }
}

// ---- one table

static int64_t countRows(sqlite3 *model, const std::string &table)
{
    sqlite3_stmt *count = 0;
    int64_t rows = 0;
    if (sqlite3_prepare_v2(model, ("SELECT count(*) FROM " + quotedName(table)).c_str(), -1, &count, 0) ==
            SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
        rows = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    return rows;
}

static void fail(TableResult *result, const std::string &why)
{
    result->outcome = TABLE_FAILED;
    result->why = why;
}

static void exportTable(DatabaseHandle db, sqlite3 *model, const std::string &outDir, BoxState *boxes,
                        Progress *progress, TableResult *result)
{
    sqlite3_stmt *row = 0;
    if (sqlite3_prepare_v2(model, ("SELECT * FROM " + quotedName(result->table)).c_str(), -1, &row, 0) !=
        SQLITE_OK) {
        fail(result, std::string("cannot be read: ") + sqlite3_errmsg(model));
        sqlite3_finalize(row);
        return;
    }
    int columns = sqlite3_column_count(row);
    std::string path = outDir + "/" + result->fileName;
    if (path.size() >= sizeof openFilePath) {
        fail(result, "the file's path is too long");
        sqlite3_finalize(row);
        return;
    }

    boxes->table = result->table.c_str();
    boxes->prompted = false;
    boxes->answer = 0;
    boxes->unanswered = false;
    boxes->openFailure.clear();
    if (ascii_serverCreateTable(db, path.c_str(), 0, columns) != SERVER_OK) {
        result->unanswered = boxes->unanswered;
        if (boxes->unanswered)
            result->why = result->fileName + " exists and there is no terminal to ask; not replaced";
        else if (boxes->prompted)
            result->why = result->fileName + " exists; cancelled";
        else
            result->why = "the file cannot be created" +
                          (boxes->openFailure.empty() ? std::string() : ": " + boxes->openFailure);
        result->outcome = boxes->prompted && !boxes->unanswered ? TABLE_CANCELLED : TABLE_FAILED;
        sqlite3_finalize(row);
        return;
    }
    if (boxes->prompted && boxes->answer == ANSWER_NO) {
        // No file is open: the existing one stays as it was, untouched.
        ascii_serverCloseTable(db);
        result->outcome = TABLE_KEPT;
        sqlite3_finalize(row);
        return;
    }
    memcpy(openFilePath, path.c_str(), path.size() + 1);
    haveOpenFile = 1;

    bool good = true;
    int index = catalogueIndexOf(result->table.c_str());
    if (index >= 0 && ascii_serverAppendExportInit(db, index) != SERVER_OK) {
        fail(result, "its header cannot be written");
        good = false;
    }
    progressStart(progress, result->fileName.c_str(), progress->to ? countRows(model, result->table) : 0);
    ValueBuffer buffer;
    int rc = SQLITE_ROW;
    while (good && (rc = sqlite3_step(row)) == SQLITE_ROW) {
        std::string why;
        for (int column = 0; good && column < columns; column++)
            good = sendValue(db, row, column, &buffer, &why) == SERVER_OK;
        if (!good) {
            fail(result, "row " + std::to_string(result->rows + 1) + ": " +
                             (why.empty() ? "the value cannot be written" : why));
        } else if (ascii_serverSendRow(db) != SERVER_OK) {
            fail(result, "row " + std::to_string(result->rows + 1) + " cannot be written (disk full?)");
            good = false;
        } else {
            result->rows++;
            progressRow(progress, result->rows);
        }
    }
    if (good && rc != SQLITE_DONE) {
        fail(result, std::string("cannot be read: ") + sqlite3_errmsg(model));
        good = false;
    }
    sqlite3_finalize(row);
    if (ascii_serverCloseTable(db) != SERVER_OK && good) {
        fail(result, "not every byte reached the disk (disk full?)");
        good = false;
    }
    struct stat info;
    if (good && stat(path.c_str(), &info) == 0)
        result->bytes = info.st_size;
    if (good)
        result->outcome = TABLE_WRITTEN;
    else
        unlink(path.c_str()); // a partial file must not look complete
    haveOpenFile = 0;
    progressEnd(progress, *result);
}

// ---- the model

bool exportModel(sqlite3 *model, const std::vector<std::string> &tables, const ExportOptions &options,
                 std::vector<TableResult> *results, std::string *error)
{
    AsciiHostString message = {HOST_MESSAGE_ID, OVERWRITE_PROMPT_TEXT};
    ModuleHandle module = ascii_hostCreateStringModule(&message, 1);
    if (!module) {
        *error = "out of memory";
        return false;
    }
    BoxState boxes;
    boxes.rule = options.overwrite;
    boxes.terminal = isatty(STDIN_FILENO) != 0;
    ascii_hostSetMessageHandler(answerBox, &boxes);
    ascii_set_rc_handle(module);
    ascii_serverInit(0);
    DatabaseHandle db = ascii_serverOpenDatabase(0, 0, 0, 0);
    if (!db) {
        *error = "the library could not open a database (out of memory)";
    } else {
        watchSignals();
        Progress progress;
        progress.to = !options.quiet && isatty(STDERR_FILENO) ? stderr : 0;
        std::vector<int> clashes = caseClashes(tables);
        for (size_t i = 0; i < tables.size(); i++) {
            TableResult result;
            result.table = tables[i];
            std::string why;
            if (!tableFileName(tables[i], &result.fileName, &why))
                fail(&result, why + "; it is not exported");
            else if (clashes[i] >= 0)
                fail(&result, "its name differs only in case from the table " + tables[clashes[i]] +
                                  ", and both would share one file; neither is exported");
            else
                exportTable(db, model, options.outDir, &boxes, &progress, &result);
            results->push_back(result);
        }
        ascii_serverCloseDatabase(db);
    }
    ascii_serverCleanup();
    ascii_set_rc_handle(0);
    ascii_hostSetMessageHandler(0, 0);
    ascii_hostDestroyStringModule(module);
    return db != 0;
}
