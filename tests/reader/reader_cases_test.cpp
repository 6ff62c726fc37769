// Runs every reader case of tests/reader_cases against libascii_reader,
// through each of the case's inputs.
#include "ascii_reader.h"
#include "tests/reader_runner/reader_cases.h"
#include "tests/runner/case_file.h"
#include "tests/runner/case_name.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const ReaderCalls linuxCalls = {
    ascii_readerOpenFile,     ascii_readerOpenBuffer,   ascii_readerOpenStream,     ascii_readerClose,
    ascii_readerSetFlags,     ascii_readerSetReplacements, ascii_readerSetRowLimit, ascii_readerHeader,
    ascii_readerNextRow,      ascii_readerError,        ascii_readerRowPosition,    ascii_readerFieldForm,
    ascii_readerFieldInteger, ascii_readerFieldReal,    ascii_readerFieldBlob,      ascii_readerSetFieldLimit,
};

struct LoadedCase {
    const ReaderCase *c;
};

// Every case file, read once and kept for the whole run.
std::vector<LoadedCase> loadAllCases()
{
    static std::vector<std::vector<ReaderCase>> files;
    std::string error;
    if (!readCaseFiles(READER_CASES_DIR, &files, parseReaderCases, &error)) {
        fprintf(stderr, "%s\n", error.c_str());
        abort();
    }
    std::vector<LoadedCase> cases;
    for (const std::vector<ReaderCase> &file : files)
        for (const ReaderCase &c : file)
            cases.push_back({&c});
    return cases;
}

// Names the case when a test fails, instead of dumping its bytes.
void PrintTo(const LoadedCase &loaded, std::ostream *out)
{
    *out << loaded.c->file << ":" << loaded.c->line << " " << loaded.c->name;
}

class ReaderCaseTest : public testing::TestWithParam<LoadedCase> {};

TEST_P(ReaderCaseTest, Holds)
{
    char folder[] = "/tmp/ascii-reader-case-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::vector<std::string> problems;
    runReaderCase(*GetParam().c, linuxCalls, std::string(folder) + "/t.csv", &problems);
    for (const std::string &problem : problems)
        ADD_FAILURE() << problem;
    rmdir(folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderCaseTest, testing::ValuesIn(loadAllCases()), caseName<LoadedCase>);

} // namespace
