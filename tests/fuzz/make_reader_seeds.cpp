// Writes the reader fuzzer's seed corpus from the reader cases: each case's
// input of at most 4 KiB, after the settings byte that picks its flags and
// the nearest row limit the fuzzer knows, one file per case.
// Usage: make_reader_seeds READER_CASES_FOLDER CORPUS_FOLDER
#include "tests/reader_runner/reader_cases.h"
#include "tests/runner/case_file.h"

#include <stdio.h>

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: make_reader_seeds READER_CASES_FOLDER CORPUS_FOLDER\n");
        return 2;
    }
    std::vector<std::string> names = caseFileNames(argv[1]);
    int written = 0;
    for (const std::string &name : names) {
        std::string text, error;
        std::vector<ReaderCase> cases;
        if (!readWholeFile(std::string(argv[1]) + "/" + name, &text) || !parseReaderCases(text, name, &cases, &error)) {
            fprintf(stderr, "make_reader_seeds: %s\n", error.empty() ? name.c_str() : error.c_str());
            return 1;
        }
        for (const ReaderCase &c : cases) {
            if (c.input.size() > 4096)
                continue;
            unsigned power = 0;
            while (c.rowLimit && power < 7 && ((size_t)1 << (2 * power)) < c.rowLimit)
                power++;
            std::string seed(1, (char)(c.flags | power << 5));
            seed += c.input;
            std::string path = std::string(argv[2]) + "/" + name.substr(0, name.size() - 6) + "-" + c.name;
            FILE *f = fopen(path.c_str(), "wb");
            if (!f || fwrite(seed.data(), 1, seed.size(), f) != seed.size() || fclose(f) != 0) {
                fprintf(stderr, "make_reader_seeds: cannot write %s\n", path.c_str());
                return 1;
            }
            written++;
        }
    }
    printf("%d seeds\n", written);
    return 0;
}
