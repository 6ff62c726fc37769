// ascii_bench: how fast the library exports a table, beside what the same
// folder allows (the expected bytes written straight from memory) and what
// other writers of comma-separated text manage with the same rows.
//
// Usage: ascii_bench [--rows N] [--repeat R] [--dir FOLDER] [--dll PATH] [--python-script PATH]
//                    [--library-only] [--code-path=NAME | --each-path] [--kind-calls N]
//
// Timed, each R times (min and median shown): the library's export, the
// limit, and on Linux libcsv, Python's csv module and the sqlite3 command,
// on Windows a locked-putc writer and the cost of pinning alone; then the
// library and the limit again once a second thread exists. With
// --library-only, the library's export alone, R times, and nothing else
// runs: what an instruction counter such as cachegrind should see.
//
// The code path of the value calls is named first. On Linux,
// --code-path=NAME narrows the library to one (words, sse2, avx2, avx512)
// and --each-path times the library's export once per path the machine
// has, in the same rounds, a line per path. After the table, what a value
// of each kind costs (a validated call that writes nothing, a number, a
// plain text, an escaped text: --kind-calls calls of one kind alone) in ns
// per value beside the limit's time for the same bytes, per path.
//
// Before anything is timed, the library's file is compared byte for byte
// with the bytes the format's rules give; a difference ends the run with
// exit status 1. Exit status 2: a wrong command line or a folder that
// cannot be written into.
#include "bench/bench_options.h"
#include "bench/library_calls.h"
#include "bench/stats.h"
#include "bench/value_kinds.h"
#include "bench/workload.h"
#include "bench/writers.h"
#ifndef _WIN32
#include "bench/outside_tools.h"
#include "tests/linux/code_path_option.h"
#endif

#include <algorithm>
#include <deque>
#include <functional>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#endif

#ifndef BENCH_PYTHON_SCRIPT
#define BENCH_PYTHON_SCRIPT "csv_writer.py"
#endif

