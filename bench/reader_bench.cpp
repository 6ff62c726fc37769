// reader_bench: how fast the reader library reads the benchmark's table
// back, beside libcsv and Python's csv module reading the same values as
// standard comma-separated text (RFC 4180), and the floor (the file's bytes
// read and summed, nothing split); then ascii-import loading the same
// values into a new model beside the sqlite3 shell's .import --csv.
//
// Usage: reader_bench [--rows N] [--repeat R] [--dir FOLDER] [--python-script PATH] [--keep]
//                     [--ascii-import PATH] [--ascii-export PATH] [--sqlite3 PATH]
//        reader_bench --pass floor|reader|reader-all|libcsv|libcsv-all FILE
//
// The table is ascii_bench's: N rows of 8 values (1,000,000 by default,
// 128.6 MB), written by the export library and compared byte for byte with
// the format's rules; every field the reader gives for it is then compared
// with the values read back by a plain walk of each pool value, and those
// values are written as the standard file. The same again with a tenth of
// the rows, to show that the reader's memory does not grow with the file.
//
// Each pass runs as a child of its own (this program with --pass, or
// python3), started through measured_child, so that its peak memory is its
// own; it times itself from opening the file to its last row, touches
// every field (its length added and its first and last bytes summed, or
// every byte of it summed) and stores nothing. R rounds of the passes in
// turn; every pass must find the rows, fields, bytes and sum the values
// hold.
//
// In the same rounds, ascii-import and sqlite3 each make a new model of the
// workload's rows (import_runs.h says from which files, and why not from
// the library's), each through measured_child; every model they make is
// compared with the workload value for value.
//
// Exit status 0; 1 when the library's file or the reader's values are not
// the expected ones, a pass failed or saw other values, or an import failed
// or made another model; 2 for a wrong command line or a folder that cannot
// be written into.
#include "bench/bench_options.h"
#include "bench/child_runs.h"
#include "bench/import_runs.h"
#include "bench/library_calls.h"
#include "bench/read_passes.h"
#include "bench/read_values.h"
#include "bench/stats.h"
#include "bench/workload.h"
#include "bench/writers.h"

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef MEASURED_CHILD_PATH
#define MEASURED_CHILD_PATH "measured_child"
#endif
#ifndef BENCH_READER_SCRIPT
#define BENCH_READER_SCRIPT "csv_reader.py"
#endif
#ifndef ASCII_IMPORT_PATH
#define ASCII_IMPORT_PATH "ascii-import"
#endif
#ifndef ASCII_EXPORT_PATH
#define ASCII_EXPORT_PATH "ascii-export"
#endif

