// The import part of reader_bench: the files, the commands and the check
// of the models they make.
#include "bench/import_runs.h"

#include "bench/read_passes.h"
#include "bench/read_values.h"
#include "bench/stats.h"
#include "bench/workload_model.h"
#include "bench/writers.h"

#include <sqlite3.h>

#include <algorithm>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Prepares and times the import of one workload by ascii-import and by the sqlite3 shell.
// makeImportFiles stores the workload as a model, has it exported, checks the export through the
// reader and writes the standard file from those same values, so both commands start from equal
// data. runImport then makes one measured run at a time and keeps its figures only once checkModel
// has found the workload in the new model. The print functions work from the runs gathered in
// ImportFiles. findSqlite3 comes before them, since its reason in noSqlite3 decides what they
// print for sqlite3.
extern char **environ;

static const char *const commandNames[IMPORT_COMMANDS] = {"ascii-import", "sqlite3 .import --csv"};

// Leaves noSqlite3 untouched when sqlite3 can be run, so the caller passes it in empty.
void findSqlite3(ImportPrograms &programs, const std::string &folder)
{
    // runImport puts the standard file's path between single quotes in the .import command, and a
    // quote in the path would end it early.
    if (folder.find('\'') != std::string::npos) {
        programs.noSqlite3 = "the folder's name holds a quote, which .import cannot be given";
        return;
    }
    ChildRun probe;
    std::string error;
    // Two different failures: runChild is false when the launcher itself gives no result, while a
    // missing sqlite3 shows in the exit status, as measured_child starts well and then exits with
    // 127.
    if (!runChild(programs.launcher, {programs.sqlite3, "-version"}, 0, 0, &probe, &error))
        programs.noSqlite3 = "no sqlite3 command (" + error + ")";
    else if (!exitedWell(probe))
        programs.noSqlite3 = programs.sqlite3 + " -version: " + exitText(probe) + " (no sqlite3 command?)";
}

// The values as ascii-export writes them and the reader must give them
// back: each pool value whole, a number bare in its digits, a text quoted.
static void exportedValues(const Workload &work, ReadValues &values)
{
    // Filled per pool entry, not per row: a row only picks entries, so each distinct value is
    // built once however many rows there are.
    for (int c = 0; c < VALUES_PER_ROW; c++) {
        const BenchColumn &column = benchColumns[c];
        values.pool[c].assign(column.poolSize, ReadValue());
        for (unsigned i = 0; i < column.poolSize; i++) {
            ReadValue &value = values.pool[c][i];
            value.quoted = column.kind != NUMBER_VALUE;
            if (column.kind == NUMBER_VALUE) {
                char text[12];
                size_t length = numberText(work.numbers[i], text);
                value.pieces.assign(1, std::string(text, length));
            } else {
                value.pieces.assign(1, std::string(column.texts[i]));
            }
        }
    }
}

