// Runs every reader case of tests/reader_cases against libascii_reader,
// through each of the case's inputs.
#include "ascii_reader.h"
#include "tests/reader_runner/reader_cases.h"
#include "tests/runner/case_file.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <gtest/gtest.h>

namespace {

const ReaderCalls linuxCalls = {
    ascii_readerOpenFile,     ascii_readerOpenBuffer,   ascii_readerOpenStream,     ascii_readerClose,
    ascii_readerSetFlags,     ascii_readerSetReplacements, ascii_readerSetRowLimit, ascii_readerHeader,
    ascii_readerNextRow,      ascii_readerError,        ascii_readerRowPosition,    ascii_readerFieldForm,
    ascii_readerFieldInteger, ascii_readerFieldReal,    ascii_readerFieldBlob,
};

struct LoadedCase {
    const ReaderCase *c;
};

// Every case file, read once and kept for the whole run.
std::vector<LoadedCase> loadAllCases()
{
    static std::vector<std::vector<ReaderCase>> files;
    std::vector<std::string> names;
    if (DIR *dir = opendir(READER_CASES_DIR)) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 6 && name.compare(name.size() - 6, 6, ".cases") == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    files.resize(names.size());
    std::vector<LoadedCase> cases;
    for (size_t i = 0; i < names.size(); i++) {
        std::string text, error;
        if (!readWholeFile(std::string(READER_CASES_DIR) + "/" + names[i], &text) ||
            !parseReaderCases(text, names[i], &files[i], &error)) {
            fprintf(stderr, "%s\n", error.empty() ? names[i].c_str() : error.c_str());
            abort();
        }
        for (const ReaderCase &c : files[i])
            cases.push_back({&c});
    }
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

std::string caseName(const testing::TestParamInfo<LoadedCase> &info)
{
    // Names are unique within a file; the file's stem keeps them apart across files.
    std::string stem = info.param.c->file.substr(0, info.param.c->file.rfind('.'));
    std::string name = stem + "__" + info.param.c->name;
    for (char &c : name)
        if (!isalnum((unsigned char)c))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderCaseTest, testing::ValuesIn(loadAllCases()), caseName);

} // namespace