namespace {

struct Options {
    size_t rows = 1000000;
    int repeat = 5;
    std::string folder = "/dev/shm";
    std::string pythonScript = BENCH_READER_SCRIPT;
    std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::string launcher = MEASURED_CHILD_PATH;
    std::string self;
    bool keep = false; // the files stay in the folder, for a profiler's run of one pass
    ImportPrograms programs;
};

enum Pass { FLOOR_PASS, READER_PASS, READER_ALL_PASS, LIBCSV_PASS, LIBCSV_ALL_PASS, PYTHON_PASS, PASSES };
const char *const passNames[PASSES] = {"floor: fread, every byte summed", "reader",
                                       "reader, every byte summed",       "libcsv csv_parse",
                                       "libcsv, every byte summed",       "python3 csv.reader"};
const char *const passWords[PASSES] = {"floor", "reader", "reader-all", "libcsv", "libcsv-all", "python"};

bool readsStandardFile(int pass)
{
    return pass == LIBCSV_PASS || pass == LIBCSV_ALL_PASS || pass == PYTHON_PASS;
}

Touch touchOf(int pass)
{
    return pass == READER_ALL_PASS || pass == LIBCSV_ALL_PASS ? TOUCH_ALL : TOUCH_ENDS;
}

// One table file and its standard twin, with what a pass must find in them.
struct TableFiles {
    size_t rows;
    Workload work; // kept for the check of the imported models; its expected bytes freed
    ImportFiles imports;
    std::string library, standard; // paths
    long long libraryBytes = 0, standardBytes = 0;
    ReadSums sums[2]; // of the values, by Touch
    std::vector<ChildRun> runs[PASSES];
    std::vector<double> seconds[PASSES]; // as each pass timed itself
    std::string notMeasured[PASSES];
};

void printUsage(FILE *to)
{
    fprintf(to,
            "usage: reader_bench [--rows N] [--repeat R] [--dir FOLDER] [--python-script PATH] [--keep]\n"
            "                    [--ascii-import PATH] [--ascii-export PATH] [--sqlite3 PATH]\n"
            "  --rows N    rows of 8 values in the table (default 1000000); a tenth of them too\n"
            "  --repeat R  rounds of the passes; min and median are shown (default 5)\n"
            "  --dir D     the folder the files are written into (default /dev/shm)\n"
            "  --python-script PATH  the Python pass (default %s)\n"
            "  --keep      leave the files in the folder (reader_bench_N.csv, reader_bench_N_rfc4180.csv,\n"
            "              and the import's: reader_bench_N_source.db, _export/t.csv, _import_rfc4180.csv)\n"
            "  --ascii-import, --ascii-export, --sqlite3 PATH  the programs of the import (defaults: this\n"
            "              build's, and sqlite3 from PATH)\n"
            "       reader_bench --pass floor|reader|reader-all|libcsv|libcsv-all FILE  one pass, as the rounds run it\n",
            BENCH_READER_SCRIPT);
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
        if (option == "--keep") {
            options.keep = true;
            continue;
        }
        const char *value = optionValue(argc, argv, &i, "reader_bench");
        if (!value) {
            printUsage(stderr);
            return 2;
        }
        long long number = 0;
        if (option == "--rows" && parseCount(value, 1, 100000000, number)) {
            options.rows = (size_t)number;
        } else if (option == "--repeat" && parseCount(value, 1, 1000, number)) {
            options.repeat = (int)number;
        } else if (option == "--dir") {
            options.folder = value;
        } else if (option == "--python-script") {
            options.pythonScript = value;
        } else if (option == "--ascii-import") {
            options.programs.asciiImport = value;
        } else if (option == "--ascii-export") {
            options.programs.asciiExport = value;
        } else if (option == "--sqlite3") {
            options.programs.sqlite3 = value;
        } else {
            fprintf(stderr, "reader_bench: wrong option or value: %s %s\n", option.c_str(), value);
            printUsage(stderr);
            return 2;
        }
    }
    return 0;
}

// ---- one pass, in a child

// reader_bench --pass WORD FILE: one line "seconds S rows R fields F bytes B sum X".
int runPass(const char *word, const char *path)
{
    ReadSums sums;
    std::string why = "no such pass";
    bool good = false;
    double start = now();
    if (strcmp(word, "floor") == 0)
        good = floorPass(path, sums, why);
    else if (strcmp(word, "reader") == 0 || strcmp(word, "reader-all") == 0)
        good = readerPass(path, word[6] ? TOUCH_ALL : TOUCH_ENDS, sums, why);
#ifdef BENCH_HAVE_LIBCSV
    else if (strcmp(word, "libcsv") == 0 || strcmp(word, "libcsv-all") == 0)
        good = libcsvPass(path, word[6] ? TOUCH_ALL : TOUCH_ENDS, sums, why);
#endif
    double seconds = now() - start;
    if (!good) {
        fprintf(stderr, "reader_bench: %s pass over %s: %s\n", word, path, why.c_str());
        return 1;
    }
    printf("seconds %.6f rows %llu fields %llu bytes %llu sum %llu\n", seconds, (unsigned long long)sums.rows,
           (unsigned long long)sums.fields, (unsigned long long)sums.bytes, (unsigned long long)sums.byteSum);
    return 0;
}

// What a child printed. The Python pass prints no byte sum.
bool takePassLine(const std::string &line, double &seconds, ReadSums &sums, bool withSum)
{
    unsigned long long rows, fields, bytes, sum = 0;
    int wanted = withSum ? 5 : 4;
    if (sscanf(line.c_str(), "seconds %lf rows %llu fields %llu bytes %llu sum %llu", &seconds, &rows, &fields,
               &bytes, &sum) != wanted)
        return false;
    sums.rows = rows;
    sums.fields = fields;
    sums.bytes = bytes;
    sums.byteSum = sum;
    return true;
}