// A folder that is already there counts as made, so one left by an earlier run does no harm. A
// plain file of that name fails the S_ISDIR test.
static bool makeFolder(const std::string &path)
{
    struct stat info;
    return mkdir(path.c_str(), 0777) == 0 || (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

// Runs args unmeasured, its output and errors into logPath (ascii-export
// notes on every run the workload's backslashes after double-byte leads,
// which the reader takes as the pairs they are). False, with what it
// printed, when it cannot be started or fails.
static bool runLogged(const std::vector<std::string> &args, const std::string &logPath, std::string &why)
{
    // The pointers lead into args, which must stay unchanged until the spawn. The list ends with a
    // null pointer, as exec requires.
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // The actions run in the order they were added, so descriptor 1 must already be the log when 2
    // is made a copy of it. Sharing one open file also keeps output and errors from overwriting
    // each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    int failure = posix_spawnp(&pid, argv[0], &actions, 0, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so the text is made from failure and not from
    // errno.
    if (failure) {
        why = args[0] + ": " + strerror(failure);
        return false;
    }
    int status = 0;
    // A signal may interrupt the wait while the child still runs; only another error ends the loop
    // without a status.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            why = args[0] + ": cannot be reaped: " + strerror(errno);
            return false;
        }
    bool good = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!good) {
        why = args[0] + " failed (" +
              (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                 : "signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0)) +
              ")";
        // The first 1024 bytes of the log go into why before the log is removed below. A log that
        // cannot be opened or is empty adds nothing.
        FILE *log = fopen(logPath.c_str(), "rb");
        char piece[1024];
        size_t got = log ? fread(piece, 1, sizeof piece, log) : 0;
        if (log)
            fclose(log);
        if (got)
            why += ": " + std::string(piece, got);
    }
    remove(logPath.c_str());
    return good;
}

bool makeImportFiles(const Workload &work, const ImportPrograms &programs, const std::string &stem,
                     ImportFiles &files, std::string &why)
{
    // All the paths are set before the first step that can fail, so removeImportFiles can clear up
    // after a half-finished attempt. With the stem "run" the export goes to run_export/t.csv.
    files.sourceModel = stem + "_source.db";
    files.folder = stem + "_export";
    files.table = files.folder + "/t.csv";
    files.standard = stem + "_import_rfc4180.csv";
    files.model = stem + "_imported.db";
    if (!storeWorkloadModel(work, files.sourceModel, why))
        return false;
    if (!makeFolder(files.folder)) {
        why = "cannot make the folder " + files.folder;
        return false;
    }
    if (!runLogged({programs.asciiExport, files.sourceModel, files.folder, "--overwrite=yes", "--quiet"},
                   stem + "_export.log", why))
        return false;
    files.tableBytes = (long long)fileSize(files.table);

    ReadValues values;
    exportedValues(work, values);
    // Run before the standard file is written from the same values: once it passes, t.csv and the
    // standard file hold the same data and the two commands can be compared.
    if (!checkReaderValues(files.table, work, values, why)) {
        why = "the reader's values of " + files.table + " are not the model's: " + why;
        return false;
    }
    // A negative size is how writeStandardCsv reports failure, hence the signed type.
    files.standardBytes = (long long)writeStandardCsv(work, values, files.standard);
    if (files.standardBytes < 0) {
        why = "cannot write " + files.standard;
        return false;
    }
    return true;
}

// Shows bytes as hex so that control characters and broken multibyte text stay readable in a
// message. The text "a," gives "61 2c ", and past 48 bytes the rest becomes "...". The buffer of 4
// holds two digits, the space and the ending null.
static std::string hexOf(const void *bytes, size_t length)
{
    std::string hex;
    char two[4];
    for (size_t i = 0; i < length && i < 48; i++) {
        snprintf(two, sizeof two, "%02x ", ((const unsigned char *)bytes)[i]);
        hex += two;
    }
    if (length > 48)
        hex += "...";
    return hex;
}

static const char *typeName(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return "an INTEGER";
    case SQLITE_FLOAT:
        return "a REAL";
    case SQLITE_TEXT:
        return "a TEXT";
    case SQLITE_BLOB:
        return "a BLOB";
    default:
        return "NULL";
    }
}

// Why one value of the model is not the workload's, or empty when it is.
static std::string valueDifference(sqlite3_stmt *row, const Workload &work, size_t r, int c)
{
    // The type is asked for before any value is read, because SQLite's column calls may convert
    // the value and the type is then undefined. The test is strict: a number stored as the TEXT
    // "5" is a difference.
    int type = sqlite3_column_type(row, c);
    if (benchColumns[c].kind == NUMBER_VALUE) {
        int64_t wanted = pickedNumber(work, r, c);
        if (type != SQLITE_INTEGER)
            return std::string(typeName(type)) + ", not the INTEGER " + std::to_string(wanted);
        int64_t got = sqlite3_column_int64(row, c);
        return got == wanted ? std::string() : std::to_string(got) + ", not " + std::to_string(wanted);
    }
    const char *wanted = pickedText(work, r, c);
    size_t length = strlen(wanted);
    if (type != SQLITE_TEXT)
        return std::string(typeName(type)) + ", not a TEXT";
    // The blob call gives the stored bytes without a conversion, and the length is asked for after
    // it. For an empty text SQLite returns a null pointer, so length 0 is settled before memcmp.
    const void *got = sqlite3_column_blob(row, c);
    size_t gotLength = (size_t)sqlite3_column_bytes(row, c);
    if (gotLength == length && (length == 0 || memcmp(got, wanted, length) == 0))
        return std::string();
    return "the TEXT " + hexOf(got, gotLength) + ", not " + hexOf(wanted, length);
}

