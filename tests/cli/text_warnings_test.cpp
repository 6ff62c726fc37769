// ascii-export's texts by the double-byte walk: a backslash the walk pairs
// with the byte before it is named (or fails the table with
// --strict-escapes), and a lone byte that could pair with an escaping
// backslash is escaped itself, so that every text reads back.
#include "tests/cli/cli_fixture.h"

namespace {

class TextsExport : public AsciiExport {
protected:
    // A model of one table t(a, b) whose column b holds the texts, one a row.
    std::string textsModel(const std::vector<std::string> &texts)
    {
        std::string sql = "CREATE TABLE t (a, b);";
        int row = 1;
        for (const std::string &text : texts)
            sql += "INSERT INTO t VALUES (" + std::to_string(row++) + ", CAST(X'" + hex(text) + "' AS TEXT));";
        return model(sql);
    }
};

TEST_F(TextsExport, TextsWithAPairedBackslashAreNamedOncePerTable)
{
    std::string db = textsModel({
        "plain \\ backslash",           // 1: stands alone, escaped
        "\xe2\x80\x9c\\",               // 2: “\  the walk pairs 9C 5C
        "\xc3\xa9\\",                   // 3: é\  C3 A9 pair, the backslash alone
        "\xe2\x80\x9c\xe2\x80\x9d\\",   // 4: “”\  the pairs shift: E2 80, 9C E2, 80, 9D 5C
        "\xe3\x81\x80\\",               // 5: last byte 0x80 never leads
        "\xe3\x81\xa0\\",               // 6: last byte 0xA0 to 0xBF never pairs with a backslash
    });
    Outcome r = run({db, path("out")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("table t: 2 values hold a backslash right after a byte that pairs with it (first: row 2, "
                         "column b)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(fileHex("out/t.csv"),
              "312c22706c61696e205c5c206261636b736c617368220d0a" // 1,"plain \\ backslash"
              "322c22e2809c5c220d0a"                             // 2,"“\"  the pair's backslash stands
              "332c22c3a95c5c220d0a"                             // 3,"é\\"
              "342c22e2809ce2809d5c220d0a"                       // 4,"“”\"
              "352c22e381805c5c220d0a"                           // 5
              "362c22e381a05c5c220d0a");                         // 6

    // --strict-escapes fails the table and keeps the file there.
    Outcome strict = run({db, path("out"), "--overwrite=yes", "--strict-escapes"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find("table t: row 2: column b holds a backslash right after a byte that pairs with it"),
              std::string::npos)
        << strict.err;
    EXPECT_EQ(fileHex("out/t.csv").substr(0, 20), "312c22706c61696e205c");
}

// Over many tables the note is one line for the run, naming the first
// place; -v gives a line per table; -q leaves only errors.
TEST_F(TextsExport, PairedBackslashesAreOneLineForTheRunALinePerTableWithVAndNoneWithQ)
{
    std::string db = model("CREATE TABLE t (a, b); CREATE TABLE u (a, b); CREATE TABLE w (a);"
                           "INSERT INTO t VALUES (1, 'x'), (2, CAST(X'E2809C5C' AS TEXT));"
                           "INSERT INTO u VALUES (1, CAST(X'835C' AS TEXT)), (2, CAST(X'835C' AS TEXT));"
                           "INSERT INTO w VALUES (1);");
    std::string run1 = "ascii-export: 3 values in 2 tables hold a backslash right after a byte that pairs with it "
                       "(first: table t, row 2, column b); the files are right, but readers that know no "
                       "double-byte pairs take that backslash for an escape (-v names each table; "
                       "--strict-escapes fails such tables)\n";
    std::string eachT = "ascii-export: table t: 1 value holds a backslash right after a byte that pairs with it "
                        "(first: row 2, column b); the file is right, but readers that know no double-byte pairs "
                        "take that backslash for an escape (--strict-escapes fails such tables)\n";
    std::string eachU = "ascii-export: table u: 2 values hold a backslash right after a byte that pairs with it "
                        "(first: row 1, column b); the file is right, but readers that know no double-byte pairs "
                        "take that backslash for an escape (--strict-escapes fails such tables)\n";
    struct Case {
        const char *option;
        std::string said;
    } cases[] = {{"--table=t", eachT}, {"--overwrite=yes", run1}, {"-v", eachT + eachU}, {"-q", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        Outcome r = run({db, path("out"), "--overwrite=yes", c.option});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.said);
    }
}

// Texts that gave one another's bytes now give their own, and every other
// text keeps its bytes.
TEST_F(TextsExport, ALoneByteBeforeAnEscapedOneIsEscapedItself)
{
    std::string db = textsModel({
        "\xe9\"",                     // 1: Latin-1 é"
        "\xe2\x80\x9c\t",             // 2: “ TAB
        "\xe2\x80\x9c\\t",            // 3: “ \ t
        "\xe3\x80\x82\r\n",           // 4: 。 CR LF
        "\xe3\x80\x82\\r\n",          // 5: 。 \ r LF
        "\x95\xe9\x95\"",             // 6: 95 E9 pair, then 95 alone before the quote
        "\xe2\x80\x9c\"",             // 7: “"
        "\xe9\x95\x5c\"",             // 8: E9 95 pair, then \ and " escaped as always: no lone lead
    });
    Outcome r = run({db, path("out")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileHex("out/t.csv"),
              "312c225ce95c22220d0a"             // 1,"\é\""
              "322c22e2805c9c5c74220d0a"         // 2,"E2 80 \9C \t"
              "332c22e2809c5c74220d0a"           // 3,"E2 80 9C5C t"  (named on standard error)
              "342c22e3805c825c720d0a220d0a"     // 4,"E3 80 \82 \r CR LF"
              "352c22e380825c720d0a220d0a"       // 5,"E3 80 825C r CR LF"
              "362c2295e95c955c22220d0a"         // 6,"95E9 \95 \""
              "372c22e2805c9c5c22220d0a"         // 7,"E2 80 \9C \""
              "382c22e9955c5c5c22220d0a");       // 8,"E995 \\ \""
}

} // namespace
