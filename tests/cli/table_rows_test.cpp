// Rows travel from SQLite to the library in batches handed on between
// threads: what a table's rows become must not depend on where a batch
// ends. Tables here span many batches; failures and notes name the right
// row wherever it falls.
#include "tests/cli/cli_fixture.h"

#include <algorithm>

namespace {

// n rows (a, b): a the row number, b a short text; the row `special`
// (from 1) holds the text given instead.
std::string rowsSql(int n, int special, const std::string &text)
{
    return "CREATE TABLE t (a, b);"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(n) + ") INSERT INTO t SELECT i, CASE i WHEN " + std::to_string(special) +
           " THEN CAST(X'" + hex(text) + "' AS TEXT) ELSE 'row' END FROM n;";
}

size_t lines(const std::string &fileHex)
{
    size_t count = 0;
    for (size_t at = fileHex.find("0d0a"); at != std::string::npos; at = fileHex.find("0d0a", at + 4))
        count += at % 2 == 0;
    return count;
}

TEST_F(AsciiExport, AFailureDeepInATableNamesItsRowAndKeepsThePreviousFile)
{
    struct Failure {
        std::string text;
        std::vector<std::string> options;
        const char *said;
    };
    const Failure failures[] = {
        {std::string("a\0b", 3), {}, "table t: row 15000: column b holds a text with a NUL byte"},
        {"\xe2\x80\x9c\\", {"--strict-escapes"}, "table t: row 15000: column b holds a backslash right after"},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.said);
        std::string db = model(rowsSql(20000, 15000, f.text), "model-" + std::to_string(&f - failures) + ".db");
        mkdir(path("out").c_str(), 0777);
        write("out/t.csv", "old\r\n");
        std::vector<std::string> args = {db, path("out"), "--overwrite=yes"};
        args.insert(args.end(), f.options.begin(), f.options.end());
        Outcome r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(f.said), std::string::npos) << r.err;
        EXPECT_EQ(fileHex("out/t.csv"), "6f6c640d0a");
    }
}

TEST_F(AsciiExport, ThePairedBackslashNoteNamesTheFirstOfAllBatches)
{
    std::string db = model(rowsSql(20000, 12345, "\xe2\x80\x9c\\") +
                           "UPDATE t SET b = CAST(X'E2809C5C' AS TEXT) WHERE a IN (19000, 19999);");
    Outcome r = run({db, path("out")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("table t: 3 values hold a backslash right after a byte that pairs with it (first: row "
                         "12345, column b)"),
              std::string::npos)
        << r.err;
    std::string file = fileHex("out/t.csv");
    EXPECT_EQ(lines(file), 20000u);
    // 12345,"“\" and the rows either side of it, in order.
    EXPECT_NE(file.find(hex("12344,\"row\"\r\n12345,\"\xe2\x80\x9c\\\"\r\n12346,\"row\"\r\n")), std::string::npos);
    std::string lastRow = hex("20000,\"row\"\r\n");
    EXPECT_EQ(file.substr(file.size() - lastRow.size()), lastRow);
}

// A page of the table that cannot be read, half way: the rows before it
// are no reason to replace the file.
TEST_F(AsciiExport, ATableThatCannotBeReadToTheEndKeepsThePreviousFile)
{
    std::string db = model(rowsSql(20000, 1, "first") + "UPDATE t SET b = printf('%.100c', 'x') WHERE a > 1;");
    struct stat info;
    ASSERT_EQ(stat(db.c_str(), &info), 0);
    ASSERT_GT(info.st_size, 40 * 4096);
    FILE *f = fopen(db.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    fseek(f, (info.st_size / 4096 / 2) * 4096, SEEK_SET);
    std::string garbage(4096, '\xff');
    fwrite(garbage.data(), 1, garbage.size(), f);
    fclose(f);
    mkdir(path("out").c_str(), 0777);
    write("out/t.csv", "old\r\n");
    Outcome r = run({db, path("out"), "--overwrite=yes"});
    EXPECT_EQ(r.status, 1);
    size_t said = r.err.find("table t: row ");
    ASSERT_NE(said, std::string::npos) << r.err;
    int row = atoi(r.err.c_str() + said + 13);
    EXPECT_GT(row, 1000) << r.err;
    EXPECT_LT(row, 20000) << r.err;
    EXPECT_NE(r.err.find(" cannot be read: database disk image is malformed", said), std::string::npos) << r.err;
    EXPECT_EQ(fileHex("out/t.csv"), "6f6c640d0a");
}

// A value far larger than a batch holds, among small ones, and a table
// wide enough that a batch holds only a few rows.
TEST_F(AsciiExport, LargeValuesAndWideTablesComeOutWhole)
{
    std::string db = model(rowsSql(3000, 1500, std::string(3 << 20, 'x')) +
                           "CREATE TABLE wide (" + [] {
                               std::string columns;
                               for (int i = 0; i < 1500; i++)
                                   columns += (i ? ", c" : "c") + std::to_string(i);
                               return columns;
                           }() + ");" +
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                           "INSERT INTO wide (c0, c1499) SELECT i, -i FROM n;");
    Outcome r = run({db, path("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string file = fileHex("out/t.csv");
    EXPECT_EQ(lines(file), 3000u);
    std::string big = hex("1500,\"" + std::string(3 << 20, 'x') + "\"\r\n1501,\"row\"\r\n");
    EXPECT_NE(file.find(hex("1499,\"row\"\r\n") + big), std::string::npos);
    std::string wide;
    ASSERT_TRUE(readWholeFile(path("out/wide.csv"), &wide));
    EXPECT_EQ(std::count(wide.begin(), wide.end(), '\n'), 40);
    EXPECT_EQ(wide.substr(0, 3), "1,,");
    EXPECT_EQ(wide.substr(wide.size() - 7), ",,-40\r\n");
    EXPECT_EQ(std::count(wide.begin(), wide.end(), ','), 40 * 1499);
}

} // namespace