// The model must hold work's rows in order, each value of its column's
// type with the workload's bytes.
static bool checkModel(const std::string &path, const Workload &work, std::string &why)
{
    sqlite3 *db = 0;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, 0) != SQLITE_OK) {
        why = "cannot open the model " + path;
        // SQLite usually hands out a connection even when opening fails, and it has to be closed
        // too.
        sqlite3_close(db);
        return false;
    }
    std::string select = "SELECT c0";
    for (int c = 1; c < VALUES_PER_ROW; c++)
        select += ", c" + std::to_string(c);
    // Row r of the result is compared with row r of the workload, and SQL promises no order
    // without ORDER BY.
    select += " FROM t ORDER BY rowid";
    sqlite3_stmt *row = 0;
    bool good = !sqliteFailed(db, sqlite3_prepare_v2(db, select.c_str(), -1, &row, 0), why);
    size_t r = 0;
    int rc = SQLITE_DONE;
    while (good && (rc = sqlite3_step(row)) == SQLITE_ROW) {
        // Tested before the values are compared, so r never runs past the workload's last row.
        if (r == work.rows) {
            why = "more rows than the " + std::to_string(work.rows) + " of the workload";
            good = false;
            break;
        }
        for (int c = 0; c < VALUES_PER_ROW && good; c++) {
            std::string difference = valueDifference(row, work, r, c);
            if (!difference.empty()) {
                why = "row " + std::to_string(r + 1) + ", column c" + std::to_string(c) + ": " + difference;
                good = false;
            }
        }
        r++;
    }
    // The loop ends on any code but SQLITE_ROW. An error is looked for before the rows are
    // counted, so that a read broken off halfway is reported as such and not as missing rows.
    if (good && sqliteFailed(db, rc, why))
        good = false;
    if (good && r != work.rows) {
        why = std::to_string(r) + " rows, not " + std::to_string(work.rows);
        good = false;
    }
    // Reached on success and failure alike; finalizing a null statement, as after a failed
    // prepare, does nothing.
    sqlite3_finalize(row);
    sqlite3_close(db);
    if (!good)
        why = "the model " + path + " holds " + why;
    return good;
}

// The model is removed first so that no run adds to the rows of an earlier one. The command's exit
// status alone is not enough: the model is compared as well, outside the time the launcher
// measures, and a run that fails either test is not added to files.runs.
bool runImport(const ImportPrograms &programs, const Workload &work, ImportCommand command, ImportFiles &files,
               std::string &why)
{
    removeWorkloadModel(files.model);
    std::vector<std::string> args;
    if (command == ASCII_IMPORT_COMMAND)
        args = {programs.asciiImport, "--quiet", files.folder, files.model};
    else
        // The table first, as the source model has it, so that the first row
        // is data (the shell takes it for column names only when it makes
        // the table itself).
        args = {programs.sqlite3, files.model, workloadTableStatement(), ".import --csv '" + files.standard + "' t"};
    ChildRun run;
    std::string error;
    if (!runChild(programs.launcher, args, 0, 0, &run, &error)) {
        why = error;
        return false;
    }
    bool good = exitedWell(run);
    if (!good)
        why = std::string(commandNames[command]) + " into " + files.model + ": " + exitText(run);
    if (good && !checkModel(files.model, work, why)) {
        why = std::string("after ") + commandNames[command] + ": " + why;
        good = false;
    }
    removeWorkloadModel(files.model);
    if (good)
        files.runs[command].push_back(run);
    return good;
}

void removeImportFiles(const ImportFiles &files)
{
    // makeImportFiles sets sourceModel before anything else, so an empty one means that no other
    // path is set either.
    if (files.sourceModel.empty())
        return; // never made: no paths to remove
    removeWorkloadModel(files.sourceModel);
    removeWorkloadModel(files.model);
    remove(files.table.c_str());
    remove((files.folder + "/schema.sql").c_str());
    // rmdir takes only an empty folder, so the two files in it go first.
    rmdir(files.folder.c_str());
    remove(files.standard.c_str());
}

