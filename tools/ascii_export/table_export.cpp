#include "tools/ascii_export/table_export.h"

#include "ascii_server.h"
#include "tools/ascii_export/catalogue_tables.h"
#include "tools/common/file_names.h"
#include "tools/common/overwrite.h"
#include "tools/ascii_export/model.h"
#include "tools/ascii_export/model_objects.h"
#include "tools/common/progress.h"
#include "tools/common/shown.h"
#include "tools/ascii_export/table_forms.h"
#include "tools/ascii_export/table_rows.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- message boxes

// The library asks before it replaces a file; the files it is given are
// the temporaries the exporter has just made, so that question is answered
// Yes for exactly that name. Whether to replace the user's file is asked
// about the final name by the exporter itself, before the table is read.
struct BoxState {
    const char *temporary = ""; // the one name the library may replace
    bool openFailed = false;    // the open-failure box was shown
    bool rowLengthFailed = false;
};

// String 2999: every box carries just the file name, so that the prompt's
// name can be compared with the temporary's.
#define BOX_TEXT "%s"

static int32_t answerBox(void *userData, const char *text, const char *, uint32_t style)
{
    BoxState *state = (BoxState *)userData;
    if (style == ASCII_BOX_OVERWRITE)
        return strcmp(text, state->temporary) == 0 ? ASCII_ANSWER_YES : ASCII_ANSWER_CANCEL;
    if (style == ASCII_BOX_ROW_LENGTH)
        state->rowLengthFailed = true;
    else
        state->openFailed = true;
    return ASCII_ANSWER_OK;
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

// What a table's export needs besides the table itself.
struct TableRun {
    DatabaseHandle db;
    sqlite3 *model;
    const ExportOptions *options;
    FileIdentity modelFile;
    bool terminal; // the overwrite question can be asked on standard input
    BoxState *boxes;
    Progress *progress;
    WorkFolder *work; // the run's private folder in OUTDIR
};

// Why the library could not open the temporary: the system's own reason
// where an open of ours fails the same way.
static std::string openFailureCause(const std::string &temporary)
{
    int fd = open(temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return strerror(errno);
    close(fd);
    return "the library could not open it";
}

// The statement whose rows go into the file, by the table's form.
static std::string selectRows(const TableForm &form, const std::string &table)
{
    std::string sql = "SELECT " + (form.rowidName.empty() ? std::string() : form.rowidName + ", ") + "* FROM " +
                      quotedName(table);
    return form.noRows ? sql + " LIMIT 0" : sql;
}

static void exportTable(const TableRun &run, const TableForm &form, TableResult *result)
{
    const ExportOptions &options = *run.options;
    std::string path = options.outDir + "/" + result->fileName;
    Target target;
    std::string why;
    if (!checkTarget(path, run.modelFile, &target, &why)) {
        fail(result, result->fileName + " " + why);
        return;
    }
    if (target.exists) {
        switch (askAboutFile("ascii-export", result->fileName, options.overwrite, run.terminal)) {
        case FILE_REPLACE:
            break;
        case FILE_KEEP:
            result->outcome = TABLE_KEPT;
            return;
        case FILE_CANCEL:
            result->outcome = TABLE_CANCELLED;
            result->why = result->fileName + " exists; cancelled";
            return;
        case FILE_UNANSWERED:
            fail(result, result->fileName + " exists and there is no terminal to ask; not replaced");
            result->unanswered = true;
            return;
        }
    }

    sqlite3_stmt *row = 0;
    if (sqlite3_prepare_v2(run.model, selectRows(form, result->table).c_str(), -1, &row, 0) !=
        SQLITE_OK) {
        fail(result, std::string("cannot be read: ") + sqlite3_errmsg(run.model));
        sqlite3_finalize(row);
        return;
    }
    int columns = sqlite3_column_count(row);
    Temporary temporary;
    if (!reserveTemporary(run.work, result->fileName, &temporary, &why)) {
        fail(result, why);
        sqlite3_finalize(row);
        return;
    }
    BoxState *boxes = run.boxes;
    *boxes = BoxState();
    boxes->temporary = temporary.path.c_str();
    if (ascii_serverCreateTable(run.db, temporary.path.c_str(), 0, columns) != SERVER_OK) {
        fail(result, "its file cannot be written in the output folder: " +
                         (boxes->openFailed ? openFailureCause(temporary.path)
                                            : std::string("refused by the library")));
        discardTemporary(&temporary);
        sqlite3_finalize(row);
        return;
    }

    bool good = true;
    int index = catalogueHeaderFor(result->table, row); // -1: no header, or one whose columns differ
    result->headerless = index < 0 && catalogueIndexOf(result->table.c_str()) >= 0;
    if (index >= 0 && ascii_serverAppendExportInit(run.db, index) != SERVER_OK) {
        fail(result, "its header cannot be written");
        good = false;
    }
    Progress *progress = run.progress;
    progressStart(progress, result->fileName.c_str(), progress->to ? countRows(run.model, result->table) : 0);
    RowsRun rows = {run.db, row, options.strictEscapes, &boxes->rowLengthFailed, progress};
    if (good && !writeRows(rows, result)) {
        result->outcome = TABLE_FAILED;
        good = false;
    }
    sqlite3_finalize(row);
    if (ascii_serverCloseTable(run.db) != SERVER_OK && good) {
        fail(result, "not every byte reached the disk (disk full?)");
        good = false;
    }
    struct stat info;
    if (good && fstat(temporary.fd, &info) == 0)
        result->bytes = info.st_size;
    if (good && !recordFile(temporary.fd, &result->record, &why)) {
        fail(result, "its temporary " + temporary.path + " " + why);
        good = false;
    }
    if (good && !commitTemporary(&temporary, result->fileName, target.mode, &why)) {
        fail(result, result->fileName + " " + why);
        good = false;
    }
    if (good)
        result->outcome = TABLE_WRITTEN;
    else
        discardTemporary(&temporary); // the previous file stays as it was
    progressEnd(progress, *result);
}

// ---- the model

bool exportModel(sqlite3 *model, const std::vector<std::string> &tables, const std::vector<TableForm> &forms,
                 const ExportOptions &options,
                 const FileIdentity &modelFile, WorkFolder *work, std::vector<TableResult> *results,
                 std::string *error)
{
    AsciiHostString message = {HOST_MESSAGE_ID, BOX_TEXT};
    ModuleHandle module = ascii_hostCreateStringModule(&message, 1);
    if (!module) {
        *error = "out of memory";
        return false;
    }
    BoxState boxes;
    ascii_hostSetMessageHandler(answerBox, &boxes);
    ascii_set_rc_handle(module);
    ascii_serverInit(0);
    DatabaseHandle db = ascii_serverOpenDatabase(0, 0, 0, 0);
    if (!db) {
        *error = "the library could not open a database (out of memory)";
    } else {
        Progress progress;
        progress.to = !options.quiet && isatty(STDERR_FILENO) ? stderr : 0;
        TableRun run = {db, model, &options, modelFile, isatty(STDIN_FILENO) != 0, &boxes, &progress, work};
        // Two names clash when their file names do, case aside: names that
        // differ only in case, or a name whose escaped file name another
        // name has as it is ("a%2Fb" beside "a/b").
        std::vector<std::string> fileNames(tables.size()), whys(tables.size());
        for (size_t i = 0; i < tables.size(); i++)
            if (!tableFileName(tables[i], &fileNames[i], &whys[i]))
                fileNames[i] = "/" + std::to_string(i); // no file: clashes with none
        std::vector<int> clashes = caseClashes(fileNames);
        for (size_t i = 0; i < tables.size(); i++) {
            TableResult result;
            result.table = tables[i];
            result.fileName = whys[i].empty() ? fileNames[i] : std::string();
            if (!whys[i].empty())
                fail(&result, whys[i] + "; it is not exported");
            else if (!forms[i].refusal.empty())
                fail(&result, forms[i].refusal);
            else if (clashes[i] >= 0 && foldedName(tables[i]) == foldedName(tables[clashes[i]]))
                fail(&result, "its name differs only in case from the table " + tables[clashes[i]] +
                                  ", and both would share one file; neither is exported");
            else if (clashes[i] >= 0)
                fail(&result, "its file name " + fileNames[i] + " is also the table " + tables[clashes[i]] +
                                  "'s (case aside); neither is exported");
            else
                exportTable(run, forms[i], &result);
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
