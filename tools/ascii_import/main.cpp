// ascii-import: the way back from ascii-export. It loads the table files of
// a folder into an SQLite database, a table per file, each in one
// transaction, by the reader library's rules for the files; or, with
// --csv, writes them as standard CSV for PostgreSQL and other CSV tools.
#include "package_version.h"
#include "tools/common/file_names.h"
#include "tools/common/folder_lock.h"
#include "tools/common/progress.h"
#include "tools/common/command_line.h"
#include "tools/common/shown.h"
#include "tools/common/snapshot.h"
#include "tools/ascii_import/csv_run.h"
#include "tools/ascii_import/import_options.h"
#include "tools/ascii_import/pg_schema.h"
#include "tools/ascii_import/schema_guard.h"
#include "tools/ascii_import/table_files.h"
#include "tools/ascii_import/table_load.h"

#include <sqlite3.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_map>

// One line on standard error, its outside bytes escaped.
static void say(const std::string &line)
{
    sayLine("ascii-import", line);
}

static int complain(const std::string &what)
{
    say(what);
    return EXIT_BAD_INPUT;
}

static std::string pragmaText(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *row = 0;
    std::string text;
    if (sqlite3_prepare_v2(db, sql, -1, &row, 0) == SQLITE_OK && sqlite3_step(row) == SQLITE_ROW &&
        sqlite3_column_text(row, 0))
        text = (const char *)sqlite3_column_text(row, 0);
    sqlite3_finalize(row);
    return text;
}

// Opens (or makes) the database for writing and makes sure it can take the
// tables; null, with the reason, when it cannot.
static sqlite3 *openDatabase(const std::string &path, LockWait *wait, std::string *error)
{
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *error = "the database " + path + " is not a file";
        return 0;
    }
    sqlite3 *db = 0;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, 0) !=
        SQLITE_OK) {
        *error = "cannot open the database " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return 0;
    }
    guardConnection(db);
    waitForWriters(db, wait);
    int rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", 0, 0, 0);
    std::string encoding = pragmaText(db, "PRAGMA main.encoding");
    if (rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1) {
        *error = "cannot write into the database " + path + ": it is read-only";
    } else if (rc == SQLITE_OK && encoding != "UTF-8") {
        // Texts would be converted, and bytes that are no UTF-8 changed.
        *error = "the database " + path + " keeps its texts in " + encoding +
                 "; texts are loaded only into UTF-8 databases, where their bytes stay as they are";
    } else if (rc == SQLITE_OK) {
        // Foreign keys are not checked while tables come in one by one. The
        // journal mode, syncs and page cache stay the user's: a larger cache
        // measured no faster, and the others would give up durability.
        rc = sqlite3_exec(db, "PRAGMA foreign_keys = OFF", 0, 0, 0);
        // The write lock, taken and given back: a database another
        // connection keeps locked is found before anything is done.
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "BEGIN IMMEDIATE; ROLLBACK", 0, 0, 0);
        if (rc == SQLITE_OK)
            return db;
    }
    if (rc == SQLITE_NOTADB)
        *error = "the database " + path + " is not an SQLite database";
    else if (hotJournalFound(db, path, error))
        *error = "the database " + *error;
    else if (wait->timedOut)
        *error = "the database " + path + " stayed locked by another connection for " +
                 std::to_string(wait->timeoutMs) + " ms (--busy-timeout=MS waits longer)";
    else if (rc != SQLITE_OK)
        *error = "cannot read the database " + path + ": " + sqlite3_errmsg(db);
    sqlite3_close(db);
    return 0;
}

// The plan of each table or view that has a block, by its file's name.
typedef std::unordered_map<std::string, const PlannedObject *> PlanIndex;

static PlanIndex planIndex(const std::vector<PlannedObject> &plan)
{
    PlanIndex index;
    for (const PlannedObject &object : plan)
        index.emplace(object.fileName, &object);
    return index;
}

