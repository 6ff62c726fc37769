// main() of the test programs that run once per code path: --code-path=NAME
// narrows the library before any test runs; where the library cannot take
// that path, no test runs and the exit status tells ctest the run was
// skipped. Without the option, the programs run as with gtest_main.
#include "tests/linux/code_path_option.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    switch (takeCodePathOption(&argc, argv, argv[0], nullptr)) {
    case CODE_PATH_MISSING: return CODE_PATH_SKIPPED;
    case CODE_PATH_WRONG: return 2;
    default: break;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
