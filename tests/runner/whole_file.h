// A file's bytes, whole: how the tests, the oracle, the fuzzers and the
// benchmark read back what they check.
#ifndef TESTS_RUNNER_WHOLE_FILE_H
#define TESTS_RUNNER_WHOLE_FILE_H

#include <string>

// Reads the file at path into *bytes; false when it cannot be opened or read.
bool readWholeFile(const std::string &path, std::string *bytes);

#endif