static std::vector<double> wallTimes(const std::vector<ChildRun> &runs)
{
    std::vector<double> times;
    for (const ChildRun &run : runs)
        times.push_back(run.seconds);
    return times;
}

static std::vector<double> cpuTimes(const std::vector<ChildRun> &runs)
{
    std::vector<double> times;
    for (const ChildRun &run : runs)
        times.push_back(run.cpuSeconds);
    return times;
}

// The largest of the runs, not the median, as it stands for the most memory the command needed; 0
// when there are no runs.
static long peakOf(const std::vector<ChildRun> &runs)
{
    long peak = 0;
    for (const ChildRun &run : runs)
        peak = std::max(peak, run.peakKiB);
    return peak;
}

// Needs at least one run of command. 100000 rows at a median of 0.5 s give 200000.
static double rowsPerSecond(const ImportFiles &files, ImportCommand command, size_t rows)
{
    return (double)rows / median(wallTimes(files.runs[command]));
}

void printImports(const ImportFiles &files, size_t rows, const ImportPrograms &programs)
{
    printf("%llu rows imported into a new model: ascii-export's t.csv %lld bytes, the standard file %lld bytes\n",
           (unsigned long long)rows, files.tableBytes, files.standardBytes);
    printf("  %-32s %-9s %9s %9s %9s %11s %9s %9s\n", "command", "file", "min s", "median s", "cpu s", "rows/s", "MB/s",
           "peak KiB");
    for (int c = 0; c < IMPORT_COMMANDS; c++) {
        const std::vector<ChildRun> &runs = files.runs[c];
        // A command without runs gets a line with noSqlite3's reason, so the median below is taken
        // over at least one time.
        if (runs.empty()) {
            printf("  %-32s not measured: %s\n", commandNames[c], programs.noSqlite3.c_str());
            continue;
        }
        std::vector<double> times = wallTimes(runs);
        double middle = median(times);
        // Each command's MB/s counts the bytes of the file it read itself, so rows/s is the fairer
        // comparison. MB are millions: 50000000 bytes in 0.25 s print as 200.0.
        double bytes = (double)(c == ASCII_IMPORT_COMMAND ? files.tableBytes : files.standardBytes);
        printf("  %-32s %-9s %9.4f %9.4f %9.4f %11.0f %9.1f %9ld\n", commandNames[c],
               c == ASCII_IMPORT_COMMAND ? "t.csv" : "standard", minimum(times), middle,
               median(cpuTimes(runs)), (double)rows / middle, bytes / middle / 1e6, peakOf(runs));
    }
}

void printImportTargets(const ImportFiles &whole, size_t wholeRows, const ImportFiles &tenth, size_t tenthRows,
                        const ImportPrograms &programs)
{
    // A ratio above 1 means ascii-import is faster: 200000 rows/s against 160000 print as 1.25.
    // Without sqlite3 there is nothing to divide by, but the memory line below is still printed.
    if (programs.noSqlite3.empty())
        printf("ascii-import rows/s over sqlite3 .import's: %.2f for %llu rows, %.2f for %llu (target at least 1)\n",
               rowsPerSecond(whole, ASCII_IMPORT_COMMAND, wholeRows) /
                   rowsPerSecond(whole, SQLITE3_IMPORT_COMMAND, wholeRows),
               (unsigned long long)wholeRows,
               rowsPerSecond(tenth, ASCII_IMPORT_COMMAND, tenthRows) /
                   rowsPerSecond(tenth, SQLITE3_IMPORT_COMMAND, tenthRows),
               (unsigned long long)tenthRows);
    else
        printf("ascii-import rows/s over sqlite3 .import's: not measured\n");
    printf("ascii-import's peak memory: %ld KiB for %llu rows, %ld KiB for %llu rows\n",
           peakOf(whole.runs[ASCII_IMPORT_COMMAND]), (unsigned long long)wholeRows,
           peakOf(tenth.runs[ASCII_IMPORT_COMMAND]), (unsigned long long)tenthRows);
}
