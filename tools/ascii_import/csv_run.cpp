/*
 * Converts the table files of one folder to CSV files in another and keeps the PostgreSQL schema
 * and load scripts beside them. convertToCsv first takes the steps that can refuse the run as a
 * whole: locking both folders, opening the encodings, planning from the schema script, checking
 * the target. Then the tables are converted one after another, each leaving its outcome in its
 * CsvTable, and a failed table does not end the loop. Last, those outcomes become messages,
 * summary rows, script blocks and the exit status.
 */
#include "tools/ascii_import/csv_run.h"

#include "tools/ascii_import/csv_table.h"
#include "tools/ascii_import/schema_script.h"
#include "tools/ascii_import/table_files.h"
#include "tools/common/block_file.h"
#include "tools/common/command_line.h"
#include "tools/common/file_names.h"
#include "tools/common/folder_lock.h"
#include "tools/common/overwrite.h"
#include "tools/common/progress.h"
#include "tools/common/replace_file.h"

#include <sqlite3.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <unordered_set>

static void say(const std::string &line)
{
    sayLine("ascii-import", line);
}

// Says the reason and gives the status to return with it. It serves the steps before the first
// table is converted, so no CSV file has been written when it is called.
static int complain(const std::string &what)
{
    say(what);
    return EXIT_BAD_INPUT;
}

// The code pages of the run: the one for every table, then one per
// --encoding=TABLE=ENC. False, with the message, for a name iconv does not
// know or a table that has no file.
struct RunCodes {
    std::unique_ptr<TextCode> every;
    std::vector<std::unique_ptr<TextCode>> own; // beside options.encodingTables
    ~RunCodes()
    {
        // Null when the run ends before openCodes. A code is stored before it is opened, so
        // closeTextCode also gets one whose opening failed and has to accept it.
        if (every)
            closeTextCode(every.get());
        for (auto &code : own)
            closeTextCode(code.get());
    }
};

static bool openCodes(const ImportOptions &options, const std::vector<std::string> &tables, RunCodes *codes,
                      std::string *error)
{
    std::string why;
    codes->every.reset(new TextCode);
    if (!openTextCode(options.encoding, options.replaceBadText, codes->every.get(), &why)) {
        *error = "--encoding=" + options.encoding + ": " + why;
        return false;
    }
    for (size_t i = 0; i < options.encodingTables.size(); i++) {
        const std::string &table = options.encodingTables[i];
        bool found = false;
        // Compared without regard to ASCII case, as SQLite compares table names:
        // --encoding=Users=... finds users.
        for (const std::string &name : tables)
            found = found || sqlite3_stricmp(name.c_str(), table.c_str()) == 0;
        if (!found) {
            *error = "--encoding=" + table + "=" + options.tableEncodings[i] + ": there is no file " + table +
                     TABLE_FILE_SUFFIX + " to convert";
            return false;
        }
        // One entry per option, in the options' order: codeOf takes own[i] for encodingTables[i],
        // so none may be skipped here.
        codes->own.emplace_back(new TextCode);
        if (!openTextCode(options.tableEncodings[i], options.replaceBadText, codes->own.back().get(), &why)) {
            *error = "--encoding=" + table + "=" + options.tableEncodings[i] + ": " + why;
            return false;
        }
    }
    return true;
}

// The table's own code page, or the one for every table. When a table is named twice, the first
// option wins. The pointer stays owned by codes, which must outlive its use in the tables: the
// report still reads the code's name after the conversion.
static TextCode *codeOf(const ImportOptions &options, RunCodes *codes, const std::string &table)
{
    for (size_t i = 0; i < options.encodingTables.size(); i++)
        if (sqlite3_stricmp(options.encodingTables[i].c_str(), table.c_str()) == 0)
            return codes->own[i].get();
    return codes->every.get();
}

// Compares device and inode, not the names, so a link or another spelling of the path is found out
// too. A folder that cannot be looked up, such as one not made yet, is the same as no other.
static bool sameFolder(const std::string &a, const std::string &b)
{
    struct stat one, two;
    return stat(a.c_str(), &one) == 0 && stat(b.c_str(), &two) == 0 && one.st_dev == two.st_dev &&
           one.st_ino == two.st_ino;
}

