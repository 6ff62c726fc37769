// The value calls' code paths by name, and the --code-path=NAME option of
// the test programs and the benchmark: the program narrows the library to
// the path before anything else, and is skipped where the machine (or the
// build) has not that path.
#ifndef TESTS_LINUX_CODE_PATH_OPTION_H
#define TESTS_LINUX_CODE_PATH_OPTION_H

#include <stdint.h>

// The exit status that ctest counts as skipped (SKIP_RETURN_CODE).
#define CODE_PATH_SKIPPED 77

// "words", "sse2", "avx2", "avx512"; "unknown" for any other number.
const char *codePathName(int32_t path);

// The path of a name above; -1 for any other text.
int32_t codePathOfName(const char *name);

enum CodePathChoice {
    CODE_PATH_DEFAULT, // no option: the library keeps the path it took at load
    CODE_PATH_TAKEN,   // narrowed to the path named
    CODE_PATH_MISSING, // the library took another path: said on standard error, skip the run
    CODE_PATH_WRONG,   // the option names no path: said on standard error
};

// Takes every --code-path=NAME out of argv (argc shrinks), narrows the
// library to the last one named and says whether it took that path.
// *taken, when not null, is the path the library runs from then on.
CodePathChoice takeCodePathOption(int *argc, char **argv, const char *program, int32_t *taken);

#endif
