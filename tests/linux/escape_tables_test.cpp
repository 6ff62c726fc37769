// The escaped column's byte tables, kept per database from value to value:
// a kept table must never outlive the bytes it was made from. Each value
// is checked against what the lists say at the time of its call.
#include "ascii_server.h"
#include "tests/runner/case_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <string>

namespace {

class EscapeTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/escape_tables_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        file = dir + "/t.csv";
        db = ascii_serverOpenDatabase(0, 0, 0, 1); // bare mode: no header
        ASSERT_NE(db, (DatabaseHandle)0);
        ASSERT_EQ(ascii_serverCreateTable(db, file.c_str(), 0, 0), SERVER_OK);
    }

    void TearDown() override
    {
        unlink(file.c_str());
        rmdir(dir.c_str());
    }

    void put(const char *text, const char *fromChars, const char *toChars)
    {
        ASSERT_EQ(ascii_serverSetStrReplaceColumn(db, text, 0, fromChars, toChars), SERVER_OK);
    }

    // The file's bytes once the database is closed.
    std::string written()
    {
        EXPECT_EQ(ascii_serverSendRow(db), SERVER_OK);
        EXPECT_EQ(ascii_serverCloseDatabase(db), SERVER_OK);
        std::string bytes;
        EXPECT_TRUE(readWholeFile(file.c_str(), &bytes));
        return bytes;
    }

    std::string dir, file;
    DatabaseHandle db = 0;
};

// The same two buffers, their bytes changed between values: the listed
// byte, the substitute, and the end of toChars (a substitute that stops
// counting once toChars is cut short, and counts again once it is not).
TEST_F(EscapeTables, ListsChangedInPlaceTakeEffectAtOnce)
{
    char from[8] = "ab", to[8] = "xy";
    put("abc", from, to);
    from[1] = 'c';
    put("abc", from, to);
    to[0] = 'z';
    put("abc", from, to);
    to[1] = '\0';
    put("abc", from, to);
    to[1] = 'w';
    put("abc", from, to);
    from[2] = 'b';
    to[2] = 'v';
    put("abc", from, to);
    EXPECT_EQ(written(), "\\x\\yc,\\xb\\y,\\zb\\y,\\zbc,\\zb\\w,\\z\\v\\w\r\n");
}

// More lists in turn than a database keeps tables for, each used again
// after the others, and a list too long to be remembered whose listed
// byte sits far in.
TEST_F(EscapeTables, ManyListsInTurnAndAListTooLongToKeep)
{
    const char *froms[] = {"a", "b", "c", "d", "e", "f"};
    std::string expected;
    for (int round = 0; round < 2; round++)
        for (int i = 0; i < 6; i++) {
            put("abcdef", froms[i], "!");
            std::string value = "abcdef";
            value.replace((size_t)i, 1, "\\!");
            expected += (expected.empty() ? "" : ",") + value;
        }
    std::string longFrom(40, 'q'), longTo(40, 'Q');
    longFrom[37] = 'z';
    longTo[37] = 'Z';
    put("zqz", longFrom.c_str(), longTo.c_str());
    put("zqz", longFrom.c_str(), "");
    expected += ",\\Z\\Q\\Z,zqz\r\n";
    EXPECT_EQ(written(), expected);
}

} // namespace