namespace {

const char *const LIBRARY_LINE = "library export";
const char *const LIBCSV_LINE = "libcsv csv_fwrite";

struct Options {
    size_t rows = 1000000;
    int repeat = 5;
    std::string folder;
    std::string dll = "ascii_server.dll";
    std::string pythonScript = BENCH_PYTHON_SCRIPT;
    bool libraryOnly = false; // the library's export alone: no limit, no peers, no second thread
    std::string codePath;     // Linux: the path to narrow the library to; empty: the one taken at load
    bool eachPath = false;    // Linux: the library's export on every path the machine has
    size_t kindCalls = 8000000; // calls of each kind for the per-kind costs; 0: none
};

// A code path the library's export runs on, and how the table names it.
struct PathRun {
    int32_t path; // ASCII_PATH_*; -1 on Windows, where the DLL has one
    std::string name;
};

// One line of the table.
struct Measurement {
    std::string name;
    std::vector<double> seconds;
    long long bytes = -1;      // the size of the file it wrote; -1: none
    std::string notMeasured;   // why it has no times
    const Measurement *limit = 0; // what its time is compared with
};

// ---- the waiting thread, per platform

#ifdef _WIN32
struct Waiter {
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE wake;
    bool done;
    HANDLE thread;
};

DWORD WINAPI waitForEnd(void *context)
{
    Waiter *waiter = (Waiter *)context;
    EnterCriticalSection(&waiter->lock);
    while (!waiter->done)
        SleepConditionVariableCS(&waiter->wake, &waiter->lock, INFINITE);
    LeaveCriticalSection(&waiter->lock);
    return 0;
}

bool startWaiter(Waiter &waiter)
{
    InitializeCriticalSection(&waiter.lock);
    InitializeConditionVariable(&waiter.wake);
    waiter.done = false;
    waiter.thread = CreateThread(0, 0, waitForEnd, &waiter, 0, 0);
    return waiter.thread != 0;
}

void stopWaiter(Waiter &waiter)
{
    EnterCriticalSection(&waiter.lock);
    waiter.done = true;
    LeaveCriticalSection(&waiter.lock);
    WakeConditionVariable(&waiter.wake);
    WaitForSingleObject(waiter.thread, INFINITE);
    CloseHandle(waiter.thread);
    DeleteCriticalSection(&waiter.lock);
}
#else
struct Waiter {
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;
};

bool startWaiter(Waiter &waiter)
{
    waiter.thread = std::thread([&waiter] {
        std::unique_lock<std::mutex> hold(waiter.lock);
        waiter.wake.wait(hold, [&waiter] { return waiter.done; });
    });
    return true;
}

void stopWaiter(Waiter &waiter)
{
    {
        std::lock_guard<std::mutex> hold(waiter.lock);
        waiter.done = true;
    }
    waiter.wake.notify_one();
    waiter.thread.join();
}
#endif

// ---- folders and files

bool isFolder(const std::string &path)
{
#ifdef _WIN32
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
#endif
}

bool makeFolder(const std::string &path)
{
#ifdef _WIN32
    return _mkdir(path.c_str()) == 0 || isFolder(path);
#else
    return mkdir(path.c_str(), 0777) == 0 || isFolder(path);
#endif
}

// tmpfs where there is one: under Wine, the Linux /dev/shm is Z:\dev\shm.
std::string defaultFolder()
{
#ifdef _WIN32
    if (isFolder("Z:\\dev\\shm"))
        return "Z:\\dev\\shm";
    char temp[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof temp, temp);
    return length && length < sizeof temp ? std::string(temp, length) : std::string(".");
#else
    return "/dev/shm";
#endif
}

std::string inFolder(const std::string &folder, const char *name)
{
#ifdef _WIN32
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    if (!folder.empty() && (folder.back() == '/' || folder.back() == separator))
        return folder + name;
    return folder + separator + name;
}

// Makes the folder when it is missing, and tries a file in it.
bool canWriteInto(const std::string &folder)
{
    if (!makeFolder(folder))
        return false;
    std::string probe = inFolder(folder, "ascii_bench_probe.tmp");
    FILE *file = fopen(probe.c_str(), "wb");
    if (!file)
        return false;
    bool good = fclose(file) == 0;
    remove(probe.c_str());
    return good;
}

// ---- the command line

void printUsage(FILE *to)
{
    fprintf(to,
            "usage: ascii_bench [--rows N] [--repeat R] [--dir FOLDER] [--dll PATH] [--python-script PATH]\n"
            "                   [--library-only]\n"
            "  --rows N    rows of 8 values in the table (default 1000000)\n"
            "  --repeat R  runs of each measurement; min and median are shown (default 5)\n"
            "  --dir D     the folder the files are written into (default %s)\n"
            "  --dll PATH  Windows: the library to load (default ascii_server.dll)\n"
            "  --python-script PATH  Linux: the Python writer (default %s)\n"
            "  --library-only  the library's export alone, R times after the output check: no limit,\n"
            "              no other writers, no second thread, no per-kind costs\n"
            "  --code-path=NAME  Linux: the value calls' path: words, sse2, avx2 or avx512 (default: the\n"
            "              widest the machine has)\n"
            "  --each-path  Linux: the library's export once per path the machine has, a line each\n"
            "  --kind-calls N  calls of each kind for the per-kind costs (default 8000000; 0: none)\n",
            defaultFolder().c_str(), BENCH_PYTHON_SCRIPT);
}

// 0: go on; otherwise the exit status.
int parseOptions(int argc, char **argv, Options &options)
{
    options.folder = defaultFolder();
    for (int i = 1; i < argc; i++) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            printUsage(stdout);
            exit(0);
        }
        if (option == "--library-only") {
            options.libraryOnly = true;
            continue;
        }
        if (option == "--each-path") {
            options.eachPath = true;
            continue;
        }
        if (option.compare(0, 12, "--code-path=") == 0) {
            options.codePath = option.substr(12);
            continue;
        }
        const char *value = optionValue(argc, argv, &i, "ascii_bench");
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
        } else if (option == "--dll") {
            options.dll = value;
        } else if (option == "--kind-calls" && parseCount(value, 0, 1000000000, number)) {
            options.kindCalls = (size_t)number;
        } else if (option == "--python-script") {
            options.pythonScript = value;
        } else {
            fprintf(stderr, "ascii_bench: wrong option or value: %s %s\n", option.c_str(), value);
            printUsage(stderr);
            return 2;
        }
    }
