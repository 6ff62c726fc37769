// cli_bench: ascii-export as a user runs it, over big generated models,
// beside the sqlite3 command's CSV mode and the floor (cli_floor: the same
// SELECT stepped and every value fetched, nothing written; also without
// the connection's mutex, what the reading could come down to).
//
// Usage: cli_bench [--rows N] [--real-rows N] [--repeat R] [--dir FOLDER]
//                  [--ascii-export PATH] [--floor PATH] [--sqlite3 PATH]
//
// Four models: the mixed table of N rows, the table of reals of --real-rows
// rows, and each again with a tenth of the rows, to show that the peak
// memory does not grow with the rows. They are made once in FOLDER and
// kept (made again when the generator changes). For each, R rounds of the
// commands in turn; min and median times, the processor time, the rate and
// the peak memory of each child are shown, and how ascii-export stands
// against its targets (at most 1.3 times the floor, faster than sqlite3),
// and what the record of each written file costs the export: the hash
// over bytes in memory, and the read-back of ascii-export's file that the
// record takes before the rename, beside ascii-export's own time.
//
// Exit status 0; 1 when a command failed, the floor did not see every row,
// or a command's output changed size from one run to the next; 2 for a
// wrong command line or a folder or model that cannot be made.
#include "bench/bench_options.h"
#include "bench/child_runs.h"
#include "bench/cli_models.h"
#include "bench/stats.h"
#include "tools/common/content_hash.h"
#include "tools/common/file_record.h"

#include <algorithm>
#include <chrono>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef CLI_MODELS_STAMP
#define CLI_MODELS_STAMP "unstamped"
#endif
#ifndef ASCII_EXPORT_PATH
#define ASCII_EXPORT_PATH "ascii-export"
#endif
#ifndef CLI_FLOOR_PATH
#define CLI_FLOOR_PATH "cli_floor"
#endif
#ifndef MEASURED_CHILD_PATH
#define MEASURED_CHILD_PATH "measured_child"
#endif

namespace {

struct Options {
    long long rows = 3000000;
    long long realRows = 1000000;
    int repeat = 5;
    std::string folder = "/dev/shm";
    std::string asciiExport = ASCII_EXPORT_PATH;
    std::string floor = CLI_FLOOR_PATH;
    std::string sqlite3 = "sqlite3";
    std::string launcher = MEASURED_CHILD_PATH;
    std::string noSqlite3; // why sqlite3 is not measured; empty when it is
};

enum Command { FLOOR, FLOOR_NO_MUTEX, ASCII_EXPORT, SQLITE3_CSV, COMMANDS };
const char *const commandNames[COMMANDS] = {"floor: step and fetch, no output", "floor, SQLITE_OPEN_NOMUTEX",
                                            "ascii-export", "sqlite3 -csv"};

// One command over one model: its runs and the size of what it wrote.
struct Line {
    std::vector<ChildRun> runs;
    long long bytes = -1;
};

struct ModelRuns {
    CliModel model;
    Line lines[COMMANDS];
    double readBackSeconds = 0; // the least of the rounds: ascii-export's file read back and hashed
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void printUsage(FILE *to)
{
    fprintf(to,
            "usage: cli_bench [--rows N] [--real-rows N] [--repeat R] [--dir FOLDER]\n"
            "                 [--ascii-export PATH] [--floor PATH] [--sqlite3 PATH]\n"
            "  --rows N        rows of the mixed table, 10 columns (default 3000000)\n"
            "  --real-rows N   rows of the table of reals, 6 columns (default 1000000)\n"
            "  --repeat R      rounds of each command; min and median shown (default 5)\n"
            "  --dir D         where the models are kept and the files written (default /dev/shm)\n"
            "  --ascii-export, --floor, --sqlite3 PATH  the programs run (defaults: this build's, and\n"
            "                  sqlite3 from PATH)\n");
}

// 0: go on; otherwise the exit status.
int parseOptions(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; i++) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            printUsage(stdout);
            exit(0);
        }
        const char *value = optionValue(argc, argv, &i, "cli_bench");
        if (!value) {
            printUsage(stderr);
            return 2;
        }
        long long number = 0;
        if (option == "--rows" && parseCount(value, 10, 1000000000, number))
            options.rows = number;
        else if (option == "--real-rows" && parseCount(value, 10, 1000000000, number))
            options.realRows = number;
        else if (option == "--repeat" && parseCount(value, 1, 1000, number))
            options.repeat = (int)number;
        else if (option == "--dir" && *value)
            options.folder = value;
        else if (option == "--ascii-export")
            options.asciiExport = value;
        else if (option == "--floor")
            options.floor = value;
        else if (option == "--sqlite3")
            options.sqlite3 = value;
        else {
            fprintf(stderr, "cli_bench: wrong option or value: %s %s\n", option.c_str(), value);
            printUsage(stderr);
            return 2;
        }
    }
    return 0;
}

