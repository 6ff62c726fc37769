// ascii-export end to end: small SQLite models made here, the program run
// as a user runs it, its files checked byte for byte.
#include "tests/cli/cli_fixture.h"
#include "tools/common/file_names.h"

#include <algorithm>

namespace {

TEST_F(AsciiExport, EveryKindOfValueReachesTheFileAsTheFormatSays)
{
    std::string db = model(
        "CREATE TABLE t (a, b, c);"
        // 32-bit numbers, and integers beyond 32 bits as decimal text
        "INSERT INTO t VALUES (2147483647, -2147483648, 0);"
        "INSERT INTO t VALUES (2147483648, -2147483649, 9223372036854775807);"
        // reals with every digit it takes to read them back, always with a point or an exponent
        "INSERT INTO t VALUES (0.1 + 0.2, 1e22, -2.5);"
        "INSERT INTO t VALUES (1.0, -0.0, 9e999);"
        // texts: quote, backslash, comma; TAB and CR by the replacement list; LF as CR LF
        "INSERT INTO t VALUES ('a\"b\\c,d', 'x' || char(9) || 'y', 'l1' || char(13, 10) || 'l2' || char(10) || 'l3');"
        // a Shift_JIS pair whose trail byte is a backslash passes whole (and is named)
        "INSERT INTO t VALUES (CAST(X'835C' AS TEXT), '', NULL);"
        // BLOBs as SQL literals, the empty one apart from NULL
        "INSERT INTO t VALUES (X'00FF10', X'', NULL);");
    Outcome r = run({db, path("out"), "--quiet"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, ""); // -q: errors only, and the paired backslash is a warning
    EXPECT_EQ(fileHex("out/t.csv"),
              // 2147483647,-2147483648,0
              "323134373438333634372c2d323134373438333634382c300d0a"
              // 2147483648,-2147483649,9223372036854775807
              "323134373438333634382c2d323134373438333634392c393232333337323033363835343737353830370d0a"
              // 0.30000000000000004,1e+22,-2.5
              "302e33303030303030303030303030303030342c31652b32322c2d322e350d0a"
              // 1.0,-0.0,Infinity
              "312e302c2d302e302c496e66696e6974790d0a"
              // "a\"b\\c,d","x\ty","l1\r CR LF l2 CR LF l3"
              "22615c22625c5c632c64222c22785c7479222c226c315c720d0a6c320d0a6c33220d0a"
              // "83 5C","",
              "22835c222c22222c0d0a"
              // X'00FF10',X'',
              "5827303046463130272c5827272c0d0a");
}

TEST_F(AsciiExport, ACatalogueTableGetsItsHeaderWhateverTheCaseOfItsName)
{
    std::string db = model("CREATE TABLE tvn_text (tovan_text_id, diag_id, tovan_text_value);"
                           "INSERT INTO tvn_text VALUES (7, 1, 'note');");
    Outcome r = run({db, path("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string file = fileHex("out/tvn_text.csv");
    // "/*" CR LF "CREATE TABLE TVN_TEXT" CR LF ...
    EXPECT_EQ(file.substr(0, 54), "2f2a0d0a435245415445205441424c452054564e5f544558540d0a");
    // ... ");" CR LF "*/" CR LF, then the row: 7,1,"note" CR LF
    std::string tail = "293b0d0a2a2f0d0a" "372c312c226e6f746522" "0d0a";
    ASSERT_GT(file.size(), tail.size());
    EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
    EXPECT_EQ(file.size(), 2 * (183 + 12)); // 176 bytes and a CR on each of 7 lines
    EXPECT_NE(r.out.find("1 tables, 1 rows, 195 bytes"), std::string::npos) << r.out;
}

// An existing file: what each answer does to it, to the status and to what is said.
TEST_F(AsciiExport, AnExistingFileIsReplacedKeptOrLeftAsEachAnswerSays)
{
    struct Answer {
        const char *option; // null: no option and no terminal
        int status;
        const char *fileHex;
        const char *said; // in stdout for status 0, in stderr otherwise
    };
    const Answer answers[] = {
        {"--overwrite=yes", 0, "310d0a", "1 tables, 1 rows"},
        {"--overwrite=no", 0, "6f6c64", "kept as they were: t.csv"},
        {"--overwrite=cancel", 1, "6f6c64", "table t: t.csv exists; cancelled"},
        {nullptr, 1, "6f6c64", "table t: t.csv exists and there is no terminal to ask; not replaced"},
    };
    std::string db = model("CREATE TABLE t (a); INSERT INTO t VALUES (1);");
    mkdir(path("out").c_str(), 0777);
    for (const Answer &a : answers) {
        SCOPED_TRACE(a.option ? a.option : "no answer");
        write("out/t.csv", "old");
        std::vector<std::string> args = {db, path("out")};
        if (a.option)
            args.push_back(a.option);
        Outcome r = run(args);
        EXPECT_EQ(r.status, a.status) << r.err;
        EXPECT_EQ(fileHex("out/t.csv"), a.fileHex);
        const std::string &text = a.status == 0 ? r.out : r.err;
        EXPECT_NE(text.find(a.said), std::string::npos) << text;
    }
}

TEST_F(AsciiExport, NamesThatAreNoFileNamesAreEscapedAndOnlyAnEmptyNameIsRefused)
{
    std::string db = model("CREATE TABLE \"a/b\" (x); CREATE TABLE \"..x\" (x); CREATE TABLE \"tab\tname\" (x);"
                           "CREATE TABLE \"\" (x); CREATE TABLE good (x); INSERT INTO good VALUES (5);"
                           "INSERT INTO \"a/b\" VALUES (6);");
    Outcome r = run({db, path("out")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ascii-export: table : the table name is empty; it is not exported\n");
    EXPECT_EQ(fileHex("out/good.csv"), "350d0a");
    EXPECT_EQ(fileHex("out/a%2Fb.csv"), "360d0a");
    EXPECT_TRUE(exists("out/%2E%2Ex.csv"));
    EXPECT_TRUE(exists("out/tab%09name.csv"));
    EXPECT_FALSE(exists("x.csv"));
    EXPECT_FALSE(exists("out/a"));
}

// The file-name rule: a name no file may carry is escaped whole, "%" too;
// one too long is cut where no escape or character is split and ended by
// the hash of its name in lower case.
TEST(TableFileNames, TheEscapingRuleAndNamesThatClashInCase)
{
    struct Name {
        std::string table;
        std::string fileName; // "" : refused
    };
    const std::string cutAt = std::string(233, 'n');
    const Name names[] = {
        {"ORDERS", "ORDERS.csv"},
        {"a.b", "a.b.csv"},
        {"with space", "with space.csv"},
        {"\xc3\xa4pfel", "\xc3\xa4pfel.csv"},
        {"50%", "50%.csv"},       // needs no escaping: "%" stays
        {"a%2Fb", "a%2Fb.csv"},   // nor here: it clashes with "a/b" (caseClashes tells)
        {std::string(250, 'n'), std::string(250, 'n') + ".csv"}, // the longest name kept as it is
        {"", ""},
        {"a/b", "a%2Fb.csv"},
        {"a\\b", "a%5Cb.csv"},
        {"..", "%2E%2E.csv"},
        {"x..", "x%2E%2E.csv"},
        {"a...b.c", "a%2E%2E%2Eb.c.csv"}, // a lone dot stays
        {"a/50%", "a%2F50%25.csv"},
        {"a\nb\x7f", "a%0Ab%7F.csv"},
        {std::string("n\0n", 3), "n%00n.csv"},
        {"\x1b\xff/", "%1B\xff%2F.csv"}, // bytes that are no UTF-8 stay: only the rule's bytes are escaped
        {std::string(251, 'n'), cutAt + "~09586582a99d8639.csv"},
        {std::string(251, 'N'), std::string(233, 'N') + "~09586582a99d8639.csv"}, // the hash is of the name in lower case
        // Cut before an escape that would be split, and before a character's
        // continuation byte.
        {std::string(232, 'n') + "/" + std::string(20, 'n'), std::string(232, 'n') + "~3a9eb5d7c4ab0f3f.csv"},
        {std::string(232, 'n') + "\xc3\xa4/" + std::string(20, 'n'), std::string(232, 'n') + "~c0fa6b076ed4f0df.csv"},
    };
    for (const Name &n : names) {
        std::string fileName, why;
        bool made = tableFileName(n.table, &fileName, &why);
        EXPECT_EQ(made, !n.fileName.empty()) << hex(n.table);
        if (made)
            EXPECT_EQ(hex(fileName), hex(n.fileName)) << hex(n.table);
        else
            EXPECT_EQ(why, "the table name is empty");
        EXPECT_LE(fileName.size(), 254u);
    }
    EXPECT_EQ(caseClashes({"Orders", "lines", "ORDERS", "other"}), (std::vector<int>{2, -1, 0, -1}));
    // Three of one name: each is told of the first other one in order.
    EXPECT_EQ(caseClashes({"b", "a", "B", "\xc3\xa9", "\xc3\x89", "A", "a"}), (std::vector<int>{2, 5, 0, -1, -1, 1, 1}));
}

TEST_F(AsciiExport, ATableThatFailsLeavesNoFileAndIsNamed)
{
    // A text with a NUL byte in its second row cannot be written whole.
    std::string db = model("CREATE TABLE bad (x); INSERT INTO bad VALUES ('fine');"
                           "INSERT INTO bad VALUES (CAST(X'610062' AS TEXT));"
                           "CREATE TABLE good (x); INSERT INTO good VALUES (1);");
    Outcome r = run({db, path("out")});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(exists("out/bad.csv"));
    EXPECT_EQ(fileHex("out/good.csv"), "310d0a");
    EXPECT_NE(r.err.find("table bad: row 2: column x holds a text with a NUL byte"), std::string::npos) << r.err;
}

TEST_F(AsciiExport, BadInputGetsOneClearLineAndStatusTwo)
{
    write("text.db", "this is not a database, only some text that is long enough to have a header\n");
    write("file", "");
    std::string empty = model("");
    struct Bad {
        std::vector<std::string> args;
        std::string said;
    };
    const Bad bads[] = {
        {{path("missing.db"), path("out")}, "cannot open the model"},
        {{path("text.db"), path("out")}, "is not an SQLite database"},
        {{empty, path("out")}, "the model " + path("model.db") + " holds no tables"},
        {{"--sample", path("file/out")}, "cannot make the output folder"},
        {{"--sample", path("file")}, "is not a folder"},
        {{"--overwrite=maybe", "--sample", path("out")}, "--overwrite takes yes, no or cancel"},
        {{"--sample"}, "--sample takes one folder"},
        {{path("x.db")}, "a model and a folder are needed"},
        {{"--frobnicate"}, "unknown option"},
    };
    for (const Bad &b : bads) {
        SCOPED_TRACE(b.said);
        Outcome r = run(b.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.compare(0, 14, "ascii-export: "), 0) << r.err;
        EXPECT_NE(r.err.find(b.said), std::string::npos) << r.err;
    }
    EXPECT_FALSE(exists("out"));
}

TEST_F(AsciiExport, TheSampleExportsEveryCatalogueTableAndSavesAsAModel)
{
    Outcome r = run({"--sample", path("out"), "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    r = run({"--write-sample", path("sample.db")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"--write-sample", path("sample.db")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("exists"), std::string::npos);

    // The saved model exports to the same bytes as the built-in one.
    r = run({path("sample.db"), path("again"), "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    int files = 0;
    for (const char *table : {"ENTITY_INDEX", "TVN_TEXT", "SUBJECT", "TOVAN_UDPU", "FONT"}) {
        std::string name = std::string(table) + ".csv";
        std::string file = fileHex("out/" + name);
        EXPECT_EQ(file.substr(0, 8), "2f2a0d0a") << name; // "/*" CR LF
        EXPECT_EQ(file, fileHex("again/" + name)) << name;
        files++;
    }
    EXPECT_EQ(files, 5);
    std::string listing;
    FILE *ls = popen(("ls '" + path("out") + "' | wc -l").c_str(), "r");
    char line[32] = "";
    if (ls && fgets(line, sizeof line, ls))
        listing = line;
    if (ls)
        pclose(ls);
    EXPECT_EQ(atoi(listing.c_str()), 45); // and schema.sql
}

} // namespace