#ifdef _WIN32
    if (!options.codePath.empty() || options.eachPath) {
        fprintf(stderr, "ascii_bench: --code-path and --each-path are for the Linux library; a DLL has one path\n");
        return 2;
    }
#else
    if (!options.codePath.empty() && codePathOfName(options.codePath.c_str()) < 0) {
        fprintf(stderr, "ascii_bench: --code-path takes words, sse2, avx2 or avx512, not %s\n", options.codePath.c_str());
        return 2;
    }
    if (!options.codePath.empty() && options.eachPath) {
        fprintf(stderr, "ascii_bench: --code-path and --each-path exclude each other\n");
        return 2;
    }
#endif
    return 0;
}

// ---- the code paths

void usePath(const PathRun &run)
{
#ifdef _WIN32
    (void)run;
#else
    ascii_hostNarrowCodePath(run.path);
#endif
}

// The paths to run, narrowest first; the library is left on the first.
// Exit status 2 (in *status) when the path asked for is not the machine's.
std::vector<PathRun> choosePaths(const Options &options, int *status)
{
    std::vector<PathRun> paths;
    *status = 0;
#ifdef _WIN32
    (void)options;
    paths.push_back({-1, sizeof(void *) == 8 ? "SSE2 (64-bit DLL)" : "words (32-bit DLL)"});
#else
    int32_t widest = ascii_hostNarrowCodePath(ASCII_PATH_AVX512);
    if (options.eachPath) {
        for (int32_t path = ASCII_PATH_WORDS; path <= widest; path++)
            if (ascii_hostNarrowCodePath(path) == path)
                paths.push_back({path, codePathName(path)});
    } else if (!options.codePath.empty()) {
        int32_t wanted = codePathOfName(options.codePath.c_str());
        int32_t taken = ascii_hostNarrowCodePath(wanted);
        if (taken != wanted) {
            fprintf(stderr, "ascii_bench: the library cannot take the %s path here (it took %s; the widest is %s)\n",
                    options.codePath.c_str(), codePathName(taken), codePathName(widest));
            *status = 2;
            return paths;
        }
        paths.push_back({wanted, codePathName(wanted)});
    } else {
        paths.push_back({widest, codePathName(widest)});
    }
    usePath(paths[0]);
#endif
    return paths;
}

// ---- timing and the table

// Runs write once, timed, after removing path when one is named (the
// library asks before it replaces a file, and every writer starts from no
// file alike).
bool timeOnce(Measurement &measurement, const std::string &path, const std::function<bool()> &write)
{
    if (!path.empty())
        remove(path.c_str());
    double start = now();
    bool good = write();
    measurement.seconds.push_back(now() - start);
    if (!good)
        fprintf(stderr, "ascii_bench: %s: a call reported a failure\n", measurement.name.c_str());
    return good;
}

void printMeasurement(const Measurement &m, size_t values, size_t tableBytes)
{
    if (m.seconds.empty()) {
        printf("%-46s not measured: %s\n", m.name.c_str(), m.notMeasured.c_str());
        return;
    }
    double middle = median(m.seconds);
    char bytes[32] = "-";
    if (m.bytes >= 0)
        snprintf(bytes, sizeof bytes, "%lld", m.bytes);
    double rateBytes = m.bytes >= 0 ? (double)m.bytes : (double)tableBytes;
    char ratio[32] = "-";
    if (m.limit && !m.limit->seconds.empty())
        snprintf(ratio, sizeof ratio, "%.2f", middle / median(m.limit->seconds));
    printf("%-46s %11s %9.4f %9.4f %9.1f %10.2f %8s\n", m.name.c_str(), bytes, minimum(m.seconds), middle,
           rateBytes / middle / 1e6, (double)values / middle / 1e6, ratio);
}