// The tables in the order the schema file made them, then the rest by
// name. Views are not converted: their rows are their tables'.
static std::vector<CsvTable> conversionOrder(const std::vector<std::string> &tables,
                                             const std::vector<PlannedObject> &plan,
                                             const std::vector<RefusedFile> &refused, int *views)
{
    std::vector<CsvTable> order;
    std::unordered_set<std::string> planned;
    *views = 0;
    for (const PlannedObject &object : plan) {
        // Noted before the test for a view: otherwise the loop over tables below would take a
        // view's file for an unplanned table and convert it.
        planned.insert(object.fileName);
        if (object.view) {
            (*views)++;
            continue;
        }
        CsvTable table;
        table.table = object.name;
        table.fileName = object.fileName;
        // Points into plan, which must neither change nor go away while the order is in use.
        table.plan = &object;
        order.push_back(table);
    }
    for (const std::string &name : tables) {
        if (!planned.count(name + TABLE_FILE_SUFFIX)) {
            CsvTable table;
            table.table = name;
            order.push_back(table);
        }
    }
    for (const RefusedFile &file : refused) {
        CsvTable table;
        table.table = file.table;
        // The reason set here is what makes convertToCsv pass over the table instead of converting
        // it.
        table.why = file.why;
        order.push_back(table);
    }
    // Planned tables have the file name their plan gives; the others get theirs from the table's
    // name.
    for (CsvTable &table : order)
        if (!table.plan)
            table.fileName = table.table + TABLE_FILE_SUFFIX;
    return order;
}

// schema.sql and load.sql of DIR: the blocks of the tables written now
// replace theirs, and those of the others stay, as their files do.
static bool saveSchemaFiles(const ImportOptions &options, const std::vector<CsvTable> &tables, int *widened,
                            std::string *why)
{
    std::vector<SchemaBlock> creates, copies;
    for (const CsvTable &table : tables)
        if (table.outcome == CSV_WRITTEN) {
            creates.push_back(pgTableBlock(table.table, table.columns, widened));
            copies.push_back(pgCopyBlock(table.table, table.fileName));
        }
    // With no table written there is no block to replace, and both scripts stay untouched.
    if (creates.empty())
        return true;
    FileIdentity source = fileIdentity(options.outDir + "/" SCHEMA_FILE_NAME);
    source.called = "the schema file of the table files";
    // The load script is saved only after the schema script has been: a failure of the first
    // leaves the second as it was.
    return saveBlockFile(options.csvDir, pgSchemaFile, creates, true, source, why) &&
           saveBlockFile(options.csvDir, pgLoadFile, copies, true, FileIdentity(), why);
}