// ---- the files

bool canWriteInto(const std::string &folder)
{
    if (mkdir(folder.c_str(), 0777) != 0) {
        struct stat status;
        if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return false;
    }
    return access(folder.c_str(), W_OK) == 0;
}

// Writes the library's file and the standard file of rows rows and checks
// the reader over the first. 0, or the exit status.
int makeFiles(const ServerCalls &calls, DatabaseHandle db, const Options &options, TableFiles &files)
{
    std::string stem = options.folder + "/reader_bench_" + std::to_string(files.rows);
    files.library = stem + ".csv";
    files.standard = stem + "_rfc4180.csv";
    Workload &work = files.work;
    buildWorkload(work, files.rows);
    remove(files.library.c_str());
    if (!exportThroughLibrary(calls, db, work, files.library)) {
        fprintf(stderr, "reader_bench: the library reported a failure while writing %s\n", files.library.c_str());
        return 1;
    }
    int64_t offset, size;
    if (!fileEquals(files.library, work.expected, offset, size)) {
        fprintf(stderr, "reader_bench: %s differs from the expected bytes at offset %lld\n", files.library.c_str(),
                (long long)offset);
        return 1;
    }
    files.libraryBytes = (long long)work.expected.size();
    std::string().swap(work.expected);

    ReadValues values;
    std::string why;
    if (!readBackPools(work, values, why)) {
        fprintf(stderr, "reader_bench: the workload's values cannot be read back by the plain walk: %s\n",
                why.c_str());
        return 1;
    }
    if (!checkReaderValues(files.library, work, values, why)) {
        fprintf(stderr, "reader_bench: the reader's values of %s are not the expected ones: %s\n",
                files.library.c_str(), why.c_str());
        return 1;
    }
    files.sums[TOUCH_ENDS] = expectedSums(work, values, TOUCH_ENDS);
    files.sums[TOUCH_ALL] = expectedSums(work, values, TOUCH_ALL);
    files.standardBytes = writeStandardCsv(work, values, files.standard);
    if (files.standardBytes < 0) {
        fprintf(stderr, "reader_bench: cannot write %s\n", files.standard.c_str());
        return 2;
    }
    if (!makeImportFiles(work, options.programs, stem, files.imports, why)) {
        fprintf(stderr, "reader_bench: the import's files: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

// ---- the rounds

// One pass over files, as a child; false when it failed or saw other values.
bool runOnce(const Options &options, TableFiles &files, int pass)
{
    if (!files.notMeasured[pass].empty())
        return true;
    std::vector<std::string> args;
    if (pass == PYTHON_PASS)
        args = {options.python, options.pythonScript, files.standard};
    else
        args = {options.self, "--pass", passWords[pass], readsStandardFile(pass) ? files.standard : files.library};
    ChildRun run;
    std::string output, error;
    if (!runChild(options.launcher, args, 0, &output, &run, &error)) {
        fprintf(stderr, "reader_bench: %s\n", error.c_str());
        return false;
    }
    if (!exitedWell(run)) {
        if (pass == PYTHON_PASS) {
            files.notMeasured[pass] = options.python + " " + options.pythonScript + " failed (" + exitText(run) + ")";
            return true;
        }
        fprintf(stderr, "reader_bench: the %s pass failed (%s)\n", passWords[pass], exitText(run).c_str());
        return false;
    }
    double seconds = 0;
    ReadSums sums;
    if (!takePassLine(output, seconds, sums, pass != PYTHON_PASS)) {
        fprintf(stderr, "reader_bench: the %s pass printed no sums: %s\n", passWords[pass], output.c_str());
        return false;
    }
    ReadSums expected = files.sums[touchOf(pass)];
    if (pass == FLOOR_PASS) {
        expected = sums; // every byte of the file, in pieces
        expected.bytes = (uint64_t)files.libraryBytes;
    } else if (pass == PYTHON_PASS) {
        expected.byteSum = 0;
    }
    if (!(sums == expected)) {
        fprintf(stderr,
                "reader_bench: the %s pass saw %llu rows, %llu fields, %llu bytes (sum %llu); the values hold %llu, "
                "%llu, %llu (sum %llu)\n",
                passWords[pass], (unsigned long long)sums.rows, (unsigned long long)sums.fields,
                (unsigned long long)sums.bytes, (unsigned long long)sums.byteSum, (unsigned long long)expected.rows,
                (unsigned long long)expected.fields, (unsigned long long)expected.bytes,
                (unsigned long long)expected.byteSum);
        return false;
    }
    files.runs[pass].push_back(run);
    files.seconds[pass].push_back(seconds);
    return true;
}

long peakOf(const std::vector<ChildRun> &runs)
{
    long peak = 0;
    for (const ChildRun &run : runs)
        peak = std::max(peak, run.peakKiB);
    return peak;
}

void printFiles(const TableFiles &files)
{
    const ReadSums &sums = files.sums[TOUCH_ENDS];
    printf("%llu rows: the library's file %lld bytes, the standard file %lld bytes; %llu rows read back, %llu "
           "fields, %llu bytes of values\n",
           (unsigned long long)files.rows, files.libraryBytes, files.standardBytes, (unsigned long long)sums.rows,
           (unsigned long long)sums.fields, (unsigned long long)sums.bytes);
    printf("  %-32s %-9s %9s %9s %9s %10s %9s %9s\n", "pass", "file", "min s", "median s", "MB/s", "Mfields/s",
           "x reader", "peak KiB");
    double reader = files.seconds[READER_PASS].empty() ? 0 : median(files.seconds[READER_PASS]);
    for (int pass = 0; pass < PASSES; pass++) {
        if (files.seconds[pass].empty()) {
            printf("  %-32s not measured: %s\n", passNames[pass], files.notMeasured[pass].c_str());
            continue;
        }
        bool standard = readsStandardFile(pass);
        double middle = median(files.seconds[pass]);
        double bytes = (double)(standard ? files.standardBytes : files.libraryBytes);
        char fields[32] = "-";
        if (pass != FLOOR_PASS)
            snprintf(fields, sizeof fields, "%.2f", (double)sums.fields / middle / 1e6);
        printf("  %-32s %-9s %9.4f %9.4f %9.1f %10s %9.2f %9ld\n", passNames[pass], standard ? "standard" : "library",
               minimum(files.seconds[pass]), middle, bytes / middle / 1e6, fields, reader ? middle / reader : 0.0,
               peakOf(files.runs[pass]));
    }
}

// The rate of one pass over its own file, from the median time.
double rateOf(const TableFiles &files, int pass)
{
    double bytes = (double)(readsStandardFile(pass) ? files.standardBytes : files.libraryBytes);
    return bytes / median(files.seconds[pass]);
}

// The reader's rate against its targets: at least 1 GB/s, and three times
// libcsv's bytes per second.
void printTargets(const TableFiles &whole, const TableFiles &tenth)
{
    double reader = rateOf(whole, READER_PASS);
    printf("\nreader: %.2f GB/s of the library's file (target at least 1); every byte summed: %.2f GB/s\n",
           reader / 1e9, rateOf(whole, READER_ALL_PASS) / 1e9);
    if (!whole.seconds[LIBCSV_PASS].empty())
        printf("reader bytes/s over libcsv bytes/s: %.2f (target at least 3), fields/s %.2f; every byte summed: "
               "%.2f, fields/s %.2f\n",
               reader / rateOf(whole, LIBCSV_PASS),
               median(whole.seconds[LIBCSV_PASS]) / median(whole.seconds[READER_PASS]),
               rateOf(whole, READER_ALL_PASS) / rateOf(whole, LIBCSV_ALL_PASS),
               median(whole.seconds[LIBCSV_ALL_PASS]) / median(whole.seconds[READER_ALL_PASS]));
    else
        printf("reader bytes/s over libcsv bytes/s: not measured\n");
    if (!whole.seconds[PYTHON_PASS].empty())
        printf("reader bytes/s over python3 csv.reader bytes/s: %.1f\n", reader / rateOf(whole, PYTHON_PASS));
    printf("reader's peak memory: %ld KiB for the file of %llu rows, %ld KiB for %llu rows\n",
           peakOf(whole.runs[READER_PASS]), (unsigned long long)whole.rows, peakOf(tenth.runs[READER_PASS]),
           (unsigned long long)tenth.rows);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "--pass") == 0)
        return runPass(argv[2], argv[3]);
    double runStart = now();
    Options options;
    options.programs.launcher = options.launcher;
    options.programs.asciiImport = ASCII_IMPORT_PATH;
    options.programs.asciiExport = ASCII_EXPORT_PATH;
    options.programs.sqlite3 = "sqlite3";
    int status = parseOptions(argc, argv, options);
    if (status)
        return status;
    // The passes are this program again, wherever it was started from.
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    options.self = length > 0 ? std::string(self, (size_t)length) : std::string(argv[0]);
    if (!canWriteInto(options.folder)) {
        fprintf(stderr, "reader_bench: cannot write into the folder %s\n", options.folder.c_str());
        return 2;
    }
    findSqlite3(options.programs, options.folder);

    ServerCalls calls;
    std::string error;
    if (!loadLibraryCalls(calls, "", error)) {
        fprintf(stderr, "reader_bench: %s\n", error.c_str());
        return 2;
    }
    calls.init(0);
    DatabaseHandle db = calls.openDatabase(0, 0, 0, 0);
    if (!db) {
        fprintf(stderr, "reader_bench: the library opened no database\n");
        return 2;
    }

    TableFiles sizes[2];
    sizes[0].rows = options.rows;
    sizes[1].rows = options.rows / 10 ? options.rows / 10 : 1;
    for (TableFiles &files : sizes) {
        status = makeFiles(calls, db, options, files);
        if (status)
            break;
#ifndef BENCH_HAVE_LIBCSV
        files.notMeasured[LIBCSV_PASS] = files.notMeasured[LIBCSV_ALL_PASS] =
            "built without libcsv (Debian: apt-get install libcsv-dev, then configure again)";
#endif
    }
    calls.closeDatabase(db);
    calls.cleanup();
    if (!status) {
        printf("reader_bench: the library's file of %llu rows checked byte for byte, and every value the reader "
               "gives for it; %d round%s of each pass\n\n",
               (unsigned long long)options.rows, options.repeat, options.repeat == 1 ? "" : "s");
        fflush(stdout);
        // The passes in turn within each round, so that a slow spell of the
        // machine falls on all of them alike.
        for (int run = 0; run < options.repeat && !status; run++)
            for (TableFiles &files : sizes) {
                for (int pass = 0; pass < PASSES && !status; pass++)
                    if (!runOnce(options, files, pass))
                        status = 1;
                for (int c = 0; c < IMPORT_COMMANDS && !status; c++) {
                    if (c == SQLITE3_IMPORT_COMMAND && !options.programs.noSqlite3.empty())
                        continue;
                    if (!runImport(options.programs, files.work, (ImportCommand)c, files.imports, error)) {
                        fprintf(stderr, "reader_bench: %s\n", error.c_str());
                        status = 1;
                    }
                }
            }
    }
    for (TableFiles &files : sizes) {
        if (options.keep && !status)
            continue;
        remove(files.library.c_str());
        remove(files.standard.c_str());
        removeImportFiles(files.imports);
    }
    if (status)
        return status;

    printFiles(sizes[0]);
    printf("\n");
    printFiles(sizes[1]);
    printf("\nMB/s (10^6 bytes) of each pass's own file and fields/s from the median time, as each pass timed\n"
           "itself from opening the file to its last row; x reader: the median time over the reader's; peak:\n"
           "the child's largest resident set.\n");
    printTargets(sizes[0], sizes[1]);
    printf("\n");
    printImports(sizes[0].imports, sizes[0].rows, options.programs);
    printf("\n");
    printImports(sizes[1].imports, sizes[1].rows, options.programs);
    printf("\nEach command from no model to its exit, timed from outside (wall) and by the kernel (cpu);\n"
           "rows/s from the median wall time, MB/s over its own file; every model it made was compared\n"
           "with the workload value for value.\n");
    printImportTargets(sizes[0].imports, sizes[0].rows, sizes[1].imports, sizes[1].rows, options.programs);
    printf("run time: %.1f s\n", now() - runStart);
    return 0;
}
