// many_files_bench: ascii-import of a folder of many small files, to show
// that a file costs the same however many others the folder holds. For
// each count, a folder of that many one-row files (t1.csv ...) and, beside
// it, the same folder with schema.sql (a block a table, as ascii-export
// writes one); each is loaded into a new model R times through
// measured_child. The floor beside them: the same tables made and filled
// by one connection of this program, a transaction each, as SQLite alone
// does it (its own CREATE TABLE costs more the more tables there are).
//
// Usage: many_files_bench [--files N,N,...] [--repeat R] [--dir FOLDER]
//                         [--ascii-import PATH]
//
// Exit status 0; 1 when a run failed or its model lacks a table; 2 for a
// wrong command line or a folder that cannot be made.
#include "bench/bench_options.h"
#include "bench/child_runs.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#ifndef ASCII_IMPORT_PATH
#define ASCII_IMPORT_PATH "ascii-import"
#endif

static double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static bool writeFile(const std::string &path, const std::string &bytes)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool good = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && good;
}

// The folder of count files, with schema.sql when blocks; made once.
static bool makeFolder(const std::string &folder, long long count, bool blocks)
{
    std::string done = folder + "/.made";
    struct stat info;
    if (stat(done.c_str(), &info) == 0)
        return true;
    if (mkdir(folder.c_str(), 0777) != 0 && !(stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
        return false;
    std::string schema = "-- Made by many_files_bench.\n";
    for (long long i = 1; i <= count; i++) {
        std::string table = "t" + std::to_string(i);
        if (!writeFile(folder + "/" + table + ".csv", std::to_string(i) + ",\"x\"\r\n"))
            return false;
        schema += "\n-- table " + table + "\nCREATE TABLE " + table + " (a INTEGER, b TEXT);\n";
    }
    return (!blocks || writeFile(folder + "/schema.sql", schema)) && writeFile(done, "");
}

static long long tableCount(const std::string &model)
{
    sqlite3 *db = 0;
    sqlite3_stmt *row = 0;
    long long count = -1;
    if (sqlite3_open_v2(model.c_str(), &db, SQLITE_OPEN_READONLY, 0) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table'", -1, &row, 0) == SQLITE_OK &&
        sqlite3_step(row) == SQLITE_ROW)
        count = sqlite3_column_int64(row, 0);
    sqlite3_finalize(row);
    sqlite3_close(db);
    return count;
}

// SQLite alone: count tables made and filled, a transaction each.
static double floorSeconds(const std::string &model, long long count)
{
    remove(model.c_str());
    sqlite3 *db = 0;
    if (sqlite3_open(model.c_str(), &db) != SQLITE_OK)
        return -1;
    auto start = std::chrono::steady_clock::now();
    int rc = SQLITE_OK;
    for (long long i = 1; rc == SQLITE_OK && i <= count; i++) {
        std::string table = "t" + std::to_string(i);
        rc = sqlite3_exec(db, ("BEGIN IMMEDIATE; CREATE TABLE " + table + " (a INTEGER, b TEXT); INSERT INTO " +
                               table + " VALUES (" + std::to_string(i) + ", 'x'); COMMIT")
                                  .c_str(),
                          0, 0, 0);
    }
    double seconds = secondsSince(start);
    sqlite3_close(db);
    remove(model.c_str());
    return rc == SQLITE_OK ? seconds : -1;
}

int main(int argc, char **argv)
{
    std::vector<long long> counts = {2500, 5000, 10000, 20000};
    long long repeat = 3;
    std::string dir = "/dev/shm", asciiImport = ASCII_IMPORT_PATH, launcher = MEASURED_CHILD_PATH;
    for (int i = 1; i < argc; i++) {
        std::string option = argv[i];
        const char *value = 0;
        if (option == "--files" || option == "--repeat" || option == "--dir" || option == "--ascii-import") {
            if (!(value = optionValue(argc, argv, &i, "many_files_bench")))
                return 2;
        } else {
            fprintf(stderr, "many_files_bench: unknown option %s\n", argv[i]);
            return 2;
        }
        if (option == "--files") {
            counts.clear();
            for (const char *at = value; *at;) {
                const char *comma = strchr(at, ',');
                std::string piece = comma ? std::string(at, comma - at) : std::string(at);
                long long count;
                if (!parseCount(piece.c_str(), 1, 1000000, count)) {
                    fprintf(stderr, "many_files_bench: --files takes counts from 1 to 1000000, comma-separated\n");
                    return 2;
                }
                counts.push_back(count);
                at = comma ? comma + 1 : at + strlen(at);
            }
        } else if (option == "--repeat" && !parseCount(value, 1, 1000, repeat)) {
            fprintf(stderr, "many_files_bench: --repeat takes 1 to 1000\n");
            return 2;
        } else if (option == "--dir") {
            dir = value;
        } else if (option == "--ascii-import") {
            asciiImport = value;
        }
    }
    mkdir(dir.c_str(), 0777);
    printf("ascii-import of N one-row files into a new model (%s), min and median of %lld\n", dir.c_str(), repeat);
    printf("  %8s  %-12s %9s %9s %10s %9s\n", "files", "folder", "min s", "median s", "us a file", "peak KiB");
    int status = 0;
    for (long long count : counts) {
        for (int blocks = 0; blocks < 2; blocks++) {
            std::string folder = dir + "/many_files_" + std::to_string(count) + (blocks ? "_schema" : "");
            std::string model = dir + "/many_files_model.db";
            if (!makeFolder(folder, count, blocks)) {
                fprintf(stderr, "many_files_bench: cannot make %s\n", folder.c_str());
                return 2;
            }
            std::vector<double> seconds;
            long peak = 0;
            for (long long r = 0; r < repeat; r++) {
                remove(model.c_str());
                ChildRun run;
                std::string error;
                if (!runChild(launcher, {asciiImport, "--quiet", folder, model}, 0, 0, &run, &error) ||
                    !exitedWell(run) || tableCount(model) != count) {
                    fprintf(stderr, "many_files_bench: ascii-import of %s: %s\n", folder.c_str(),
                            error.empty() ? exitText(run).c_str() : error.c_str());
                    status = 1;
                    break;
                }
                seconds.push_back(run.seconds);
                peak = std::max(peak, run.peakKiB);
            }
            remove(model.c_str());
            if (seconds.empty())
                continue;
            std::sort(seconds.begin(), seconds.end());
            double median = seconds[seconds.size() / 2];
            printf("  %8lld  %-12s %9.3f %9.3f %10.1f %9ld\n", count, blocks ? "schema.sql" : "files only",
                   seconds[0], median, median / count * 1e6, peak);
        }
        double floor = floorSeconds(dir + "/many_files_floor.db", count);
        printf("  %8lld  %-12s %9.3f %9s %10.1f\n", count, "SQLite alone", floor, "", floor / count * 1e6);
        fflush(stdout);
    }
    return status;
}
