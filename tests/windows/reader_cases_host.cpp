// The Windows test host of the reader: loads ascii_reader.dll by name,
// checks its export table, and runs the shared reader cases against it.
//
// Usage: reader_cases_host DLL CASES_FOLDER [--from N]
// Prints "start N name" before and "end N ok|FAILED" after each case, and
// a summary; a wrapper restarts it after a crash.
#include "tests/reader_runner/reader_cases.h"
#include "tests/runner/case_file.h"
#include "tests/windows/dll_host.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// The reader's exports; ReaderCalls holds them in the order of their ordinals.
const DllExport exportTable[15] = {
    {"ascii_readerOpenFile", 1},      {"ascii_readerOpenBuffer", 2},       {"ascii_readerOpenStream", 3},
    {"ascii_readerClose", 4},         {"ascii_readerSetFlags", 5},         {"ascii_readerSetReplacements", 6},
    {"ascii_readerSetRowLimit", 7},   {"ascii_readerHeader", 8},           {"ascii_readerNextRow", 9},
    {"ascii_readerError", 10},        {"ascii_readerRowPosition", 11},     {"ascii_readerFieldForm", 12},
    {"ascii_readerFieldInteger", 13}, {"ascii_readerFieldReal", 14},       {"ascii_readerFieldBlob", 15},
};

ReaderCalls callsFrom(FARPROC f[15])
{
    ReaderCalls calls;
    take(&calls.openFile, f[0]);
    take(&calls.openBuffer, f[1]);
    take(&calls.openStream, f[2]);
    take(&calls.close, f[3]);
    take(&calls.setFlags, f[4]);
    take(&calls.setReplacements, f[5]);
    take(&calls.setRowLimit, f[6]);
    take(&calls.header, f[7]);
    take(&calls.nextRow, f[8]);
    take(&calls.error, f[9]);
    take(&calls.rowPosition, f[10]);
    take(&calls.fieldForm, f[11]);
    take(&calls.fieldInteger, f[12]);
    take(&calls.fieldReal, f[13]);
    take(&calls.fieldBlob, f[14]);
    return calls;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: reader_cases_host DLL CASES_FOLDER [--from N]\n");
        return 2;
    }
    int from = argc >= 5 && strcmp(argv[3], "--from") == 0 ? atoi(argv[4]) : 0;
    HMODULE library = loadTestedDll(argv[1]);
    if (!library)
        return 1;
    FARPROC exports[15] = {0};
    bool exportsGood = resolveExports(library, exportTable, 15, 16, "ascii_readerOpenFile@8", exports);
    printf("exports: %s\n", exportsGood ? "ok" : "FAILED");
    if (!exportsGood)
        return 1;
    ReaderCalls calls = callsFrom(exports);

    std::vector<std::vector<ReaderCase>> files;
    std::string error;
    if (!readCaseFiles(argv[2], &files, parseReaderCases, &error)) {
        printf("%s\n", error.c_str());
        return 1;
    }

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string scratch = std::string(temp) + "ascii-reader-case-" + std::to_string(GetCurrentProcessId()) + ".csv";
    int number = 0, passed = 0, failed = 0;
    for (const std::vector<ReaderCase> &file : files) {
        for (const ReaderCase &c : file) {
            if (number++ < from)
                continue;
            printf("start %d %s %s\n", number - 1, c.file.c_str(), c.name.c_str());
            std::vector<std::string> problems;
            runReaderCase(c, calls, scratch, &problems);
            for (const std::string &problem : problems)
                printf("  %s\n", problem.c_str());
            printf("end %d %s\n", number - 1, problems.empty() ? "ok" : "FAILED");
            (problems.empty() ? passed : failed)++;
        }
    }
    printf("summary: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