bool makeFolder(const std::string &path)
{
    struct stat info;
    return mkdir(path.c_str(), 0777) == 0 || (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

long long fileBytes(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (long long)info.st_size : -1;
}

bool readyModel(const CliModel &model)
{
    if (cliModelIsCurrent(model, CLI_MODELS_STAMP))
        return true;
    printf("making %s (%lld rows)...\n", model.path.c_str(), model.rows);
    fflush(stdout);
    std::string error;
    if (makeCliModel(model, CLI_MODELS_STAMP, &error))
        return true;
    fprintf(stderr, "cli_bench: %s\n", error.c_str());
    return false;
}

std::vector<double> wallTimes(const Line &line)
{
    std::vector<double> times;
    for (const ChildRun &run : line.runs)
        times.push_back(run.seconds);
    return times;
}

double medianCpu(const Line &line)
{
    std::vector<double> times;
    for (const ChildRun &run : line.runs)
        times.push_back(run.cpuSeconds);
    return median(times);
}

long peakKiB(const Line &line)
{
    long peak = 0;
    for (const ChildRun &run : line.runs)
        peak = std::max(peak, run.peakKiB);
    return peak;
}

// The paths one model's commands write to.
struct Outputs {
    std::string folder;  // ascii-export's OUTDIR
    std::string table;   // its file of table t
    std::string sqlite;  // sqlite3's standard output
};

// Runs one command once, from no output file, and checks what it did.
bool runOnce(const Options &options, const ModelRuns &m, Command command, const Outputs &out, ChildRun *run)
{
    std::vector<std::string> args;
    const char *outputPath = 0;
    std::string captured;
    switch (command) {
    case FLOOR:
        args = {options.floor, m.model.path};
        break;
    case FLOOR_NO_MUTEX:
        args = {options.floor, "--no-mutex", m.model.path};
        break;
    case ASCII_EXPORT:
        remove(out.table.c_str());
        args = {options.asciiExport, m.model.path, out.folder, "--overwrite=yes", "--quiet"};
        break;
    case SQLITE3_CSV:
        remove(out.sqlite.c_str());
        args = {options.sqlite3, "-csv", m.model.path, "SELECT * FROM t"};
        outputPath = out.sqlite.c_str();
        break;
    case COMMANDS:
        return false;
    }
    std::string error;
    bool floor = command == FLOOR || command == FLOOR_NO_MUTEX;
    if (!runChild(options.launcher, args, outputPath, floor ? &captured : 0, run, &error)) {
        fprintf(stderr, "cli_bench: %s\n", error.c_str());
        return false;
    }
    if (!exitedWell(*run)) {
        fprintf(stderr, "cli_bench: %s on %s: %s\n", commandNames[command], m.model.path.c_str(),
                exitText(*run).c_str());
        return false;
    }
    // The floor must have seen every row, or its time means nothing.
    std::string expected = "rows " + std::to_string(m.model.rows) + " columns " +
                           std::to_string(cliModelColumns(m.model.kind)) + " ";
    if (floor && captured.compare(0, expected.size(), expected) != 0) {
        fprintf(stderr, "cli_bench: the floor read %s from %s, not %lld rows\n", captured.c_str(),
                m.model.path.c_str(), m.model.rows);
        return false;
    }
    return true;
}

// Every run of a command must write the same number of bytes.
bool recordBytes(Line &line, const char *name, const std::string &path)
{
    long long bytes = fileBytes(path);
    if (bytes <= 0 || (line.bytes >= 0 && bytes != line.bytes)) {
        fprintf(stderr, "cli_bench: %s wrote %lld bytes into %s%s\n", name, bytes, path.c_str(),
                line.bytes >= 0 ? ", not as many as before" : "");
        return false;
    }
    line.bytes = bytes;
    return true;
}

bool measureModel(const Options &options, ModelRuns &m, const Outputs &out)
{
    // The commands in turn within each round, so that a slow spell of the
    // machine falls on all of them alike.
    for (int round = 0; round < options.repeat; round++) {
        for (int c = 0; c < COMMANDS; c++) {
            if (c == SQLITE3_CSV && !options.noSqlite3.empty())
                continue;
            ChildRun run;
            if (!runOnce(options, m, (Command)c, out, &run))
                return false;
            m.lines[c].runs.push_back(run);
        }
        if (!recordBytes(m.lines[ASCII_EXPORT], "ascii-export", out.table))
            return false;
        // The record's read-back as the export takes it: the file just
        // written, from the page cache.
        FileRecord record;
        std::string why;
        auto started = std::chrono::steady_clock::now();
        if (!recordFile(ReadingFile(out.table).fd, &record, &why)) {
            fprintf(stderr, "cli_bench: %s %s\n", out.table.c_str(), why.c_str());
            return false;
        }
        double took = secondsSince(started);
        if (round == 0 || took < m.readBackSeconds)
            m.readBackSeconds = took;
        if (options.noSqlite3.empty() && !recordBytes(m.lines[SQLITE3_CSV], "sqlite3 -csv", out.sqlite))
            return false;
    }
    return true;
}

const char *kindName(CliModelKind kind)
{
    return kind == MIXED_MODEL ? "mixed" : "reals";
}

void printModel(const ModelRuns &m, const Options &options)
{
    long long values = m.model.rows * cliModelColumns(m.model.kind);
    printf("\n%s: %lld rows x %d columns, %s (%lld values), model %.1f MB\n", m.model.path.c_str(), m.model.rows,
           cliModelColumns(m.model.kind), kindName(m.model.kind), values, fileBytes(m.model.path) / 1e6);
    printf("%-34s %11s %8s %8s %7s %8s %9s %7s %9s\n", "command", "bytes", "min s", "median s", "cpu s", "MB/s",
           "Mvalues/s", "x floor", "peak MiB");
    double floorTime = median(wallTimes(m.lines[FLOOR]));
    long long exportBytes = m.lines[ASCII_EXPORT].bytes;
    for (int c = 0; c < COMMANDS; c++) {
        const Line &line = m.lines[c];
        if (line.runs.empty()) {
            printf("%-34s not measured: %s\n", commandNames[c], options.noSqlite3.c_str());
            continue;
        }
        double middle = median(wallTimes(line));
        // The floor writes nothing: its rate is over ascii-export's bytes.
        bool floorLine = c == FLOOR || c == FLOOR_NO_MUTEX;
        long long bytes = floorLine ? exportBytes : line.bytes;
        char bytesText[32] = "-";
        if (!floorLine)
            snprintf(bytesText, sizeof bytesText, "%lld", line.bytes);
        printf("%-34s %11s %8.3f %8.3f %7.3f %8.1f %9.2f %7.2f %9.1f\n", commandNames[c], bytesText,
               minimum(wallTimes(line)), middle, medianCpu(line), bytes / middle / 1e6, values / middle / 1e6,
               middle / floorTime, peakKiB(line) / 1024.0);
    }
}

// The targets, only measured: ascii-export at most 1.3 times the floor, and
// faster than sqlite3 -csv.
void printTargets(const std::vector<ModelRuns> &models)
{
    printf("\ntargets (median times): ascii-export <= 1.30 x floor, and < 1.00 x sqlite3 -csv\n");
    for (const ModelRuns &m : models) {
        double exportTime = median(wallTimes(m.lines[ASCII_EXPORT]));
        double overFloor = exportTime / median(wallTimes(m.lines[FLOOR]));
        printf("  %-8s %10lld rows: %5.2f x floor (%s), ", kindName(m.model.kind), m.model.rows, overFloor,
               overFloor <= 1.30 ? "met" : "not met");
        if (m.lines[SQLITE3_CSV].runs.empty()) {
            printf("sqlite3 -csv not measured\n");
            continue;
        }
        double overSqlite = exportTime / median(wallTimes(m.lines[SQLITE3_CSV]));
        printf("%5.2f x sqlite3 -csv (%s)\n", overSqlite, overSqlite < 1.0 ? "met" : "not met");
    }
}

// The hash alone over 256 MiB in memory (the least of three), then the
// read-back of each model's file beside ascii-export's median time.
void printRecordCost(const std::vector<ModelRuns> &models)
{
    std::vector<unsigned char> bytes((size_t)256 << 20);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = (unsigned char)(i * 131 >> 3);
    double least = 0;
    uint64_t hash = 0;
    for (int round = 0; round < 3; round++) {
        auto started = std::chrono::steady_clock::now();
        hash ^= contentHashOf(bytes.data(), bytes.size());
        double took = secondsSince(started);
        if (round == 0 || took < least)
            least = took;
    }
    printf("\nthe files' record (tools/common/content_hash.cpp): the hash over 256 MiB in memory %.2f GB/s "
           "(%016llx)\n",
           bytes.size() / least / 1e9, (unsigned long long)hash);
    for (const ModelRuns &m : models) {
        double exportTime = median(wallTimes(m.lines[ASCII_EXPORT]));
        printf("  %-8s %10lld rows: read back and hashed %.3f s, %.2f GB/s, %.1f%% of ascii-export's median\n",
               kindName(m.model.kind), m.model.rows, m.readBackSeconds,
               m.lines[ASCII_EXPORT].bytes / m.readBackSeconds / 1e9, 100 * m.readBackSeconds / exportTime);
    }
}

// The peak of each command with all the rows beside a tenth of them.
void printPeaks(const std::vector<ModelRuns> &models, long idleKiB)
{
    printf("\npeak resident memory, MiB (largest of the runs), all rows against a tenth:\n");
    printf("  %-8s %-34s %10s %10s\n", "model", "command", "all", "a tenth");
    for (size_t i = 0; i + 1 < models.size(); i += 2)
        for (int c = 0; c < COMMANDS; c++)
            if (!models[i].lines[c].runs.empty())
                printf("  %-8s %-34s %10.1f %10.1f\n", kindName(models[i].model.kind), commandNames[c],
                       peakKiB(models[i].lines[c]) / 1024.0, peakKiB(models[i + 1].lines[c]) / 1024.0);
    printf("  (a child that does nothing, true, reads %.1f MiB)\n", idleKiB / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    auto runStart = std::chrono::steady_clock::now();
    Options options;
    int status = parseOptions(argc, argv, options);
    if (status)
        return status;
    if (!makeFolder(options.folder) || access(options.folder.c_str(), W_OK | X_OK) != 0) {
        fprintf(stderr, "cli_bench: cannot write into the folder %s\n", options.folder.c_str());
        return 2;
    }

    // Each model and then the same with a tenth of its rows.
    std::vector<ModelRuns> models;
    const struct {
        CliModelKind kind;
        long long rows;
    } wanted[] = {
        {MIXED_MODEL, options.rows},
        {MIXED_MODEL, std::max(1LL, options.rows / 10)},
        {REAL_MODEL, options.realRows},
        {REAL_MODEL, std::max(1LL, options.realRows / 10)},
    };
    for (const auto &w : wanted) {
        ModelRuns m;
        m.model.kind = w.kind;
        m.model.rows = w.rows;
        m.model.path = cliModelPath(options.folder, w.kind, w.rows);
        if (!readyModel(m.model)) {
            fprintf(stderr, "cli_bench: cannot make the model %s\n", m.model.path.c_str());
            return 2;
        }
        models.push_back(m);
    }

    Outputs out;
    out.folder = options.folder + "/cli_bench_out";
    out.table = out.folder + "/t.csv";
    out.sqlite = options.folder + "/cli_bench_sqlite.csv";
    printf("cli_bench: %d round%s of each command, files in %s\n", options.repeat, options.repeat == 1 ? "" : "s",
           options.folder.c_str());
    fflush(stdout);

    ChildRun idle;
    std::string error;
    if (!runChild(options.launcher, {"true"}, 0, 0, &idle, &error)) {
        fprintf(stderr, "cli_bench: %s\n", error.c_str());
        return 2;
    }
    ChildRun probe;
    if (!runChild(options.launcher, {options.sqlite3, "-version"}, 0, 0, &probe, &error))
        options.noSqlite3 = "no sqlite3 command (" + error + ")";
    else if (!exitedWell(probe))
        options.noSqlite3 = options.sqlite3 + " -version: " + exitText(probe);

    bool good = true;
    for (size_t i = 0; good && i < models.size(); i++)
        good = measureModel(options, models[i], out);
    remove(out.table.c_str());
    rmdir(out.folder.c_str());
    remove(out.sqlite.c_str());
    if (!good) {
        fprintf(stderr, "cli_bench: a command failed; no table\n");
        return 1;
    }
    for (const ModelRuns &m : models)
        printModel(m, options);
    printf("\nMB/s (10^6 bytes a second) over each command's own output, the floor's over ascii-export's;\n"
           "x floor is the median time over the floor's median on the same model.\n");
    printTargets(models);
    printRecordCost(models);
    printPeaks(models, idle.peakKiB);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - runStart;
    printf("run time: %.1f s\n", took.count());
    return 0;
}
