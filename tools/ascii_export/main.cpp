// ascii-export: a command-line host of the library. It exports the tables
// of an SQLite model (or of the built-in sample) into a folder, one file per
// table, driving the library exactly as the modelling application does.
#include "ascii_server.h"
#include "package_version.h"
#include "tools/ascii_export/model.h"
#include "tools/ascii_export/model_objects.h"
#include "tools/ascii_export/options.h"
#include "tools/common/progress.h"
#include "tools/common/replace_file.h"
#include "tools/common/command_line.h"
#include "tools/common/folder_lock.h"
#include "tools/common/overwrite.h"
#include "tools/common/shown.h"
#include "tools/common/snapshot.h"
#include "tools/ascii_export/table_export.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// One line on standard error, its outside bytes escaped.
static void say(const std::string &line)
{
    sayLine("ascii-export", line);
}

static int complain(const std::string &what)
{
    say(what);
    return EXIT_BAD_INPUT;
}

// The texts with a backslash after a byte it pairs with: a line for the
// run (a table's own line when only one has them), or with -v a line each.
static void warnOfPairedBackslashes(const std::vector<TableResult> &results, bool each)
{
    static const char *const holds = " a backslash right after a byte that pairs with it";
    static const char *const why = "readers that know no double-byte pairs take that backslash for an escape";
    int64_t values = 0;
    int tables = 0;
    const TableResult *first = 0;
    for (const TableResult &result : results) {
        if (result.pairedBackslashes == 0 || result.outcome != TABLE_WRITTEN)
            continue;
        values += result.pairedBackslashes;
        first = first ? first : &result;
        tables++;
    }
    for (const TableResult &result : results) {
        if (result.pairedBackslashes == 0 || result.outcome != TABLE_WRITTEN || (!each && tables > 1))
            continue;
        say("table " + result.table + ": " + std::to_string(result.pairedBackslashes) +
            (result.pairedBackslashes == 1 ? " value holds" : " values hold") + holds + " (first: row " +
            std::to_string(result.firstPairedRow) + ", column " + result.firstPairedColumn +
            "); the file is right, but " + why + " (--strict-escapes fails such tables)");
    }
    if (!each && tables > 1)
        say(std::to_string(values) + " values in " + std::to_string(tables) + " tables hold" + holds +
            " (first: table " + first->table + ", row " + std::to_string(first->firstPairedRow) + ", column " +
            first->firstPairedColumn + "); the files are right, but " + why +
            " (-v names each table; --strict-escapes fails such tables)");
}

int main(int argc, char **argv)
{
    keepStandardStreamsOpen();
    ExportOptions options;
    std::string error;
    if (!parseOptions(argc, argv, &options, &error)) {
        complain(error);
        fprintf(stderr, "Try 'ascii-export --help'.\n");
        return EXIT_BAD_INPUT;
    }
    switch (options.task) {
    case TASK_HELP:
        fputs(usageText, stdout);
        return 0;
    case TASK_VERSION:
        printf("ascii-export %s (library version %d)\n", ASCII_PACKAGE_VERSION, (int)ascii_serverVersion());
        return 0;
    case TASK_WRITE_SAMPLE:
        if (!writeSampleModel(options.sampleFile, &error))
            return complain(error);
        if (!options.quiet)
            printf("ascii-export: the sample model is in %s\n", options.sampleFile.c_str());
        return 0;
    case TASK_EXPORT_MODEL:
    case TASK_EXPORT_SAMPLE:
        break;
    }

    double started = secondsNow();
    LockWait wait;
    wait.timeoutMs = options.busyTimeoutMs;
    FileIdentity modelFile;
    sqlite3 *model = 0;
    if (options.task == TASK_EXPORT_SAMPLE) {
        model = openSampleModel(&error);
    } else {
        model = openModel(options.model, &wait, &error);
        modelFile = fileIdentity(options.model);
    }
    if (!model)
        return complain(error);
    // Everything is read in one transaction: the files agree as of one
    // moment. Nothing is made in OUTDIR for a model that cannot be exported.
    // The folder's lock is held to the end: its files and schema.sql's
    // blocks come from one run at a time.
    ExportPlan plan;
    FolderLock lock;
    if (!beginSnapshot(model, &error) || !planExport(model, options, &plan, &error) ||
        !readyFolder(options.outDir, &error) || !lockFolder(options.outDir, FOLDER_WRITTEN, options.busyTimeoutMs, &lock, &error) ||
        !checkBlockFile(options.outDir, sqliteSchemaFile, modelFile, &error)) {
        sqlite3_close(model);
        return complain(error);
    }
    std::vector<std::string> leftBehind = leftTemporaries(options.outDir);
    watchSignals();
    WorkFolder work;
    if (!openWorkFolder(options.outDir, &work, &error)) {
        sqlite3_close(model);
        return complain(error);
    }
    std::vector<TableResult> results;
    bool ran = exportModel(model, plan.exported, plan.forms, options, modelFile, &work, &results, &error);
    closeWorkFolder(&work);
    endSnapshot(model);
    sqlite3_close(model);
    if (!ran)
        return complain(error);

    int status = 0;
    bool unanswered = false;
    if (!options.quiet)
        warnOfPairedBackslashes(results, options.verbose);
    for (const TableResult &result : results) {
        if (result.outcome == TABLE_FAILED || result.outcome == TABLE_CANCELLED) {
            say("table " + result.table + ": " + result.why);
            status = EXIT_TABLES_FAILED;
            unanswered = unanswered || result.unanswered;
        }
    }
    if (unanswered)
        hintOverwrite("ascii-export");
    std::vector<SchemaBlock> written = writtenBlocks(plan, results);
    if (!written.empty() && !saveBlockFile(options.outDir, sqliteSchemaFile, written, true, modelFile, &error)) {
        say(error);
        status = EXIT_TABLES_FAILED;
    }
    for (size_t i = 0; i < results.size() && i < plan.views.size(); i++)
        results[i].view = plan.views[i];
    if (!options.quiet) {
        RunNotes notes;
        notes.waitedSeconds = wait.waitedSeconds;
        notes.leftTemporaries = leftBehind;
        notes.objects = summaryNotes(plan, results) + lockWaitNote(lock);
        printSummary(stdout, results, notes, secondsNow() - started);
    }
    return status;
}
