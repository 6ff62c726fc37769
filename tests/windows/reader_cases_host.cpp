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

// The rows come from the included file as initializers of name and ordinal. The array takes its
// size from them, so exportCount follows without a second edit.
const DllExport exportTable[] = {
#include "ascii_reader_exports.inc"
};
const size_t exportCount = sizeof exportTable / sizeof exportTable[0];

// Each member's own type decides the signature the export is called with, and nothing checks that
// the two agree. GetProcAddress gives null for a name the DLL lacks and take stores it as it is,
// so main calls this only after resolveExports has passed.
ReaderCalls callsFrom(HMODULE library)
{
    ReaderCalls calls;
    take(&calls.openFile, GetProcAddress(library, "ascii_readerOpenFile"));
    take(&calls.openBuffer, GetProcAddress(library, "ascii_readerOpenBuffer"));
    take(&calls.openStream, GetProcAddress(library, "ascii_readerOpenStream"));
    take(&calls.close, GetProcAddress(library, "ascii_readerClose"));
    take(&calls.setFlags, GetProcAddress(library, "ascii_readerSetFlags"));
    take(&calls.setReplacements, GetProcAddress(library, "ascii_readerSetReplacements"));
    take(&calls.setRowLimit, GetProcAddress(library, "ascii_readerSetRowLimit"));
    take(&calls.header, GetProcAddress(library, "ascii_readerHeader"));
    take(&calls.nextRow, GetProcAddress(library, "ascii_readerNextRow"));
    take(&calls.error, GetProcAddress(library, "ascii_readerError"));
    take(&calls.rowPosition, GetProcAddress(library, "ascii_readerRowPosition"));
    take(&calls.fieldForm, GetProcAddress(library, "ascii_readerFieldForm"));
    take(&calls.fieldInteger, GetProcAddress(library, "ascii_readerFieldInteger"));
    take(&calls.fieldReal, GetProcAddress(library, "ascii_readerFieldReal"));
    take(&calls.fieldBlob, GetProcAddress(library, "ascii_readerFieldBlob"));
    take(&calls.setFieldLimit, GetProcAddress(library, "ascii_readerSetFieldLimit"));
    return calls;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: reader_cases_host DLL CASES_FOLDER [--from N]\n");
        return 2;
    }
    // Read only as the third argument with a number after it; otherwise the run starts at case 0,
    // as it does when atoi finds no digits.
    int from = argc >= 5 && strcmp(argv[3], "--from") == 0 ? atoi(argv[4]) : 0;
    HMODULE library = loadTestedDll(argv[1]);
    if (!library)
        return 1;
    // With ordinals 1, 2 and 4 in the table, freeOrdinal gives 3, and the DLL must have nothing
    // there.
    bool exportsGood = resolveExports(library, exportTable, exportCount, freeOrdinal(exportTable, exportCount),
                                      "ascii_readerOpenFile@8");
    printf("exports: %s\n", exportsGood ? "ok" : "FAILED");
    if (!exportsGood)
        return 1;
    ReaderCalls calls = callsFrom(library);

    std::vector<std::vector<ReaderCase>> files;
    std::string error;
    if (!readCaseFiles(argv[2], &files, parseReaderCases, &error)) {
        printf("%s\n", error.c_str());
        return 1;
    }

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its result with a backslash, so the name is joined directly. The process
    // id keeps hosts running at the same time apart; the cases of one run share this path.
    std::string scratch = std::string(temp) + "ascii-reader-case-" + std::to_string(GetCurrentProcessId()) + ".csv";
    int number = 0, passed = 0, failed = 0;
    for (const std::vector<ReaderCase> &file : files) {
        for (const ReaderCase &c : file) {
            // Skipped cases are counted too, so a case keeps its number across restarts. With
            // --from 3, cases 0 to 2 pass by and the next prints "start 3"; number is already 4 by
            // then, hence number - 1 below.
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
    // Cases skipped by --from are in neither count.
    printf("summary: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