// The table, its notes, and how the library's rate compares with libcsv's.
void printTable(const std::deque<Measurement> &table, size_t values, size_t tableBytes)
{
    printf("%-46s %11s %9s %9s %9s %10s %8s\n", "measurement", "bytes", "min s", "median s", "MB/s", "Mvalues/s",
           "x limit");
    for (const Measurement &m : table)
        printMeasurement(m, values, tableBytes);
    printf("\nMB/s (MB = 10^6 bytes, of each writer's own file) and values/s (the table's %llu values) are\n"
           "from the median time; x limit is the median time over the limit's median in the same setting.\n",
           (unsigned long long)values);
#ifdef _WIN32
    printf("GlobalLock+GlobalUnlock: the table's size over their time alone, the most pinning leaves room for.\n");
#endif
    const Measurement *library = 0;
    const Measurement *libcsv = 0;
    for (const Measurement &m : table) {
        if (!library && m.name.compare(0, strlen(LIBRARY_LINE), LIBRARY_LINE) == 0)
            library = &m; // the first path's, with several
        if (m.name == LIBCSV_LINE)
            libcsv = &m;
    }
    if (library && libcsv && !library->seconds.empty() && !libcsv->seconds.empty())
        printf("library values/s over libcsv values/s: %.2f\n", median(libcsv->seconds) / median(library->seconds));
    else
        printf("library values/s over libcsv values/s: not measured\n");
}

bool checkSize(const Measurement &m, const std::string &path, size_t expected)
{
    int64_t size = fileSize(path);
    if (size == (int64_t)expected)
        return true;
    fprintf(stderr, "ascii_bench: %s wrote %lld bytes, not %llu\n", m.name.c_str(), (long long)size,
            (unsigned long long)expected);
    return false;
}

void printDifference(const std::string &path, const std::string &expected, int64_t offset, int64_t size)
{
    fprintf(stderr, "ascii_bench: %s differs from the expected bytes at offset %lld (file %lld bytes, expected %llu)\n",
            path.c_str(), (long long)offset, (long long)size, (unsigned long long)expected.size());
    if (size < 0)
        return;
    // A few bytes of each side from the offset, to show what went wrong.
    FILE *file = fopen(path.c_str(), "rb");
    unsigned char got[16];
    size_t count = 0;
    if (file) {
        if (fseek(file, (long)offset, SEEK_SET) == 0)
            count = fread(got, 1, sizeof got, file);
        fclose(file);
    }
    fprintf(stderr, "  expected:");
    for (size_t i = (size_t)offset; i < expected.size() && i < (size_t)offset + 16; i++)
        fprintf(stderr, " %02x", (unsigned char)expected[i]);
    fprintf(stderr, "\n  file:    ");
    for (size_t i = 0; i < count; i++)
        fprintf(stderr, " %02x", got[i]);
    fprintf(stderr, "\n");
}

// True when the file holds the expected bytes; otherwise says where not.
bool sameBytes(const std::string &path, const std::string &expected)
{
    int64_t offset, size;
    if (fileEquals(path, expected, offset, size))
        return true;
    printDifference(path, expected, offset, size);
    return false;
}

// The library line's name: the path's name beside it when several run.
std::string libraryLine(const std::vector<PathRun> &paths, size_t at, const char *name)
{
    return paths.size() == 1 ? std::string(name) : std::string(name) + ", " + paths[at].name;
}