static const PlannedObject *planOf(const PlanIndex &index, const std::string &name)
{
    PlanIndex::const_iterator found = index.find(name);
    return found == index.end() ? 0 : found->second;
}

// The tables in the order the schema file made them, then the rest by
// name; views last. A file whose name differs from another's only in case
// would load into the same table: neither is loaded.
static std::vector<LoadResult> loadOrder(const std::vector<std::string> &tables, const std::vector<PlannedObject> &plan,
                                         const PlanIndex &index)
{
    std::vector<std::string> ordered, files;
    for (const PlannedObject &object : plan)
        if (!object.view) {
            ordered.push_back(object.name);
            files.push_back(object.fileName);
        }
    for (const std::string &table : tables)
        if (!planOf(index, table + TABLE_FILE_SUFFIX)) {
            ordered.push_back(table);
            files.push_back(table + TABLE_FILE_SUFFIX);
        }
    for (const PlannedObject &object : plan)
        if (object.view) {
            ordered.push_back(object.name);
            files.push_back(object.fileName);
        }
    std::vector<int> clashes = caseClashes(ordered);
    std::vector<LoadResult> results;
    for (size_t i = 0; i < ordered.size(); i++) {
        LoadResult result;
        result.table = ordered[i];
        result.fileName = files[i];
        const PlannedObject *object = planOf(index, files[i]);
        result.view = object && object->view;
        if (clashes[i] >= 0)
            result.why = "its name differs only in case from " + files[clashes[i]] +
                         ", and both would load into one table";
        results.push_back(result);
    }
    return results;
}

