// The value calls' code paths: the host call that narrows them, and the
// same bytes from every path the machine has where the paths differ most,
// at the edges of their pieces (8, 16, 32 and 64 bytes).
#include "ascii_server.h"
#include "tests/runner/case_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(CodePath, NarrowingTakesTheWidestPathUpToTheOneAskedFor)
{
    int32_t widest = ascii_hostNarrowCodePath(ASCII_PATH_AVX512);
    int32_t narrowest = ascii_hostNarrowCodePath(ASCII_PATH_WORDS);
    EXPECT_LE(narrowest, widest);
    for (int32_t asked = ASCII_PATH_WORDS; asked <= ASCII_PATH_AVX512; asked++) {
        int32_t taken = ascii_hostNarrowCodePath(asked);
        EXPECT_TRUE(taken == asked || (asked < narrowest && taken == narrowest) || (asked > widest && taken == widest))
            << "asked " << asked << ", taken " << taken;
    }
    EXPECT_EQ(ascii_hostNarrowCodePath(-1), narrowest);
    EXPECT_EQ(ascii_hostNarrowCodePath(99), widest);
}

// One table of texts on the current path: each text placed at every offset
// of a 128-byte aligned block, so that its stops, a pair split by a piece's
// end, and its NUL fall on every place of every piece width.
std::string tableOnThisPath(const std::string &file)
{
    DatabaseHandle db = ascii_serverOpenDatabase(0, 0, 0, 1);
    EXPECT_NE(db, (DatabaseHandle)0);
    EXPECT_EQ(ascii_serverCreateTable(db, file.c_str(), 0, 0), SERVER_OK);
    static const char *const texts[] = {
        "\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C"
        "\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C",
        "a\"b\\c\td\re\nf\x83\"g\x95\x5Ch",
        "plain text, long enough to fill more than one piece of any width: 0123456789abcdefghij",
        "\r\n\r\n\t\t\"\"\\\\",
        "ends on a lead byte \x83",
    };
    alignas(128) char block[256];
    for (const char *text : texts)
        for (size_t offset = 0; offset < 128; offset++) {
            size_t length = strlen(text);
            if (offset + length + 1 > sizeof block)
                continue;
            memset(block, 'z', sizeof block);
            memcpy(block + offset, text, length + 1);
            EXPECT_EQ(ascii_serverSetStrReplaceColumn(db, block + offset, 1, "\tzq", "t\x01Q"), SERVER_OK);
            EXPECT_EQ(ascii_serverSetStrColumn(db, block + offset, 0), SERVER_OK);
            EXPECT_EQ(ascii_serverSendRow(db), SERVER_OK);
        }
    EXPECT_EQ(ascii_serverCloseDatabase(db), SERVER_OK);
    std::string bytes;
    EXPECT_TRUE(readWholeFile(file.c_str(), &bytes));
    unlink(file.c_str());
    return bytes;
}

TEST(CodePath, EveryPathWritesTheSameBytesAtEveryPlaceOfItsPieces)
{
    char pattern[] = "/tmp/code_path_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string file = std::string(pattern) + "/t.csv";
    int32_t widest = ascii_hostNarrowCodePath(ASCII_PATH_AVX512);
    std::string first;
    int32_t firstPath = -1;
    for (int32_t asked = ASCII_PATH_WORDS; asked <= widest; asked++) {
        int32_t taken = ascii_hostNarrowCodePath(asked);
        if (taken != asked)
            continue;
        std::string bytes = tableOnThisPath(file);
        if (firstPath < 0) {
            first = bytes;
            firstPath = taken;
            EXPECT_GT(first.size(), 10000u);
        } else {
            EXPECT_TRUE(bytes == first) << "path " << taken << " differs from path " << firstPath;
        }
    }
    ascii_hostNarrowCodePath(ASCII_PATH_AVX512);
    rmdir(pattern);
}

} // namespace