static std::string countText(int64_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Gives EXIT_BAD_INPUT when the run is refused before any conversion, and EXIT_TABLES_FAILED when
// a table failed or was cancelled, a written file holds an end-marker line, or the scripts could
// not be saved. A table whose CSV the user chose to keep does not change the status.
int convertToCsv(const ImportOptions &options)
{
    double started = secondsNow();
    std::string error;
    std::vector<std::string> tables;
    std::vector<RefusedFile> refused;
    FolderLock reading; // held to the end: OUTDIR's files and schema.sql are of one run of ascii-export's
    if (!chosenTableFiles(options.outDir, options.tables, &tables, &error) ||
        !lockFolder(options.outDir, FOLDER_READ, options.busyTimeoutMs, &reading, &error))
        return complain(error);
    if (const char *marked = pgFolderMark(options.outDir))
        return complain(pgFolderRefusal(options.outDir, marked));
    setAsideRefused(&tables, &refused);
    RunCodes codes;
    if (!openCodes(options, tables, &codes, &error))
        return complain(error);
    SchemaScript script;
    std::vector<PlannedObject> plan;
    if (!readSchemaScript(options.outDir, &script, &error) || !planSchema(script, tables, &plan, &error))
        return complain(error);
    // Asked before readyFolder: a DIR that does not exist yet cannot be the folder of the table
    // files, and the table files' folder is turned down before anything is done in it.
    if (sameFolder(options.csvDir, options.outDir))
        return complain("--csv=" + options.csvDir + " is the folder of the table files; the CSV files go into a "
                        "folder of their own");
    FolderLock lock; // held to the end: DIR's files and its two block files are one run's
    FileIdentity source = fileIdentity(options.outDir + "/" SCHEMA_FILE_NAME);
    source.called = "the schema file of the table files";
    if (!readyFolder(options.csvDir, &error) || !lockFolder(options.csvDir, FOLDER_WRITTEN, options.busyTimeoutMs, &lock, &error) ||
        !checkBlockFile(options.csvDir, pgSchemaFile, source, &error) ||
        !checkBlockFile(options.csvDir, pgLoadFile, FileIdentity(), &error))
        return complain(error);
    // Listed before this run opens its own work folder, so that what the summary names was there
    // beforehand.
    std::vector<std::string> leftBehind = leftTemporaries(options.csvDir);
    watchSignals();
    WorkFolder work;
    if (!openWorkFolder(options.csvDir, &work, &error))
        return complain(error);

    int views = 0;
    std::vector<CsvTable> order = conversionOrder(tables, plan, refused, &views);
    Progress progress;
    // No stream, so no progress line, in a quiet run or when stderr goes to a file or a pipe.
    progress.to = !options.quiet && isatty(STDERR_FILENO) ? stderr : 0;
    // The test of stdin tells whether somebody can answer the question about an existing file;
    // mayWrite passes it on.
    CsvRun run = {&options, isatty(STDIN_FILENO) != 0, &progress, &work, &script};
    // By reference: convertTable leaves the outcome, the counts and the columns in the element,
    // and the report and saveSchemaFiles read them there.
    for (CsvTable &table : order) {
        if (!table.why.empty())
            continue; // refused by its name
        table.code = codeOf(options, &codes, table.table);
        convertTable(run, &table);
    }
    closeWorkFolder(&work);

    int status = 0, widened = 0;
    int64_t replaced = 0;
    bool unanswered = false;
    std::vector<TableResult> results;
    for (const CsvTable &table : order) {
        // A table that failed half-way may have counted replacements too, but its CSV was not put
        // in place, so they are not reported.
        if (table.replaced > 0 && table.outcome == CSV_WRITTEN) {
            say(table.fileName + ": " + countText(table.replaced, "sequence that is", "sequences that are") + " no " +
                table.code->name + " written as U+FFFD (first: " + table.firstReplaced + ")");
            replaced += table.replaced;
        }
        if (table.endMarkerLines > 0 && table.outcome == CSV_WRITTEN) {
            // The file is right and every other reader reads it, but the
            // load script would fail, so the run does too. Said in words:
            // messages show a backslash doubled.
            say(table.fileName + ": written, but psql (15, the version tested) cannot load it by load.sql: " +
                countText(table.endMarkerLines, "text holds", "texts hold") +
                " a line that is only a backslash and a point, which psql's copy takes for the end of the data "
                "(first: " + table.firstEndMarker + "); COPY FROM the file on the server reads it");
            // The outcome stays CSV_WRITTEN: the summary shows the table as written and its script
            // blocks are saved, though the run fails.
            status = EXIT_TABLES_FAILED;
        }
        if (table.outcome == CSV_FAILED || table.outcome == CSV_CANCELLED) {
            say(table.fileName + ": " + table.why);
            status = EXIT_TABLES_FAILED;
            unanswered = unanswered || table.unanswered;
        }
        TableResult result;
        result.fileName = table.fileName;
        // The summary has no outcome of its own for a cancelled table; it goes in as failed.
        result.outcome = table.outcome == CSV_WRITTEN ? TABLE_WRITTEN
                         : table.outcome == CSV_KEPT  ? TABLE_KEPT
                                                      : TABLE_FAILED;
        result.rows = table.rows;
        result.bytes = table.bytes;
        results.push_back(result);
    }
    // Given once, however many tables went without an answer.
    if (unanswered)
        hintOverwrite("ascii-import");
    // Comes before the summary because it fills widened, which the notes below read. A failure
    // here leaves the CSV files in place.
    if (!saveSchemaFiles(options, order, &widened, &error)) {
        say(error);
        status = EXIT_TABLES_FAILED;
    }
    if (!options.quiet) {
        RunNotes notes;
        notes.program = "ascii-import";
        notes.into = options.csvDir;
        notes.leftTemporaries = leftBehind;
        // The first piece of the line; the pieces added below bring their own "; " before them.
        notes.objects = lockWaitNote(lock);
        if (replaced)
            notes.objects += "; " + countText(replaced, "sequence", "sequences") + " written as U+FFFD";
        if (widened)
            notes.objects += "; " + countText(widened, "column", "columns") + " with a note in " + options.csvDir +
                             "/" SCHEMA_FILE_NAME;
        if (views)
            notes.objects += "; " + countText(views, "view", "views") + " left out";
        printSummary(stdout, results, notes, secondsNow() - started);
    }
    return status;
}