int main(int argc, char **argv)
{
    keepStandardStreamsOpen();
    ImportOptions options;
    std::string error;
    if (!parseImportOptions(argc, argv, &options, &error)) {
        complain(error);
        fprintf(stderr, "Try 'ascii-import --help'.\n");
        return EXIT_BAD_INPUT;
    }
    if (options.task == IMPORT_HELP) {
        // The modules are the linked SQLite's, known only when it runs.
        std::string text = importUsageText;
        size_t at = text.find("@MODULES@");
        if (at != std::string::npos)
            text.replace(at, 9, dataModuleList());
        fputs(text.c_str(), stdout);
        return 0;
    }
    if (options.task == IMPORT_VERSION) {
        printf("ascii-import %s\n", ASCII_PACKAGE_VERSION);
        return 0;
    }
    if (options.task == IMPORT_CSV)
        return convertToCsv(options);

    // Everything that can be judged without the database is judged first:
    // a run that cannot be made changes nothing and makes no file.
    double started = secondsNow();
    std::vector<std::string> tables;
    std::vector<RefusedFile> refused;
    FolderLock reading; // held to the end: OUTDIR's files and schema.sql are of one run of ascii-export's
    if (!chosenTableFiles(options.outDir, options.tables, &tables, &error) ||
        !lockFolder(options.outDir, FOLDER_READ, options.busyTimeoutMs, &reading, &error))
        return complain(error);
    if (const char *marked = pgFolderMark(options.outDir))
        return complain(pgFolderRefusal(options.outDir, marked));
    setAsideRefused(&tables, &refused);
    SchemaScript script;
    std::vector<PlannedObject> plan;
    if (!readSchemaScript(options.outDir, &script, &error) || !planSchema(script, tables, &plan, &error))
        return complain(error);

    struct stat info;
    bool created = stat(options.database.c_str(), &info) != 0 && errno == ENOENT;
    LockWait wait;
    wait.timeoutMs = options.busyTimeoutMs;
    sqlite3 *db = openDatabase(options.database, &wait, &error);
    if (!db) {
        if (created)
            unlink(options.database.c_str());
        return complain(error);
    }
    watchStopSignals(db);
    Progress progress;
    progress.to = !options.quiet && isatty(STDERR_FILENO) ? stderr : 0;
    LoadRun run = {db, &options, &script, &wait, &progress};
    PlanIndex index = planIndex(plan);
    std::vector<LoadResult> results = loadOrder(tables, plan, index);
    for (const RefusedFile &file : refused) {
        LoadResult result;
        result.table = file.table;
        result.fileName = file.table + TABLE_FILE_SUFFIX;
        result.why = file.why;
        results.push_back(result);
    }
    std::string lockedWhy;
    for (LoadResult &result : results) {
        if (!result.why.empty())
            continue; // refused by its name
        if (!lockedWhy.empty() || stopRequested()) {
            result.why = lockedWhy.empty() ? "not loaded: the run was stopped" : "not loaded: " + lockedWhy;
            continue;
        }
        const PlannedObject *object = planOf(index, result.fileName);
        if (result.view)
            makeView(run, *object, &result);
        else
            loadTable(run, object, &result);
        if (result.outcome == LOAD_LOCKED)
            lockedWhy = result.why;
    }
    // An index over another table's content is built once every table is
    // in, before any trigger is there to fire on it.
    for (LoadResult &result : results) {
        const PlannedObject *object = planOf(index, result.fileName);
        if (result.outcome == LOAD_DONE && !result.view && object && script.blocks[object->order].rebuild &&
            !stopRequested())
            rebuildIndex(run, &result);
    }
    // Counters and triggers wait for every table, so that no trigger fires
    // on the load and one may name a table loaded after its own.
    int triggers = 0;
    std::vector<std::string> unfinished;
    for (const LoadResult &result : results) {
        const PlannedObject *object = planOf(index, result.fileName);
        if (result.outcome != LOAD_DONE || !object || stopRequested())
            continue;
        std::string why;
        finishObject(run, *object, &triggers, &why);
        if (!why.empty())
            unfinished.push_back(result.fileName + ": its rows are loaded, but " + why);
    }
    watchStopSignals(0);
    sqlite3_close(db);

    int status = 0, loaded = 0, views = 0, made = 0, skipped = 0, alreadyThere = 0;
    int64_t rows = 0, bytes = 0;
    for (const LoadResult &result : results) {
        if (result.outcome == LOAD_DONE) {
            if (!result.warning.empty() && !options.quiet)
                say(result.fileName + ": " + result.warning);
            (result.skipped ? skipped : result.view ? views : loaded)++;
            if (!result.skipped) {
                rows += result.rows;
                bytes += result.bytes;
            }
            continue;
        }
        status = EXIT_TABLES_FAILED;
        made += result.made ? 1 : 0;
        if (result.existed && options.existing == EXISTING_REFUSE)
            alreadyThere++;
        if (result.outcome == LOAD_STOPPED)
            say(result.fileName + ": " + result.why);
        else if (result.view)
            say(result.fileName + ": the view " + result.table + " is not made: " + result.why);
        else if (result.made)
            say(result.fileName + ": " + result.why);
        else
            say(result.fileName + ": " + result.why +
                (result.existed ? "; the table " + result.table + " is as it was" : "; nothing of it was loaded"));
    }
    for (const std::string &line : unfinished) {
        say(line);
        status = EXIT_TABLES_FAILED;
    }
    if (alreadyThere > 1)
        say(std::to_string(alreadyThere) + " tables and views the database has already: where a stopped import is run "
            "again, --skip-existing passes over those that hold what their files hold, and loads the rest");
    if (created && loaded + views + made == 0)
        unlink(options.database.c_str()); // made by this run, and nothing came into it
    endIfStopped();
    if (!options.quiet) {
        printf("ascii-import: %d tables, %lld rows, %lld bytes in %.2f s", loaded, (long long)rows, (long long)bytes,
               secondsNow() - started);
        if (views)
            printf("; %d view%s", views, views == 1 ? "" : "s");
        if (triggers)
            printf("; %d trigger%s", triggers, triggers == 1 ? "" : "s");
        if (skipped)
            printf("; %d held what their files hold already (--skip-existing)", skipped);
        if (wait.waitedSeconds >= 0.001)
            printf("; waited %.3f s for another connection's lock", wait.waitedSeconds);
        printf("\n");
    }
    return status;
}