// The library's export alone, repeat times on each path, held to the
// expected bytes, then the table of those lines.
int exportLibraryOnly(ServerCalls &calls, DatabaseHandle db, const Workload &work, const std::string &path,
                      const std::vector<PathRun> &paths, int repeat, size_t values, size_t tableBytes)
{
    std::deque<Measurement> table;
    bool good = true;
    for (size_t p = 0; p < paths.size() && good; p++) {
        table.push_back(Measurement());
        Measurement &library = table.back();
        library.name = libraryLine(paths, p, LIBRARY_LINE);
        library.bytes = (long long)tableBytes;
        usePath(paths[p]);
        for (int run = 0; run < repeat && good; run++)
            good = timeOnce(library, path, [&] { return exportThroughLibrary(calls, db, work, path); });
        good = good && sameBytes(path, work.expected);
    }
    remove(path.c_str());
    calls.closeDatabase(db);
    calls.cleanup();
    if (!good) {
        fprintf(stderr, "ascii_bench: the library failed; no table\n");
        return 1;
    }
    printTable(table, values, tableBytes);
    return 0;
}

// The per-kind costs on each path: ns per value, the limit's ns for the
// same bytes, and the one over the other.
bool printValueKinds(ServerCalls &calls, DatabaseHandle db, const Workload &work, const std::string &path,
                     const std::vector<PathRun> &paths, size_t kindCalls, int runs)
{
    printf("\nA value of each kind: %llu calls of the kind alone into a table (no row ends), the least of %d runs,\n"
           "nothing taken off; the limit: the same file's bytes by fwrite in 64 KiB pieces, the least of %d runs.\n",
           (unsigned long long)kindCalls, runs, runs);
    printf("%-20s %-38s %9s %10s %10s %8s\n", "path", "kind", "bytes", "ns/value", "limit ns", "x limit");
    for (const PathRun &run : paths) {
        usePath(run);
        KindCost costs[VALUE_KIND_COUNT];
        if (!measureValueKinds(calls, db, work, path, kindCalls, runs, now, costs))
            return false;
        for (const KindCost &cost : costs) {
            double ns = cost.seconds * 1e9 / (double)kindCalls;
            double limitNs = cost.limitSeconds * 1e9 / (double)kindCalls;
            char limit[32] = "-", ratio[32] = "-";
            if (cost.limitSeconds > 0) {
                snprintf(limit, sizeof limit, "%.2f", limitNs);
                snprintf(ratio, sizeof ratio, "%.2f", ns / limitNs);
            }
            printf("%-20s %-38s %9.2f %10.2f %10s %8s\n", run.name.c_str(), cost.name, cost.bytes, ns, limit, ratio);
        }
    }
    printf("(bytes: the file's bytes per value, its comma included; 0 for the call that writes nothing.)\n");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    double runStart = now();
    Options options;
    int status = parseOptions(argc, argv, options);
    if (status)
        return status;
    if (!canWriteInto(options.folder)) {
        fprintf(stderr, "ascii_bench: cannot write into the folder %s\n", options.folder.c_str());
        return 2;
    }

    Workload work;
    buildWorkload(work, options.rows);
    const size_t values = options.rows * VALUES_PER_ROW;
    const size_t tableBytes = work.expected.size();
    printf("ascii_bench: %llu rows x %d values, header %d on top: %llu bytes (%.1f MB, %.1f a row)\n",
           (unsigned long long)options.rows, VALUES_PER_ROW, HEADER_INDEX, (unsigned long long)tableBytes,
           tableBytes / 1e6, (double)(tableBytes - work.headerBytes) / (double)options.rows);
    printf("folder %s, %d run%s of each\n", options.folder.c_str(), options.repeat, options.repeat == 1 ? "" : "s");
    fflush(stdout);

    std::vector<PathRun> paths = choosePaths(options, &status);
    if (status)
        return status;
#ifdef _WIN32
    printf("code path: %s\n", paths[0].name.c_str());
#else
    printf("code path%s:", paths.size() == 1 ? "" : "s");
    for (const PathRun &run : paths)
        printf(" %s", run.name.c_str());
    printf(" (the widest this machine and build have: %s)\n",
           codePathName(options.eachPath ? paths.back().path : ascii_hostNarrowCodePath(ASCII_PATH_AVX512)));
    usePath(paths[0]);
#endif
    fflush(stdout);

    ServerCalls calls;
    std::string error;
    if (!loadLibraryCalls(calls, options.dll, error)) {
        fprintf(stderr, "ascii_bench: %s\n", error.c_str());
        return 2;
    }
    calls.init(0);
    DatabaseHandle db = calls.openDatabase(0, 0, 0, 0);
    if (!db) {
        fprintf(stderr, "ascii_bench: the library opened no database\n");
        return 2;
    }

    const std::string libraryPath = inFolder(options.folder, "ascii_bench_library.csv");
    const std::string limitPath = inFolder(options.folder, "ascii_bench_limit.csv");

    // The library's file must be right before its speed means anything,
    // on every path that runs.
    for (const PathRun &run : paths) {
        usePath(run);
        remove(libraryPath.c_str());
        if (!exportThroughLibrary(calls, db, work, libraryPath)) {
            fprintf(stderr, "ascii_bench: the library reported a failure while writing %s\n", libraryPath.c_str());
            remove(libraryPath.c_str());
            return 1;
        }
        if (!sameBytes(libraryPath, work.expected))
            return 1;
        printf("output check on the %s path: the library's file equals the expected %llu bytes\n", run.name.c_str(),
               (unsigned long long)tableBytes);
    }
    printf("\n");
    fflush(stdout);

    if (options.libraryOnly)
        return exportLibraryOnly(calls, db, work, libraryPath, paths, options.repeat, values, tableBytes);

    std::deque<Measurement> table; // keeps every line in place as lines are added
    auto add = [&table](const char *name) -> Measurement & {
        table.push_back(Measurement());
        table.back().name = name;
        return table.back();
    };
    bool good = true;

    Measurement &limit = add("limit: fwrite 64 KiB pieces from memory");
    limit.limit = &limit;
    limit.bytes = (long long)tableBytes;
    std::vector<Measurement *> library;
    for (size_t p = 0; p < paths.size(); p++) {
        library.push_back(&add(LIBRARY_LINE));
        library.back()->name = libraryLine(paths, p, LIBRARY_LINE);
        library.back()->limit = &limit;
        library.back()->bytes = (long long)tableBytes;
    }
#ifdef BENCH_HAVE_LIBCSV
    const std::string libcsvPath = inFolder(options.folder, "ascii_bench_libcsv.csv");
    Measurement &libcsv = add(LIBCSV_LINE);
    libcsv.limit = &limit;
#endif
#ifdef _WIN32
    const std::string putcPath = inFolder(options.folder, "ascii_bench_putc.csv");
    Measurement &putcWriter = add("locked putc per byte, text stream");
    putcWriter.limit = &limit;
    putcWriter.bytes = (long long)tableBytes;
    Measurement &pinning = add("GlobalLock+GlobalUnlock, 9 a row (alone)");
    pinning.limit = &limit;
#endif

    // The writers in turn within each round, so that a slow spell of the
    // machine falls on all of them alike.
    for (int run = 0; run < options.repeat && good; run++) {
        for (size_t p = 0; p < paths.size() && good; p++) {
            usePath(paths[p]);
            good = timeOnce(*library[p], libraryPath,
                            [&] { return exportThroughLibrary(calls, db, work, libraryPath); });
        }
        good = timeOnce(limit, limitPath, [&] { return writeBytes(work.expected, limitPath); }) && good;
#ifdef BENCH_HAVE_LIBCSV
        good = timeOnce(libcsv, libcsvPath, [&] { return writeWithLibcsv(work, libcsvPath); }) && good;
#endif
#ifdef _WIN32
        good = timeOnce(putcWriter, putcPath, [&] { return writeWithLockedPutc(work.expected, putcPath); }) && good;
        good = timeOnce(pinning, "", [&] {
                   lockAndUnlockBlock(options.rows * (VALUES_PER_ROW + 1));
                   return true;
               }) && good;
#endif
    }
    // The timed runs are held to the same bytes.
    good = good && sameBytes(libraryPath, work.expected) && checkSize(limit, limitPath, tableBytes);
#ifdef BENCH_HAVE_LIBCSV
    libcsv.bytes = fileSize(libcsvPath);
    remove(libcsvPath.c_str());
#elif defined(_WIN32)
    add(LIBCSV_LINE).notMeasured = "not in the Windows build";
#else
    add(LIBCSV_LINE).notMeasured = "built without libcsv (Debian: apt-get install libcsv-dev, then configure again)";
#endif
#ifdef _WIN32
    good = good && sameBytes(putcPath, work.expected);
    remove(putcPath.c_str());
    add("python3 csv.writer (writing only)").notMeasured = "not in the Windows build";
    add("sqlite3 .mode csv (whole command)").notMeasured = "not in the Windows build";
#else
    ToolTimes python = timePythonCsv(work, options.folder, options.pythonScript, options.repeat);
    Measurement &pythonCsv = add("python3 csv.writer (writing only)");
    pythonCsv.seconds = python.seconds;
    pythonCsv.bytes = python.bytes;
    pythonCsv.notMeasured = python.notMeasured;
    pythonCsv.limit = &limit;
    ToolTimes sqlite = timeSqliteCsv(work, options.folder, options.repeat);
    Measurement &sqliteCsv = add("sqlite3 .mode csv (whole command)");
    sqliteCsv.seconds = sqlite.seconds;
    sqliteCsv.bytes = sqlite.bytes;
    sqliteCsv.notMeasured = sqlite.notMeasured;
    sqliteCsv.limit = &limit;
#endif

    // The same two again once a second thread exists: the C runtime's
    // stream locks are taken on every call from then on.
    Measurement &threadedLimit = add("limit, a second thread waiting");
    threadedLimit.limit = &threadedLimit;
    threadedLimit.bytes = (long long)tableBytes;
    std::vector<Measurement *> threadedLibrary;
    for (size_t p = 0; p < paths.size(); p++) {
        threadedLibrary.push_back(&add(LIBRARY_LINE));
        threadedLibrary.back()->name = libraryLine(paths, p, "library export, a second thread waiting");
        threadedLibrary.back()->limit = &threadedLimit;
        threadedLibrary.back()->bytes = (long long)tableBytes;
    }
    Waiter waiter;
    if (good && startWaiter(waiter)) {
        for (int run = 0; run < options.repeat && good; run++) {
            for (size_t p = 0; p < paths.size() && good; p++) {
                usePath(paths[p]);
                good = timeOnce(*threadedLibrary[p], libraryPath,
                                [&] { return exportThroughLibrary(calls, db, work, libraryPath); });
            }
            good = timeOnce(threadedLimit, limitPath, [&] { return writeBytes(work.expected, limitPath); }) && good;
        }
        stopWaiter(waiter);
        good = good && sameBytes(libraryPath, work.expected) && checkSize(threadedLimit, limitPath, tableBytes);
    } else if (good) {
        threadedLimit.notMeasured = "no second thread could be started";
        for (Measurement *m : threadedLibrary)
            m->notMeasured = threadedLimit.notMeasured;
    }
    remove(libraryPath.c_str());
    remove(limitPath.c_str());
    if (!good) {
        calls.closeDatabase(db);
        calls.cleanup();
        fprintf(stderr, "ascii_bench: a writer failed; no table\n");
        return 1;
    }

    printTable(table, values, tableBytes);
#ifdef _WIN32
    printf("GlobalLock+GlobalUnlock alone: %.2f ns a pair (the least run), %.2f ns per value of the export's 9 calls a row\n",
           minimum(pinning.seconds) * 1e9 / (double)(options.rows * (VALUES_PER_ROW + 1)),
           minimum(pinning.seconds) * 1e9 / (double)values);
#endif
    fflush(stdout);
    if (options.kindCalls && !printValueKinds(calls, db, work, libraryPath, paths, options.kindCalls, 3))
        good = false;
    calls.closeDatabase(db);
    calls.cleanup();
    if (!good)
        return 1;
    printf("run time: %.1f s\n", now() - runStart);
    return 0;
}
