// Which objects of a model ascii-export exports (tables, virtual tables,
// views, the ones --table names), which get the catalogue's header, and the
// schema file it writes beside them.
#include "tests/cli/cli_fixture.h"

#include <dirent.h>

#include <algorithm>

namespace {

// The names in a folder, sorted, joined by spaces; "(none)" when it is missing.
std::string listing(const std::string &folder)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return "(none)";
    std::vector<std::string> names;
    while (struct dirent *entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string &name : names)
        joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

// Rows of a query, each value followed by "|", each row by a line end.
std::string rowsOf(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *query = 0;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &query, 0), SQLITE_OK) << sqlite3_errmsg(db);
    std::string rows;
    while (sqlite3_step(query) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(query); i++) {
            const unsigned char *text = sqlite3_column_text(query, i);
            rows += std::string(text ? (const char *)text : "NULL") + "|";
        }
        rows += "\n";
    }
    sqlite3_finalize(query);
    return rows;
}

const char schemaObjects[] = "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name";

TEST_F(AsciiExport, ACatalogueTableGetsItsHeaderOnlyWhenItsColumnsAreTheEntrys)
{
    struct Table {
        const char *create;
        const char *file;
        bool header;
    };
    // TVN_TEXT's entry: TOVAN_TEXT_ID, DIAG_ID, TOVAN_TEXT_VALUE.
    const Table tables[] = {
        {"CREATE TABLE Tvn_Text (tovan_text_id, DIAG_ID, Tovan_Text_Value)", "Tvn_Text.csv", true},
        {"CREATE TABLE tvn_text (id, diag, value)", "tvn_text.csv", false},
        {"CREATE TABLE tvn_text (diag_id, tovan_text_id, tovan_text_value)", "tvn_text.csv", false}, // order
        {"CREATE TABLE tvn_text (tovan_text_id, diag_id)", "tvn_text.csv", false}, // the first two only
        {"CREATE TABLE tvn_text (tovan_text_id, diag_id, tovan_text_value, more)", "tvn_text.csv", false},
        {"CREATE TABLE tvn_text (\"tovan_text_id,diag_id\", tovan_text_value)", "tvn_text.csv", false},
    };
    int n = 0;
    for (const Table &t : tables) {
        SCOPED_TRACE(t.create);
        std::string name = "m" + std::to_string(n++);
        std::string db = model(std::string(t.create) + "; INSERT INTO tvn_text DEFAULT VALUES;", name + ".db");
        Outcome r = run({db, path(name)});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string file = t.file;
        std::string bytes = fileHex(name + "/" + file);
        std::string note = "; without a header (columns differ from the catalogue's): " + file + "\n";
        if (t.header) {
            EXPECT_EQ(bytes.substr(0, 8), "2f2a0d0a"); // "/*" CR LF
            EXPECT_EQ(r.out.find("without a header"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(bytes.substr(0, 2), "2c"); // the row of NULLs at once: ","
            EXPECT_NE(r.out.find(note), std::string::npos) << r.out;
        }
    }
}

// Every entry's column list, as rendered, fits the sample table made from
// the same entry.
TEST_F(AsciiExport, EverySampleTableKeepsItsHeader)
{
    Outcome r = run({"--sample", path("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("without a header"), std::string::npos) << r.out;
    int headers = 0;
    std::string names = listing(path("out")) + " ";
    for (size_t at = 0, end; (end = names.find(' ', at)) != std::string::npos; at = end + 1) {
        std::string name = names.substr(at, end - at);
        if (name != "schema.sql") {
            EXPECT_EQ(fileHex("out/" + name).substr(0, 8), "2f2a0d0a") << name; // "/*" CR LF
            headers++;
        }
    }
    EXPECT_EQ(headers, 44);
}

TEST_F(AsciiExport, TheUserFontTableIsNotGivenTheCataloguesFontHeader)
{
    std::string db = model("CREATE TABLE font (id integer, family text);"
                           "INSERT INTO font VALUES (1, 'Mono');");
    Outcome r = run({db, path("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileHex("out/font.csv"), "312c224d6f6e6f220d0a"); // 1,"Mono" CR LF
    EXPECT_NE(r.out.find("1 tables, 1 rows, 10 bytes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("without a header (columns differ from the catalogue's): font.csv"), std::string::npos)
        << r.out;
}

TEST_F(AsciiExport, ViewsAreCountedAndLeftOutOrExportedWithViews)
{
    std::string db = model("CREATE TABLE t (a, b); INSERT INTO t VALUES (1, 'x'), (2, 'y');"
                           "CREATE VIEW firsts AS SELECT a FROM t;"
                           "CREATE VIEW seconds AS SELECT b FROM t WHERE a = 2;");
    Outcome r = run({db, path("plain")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(path("plain")), "schema.sql t.csv");
    EXPECT_NE(r.out.find("1 tables, 2 rows, 14 bytes in "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" s; 2 views left out (--views exports them)\n"), std::string::npos) << r.out;

    r = run({db, path("views"), "--views"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(path("views")), "firsts.csv schema.sql seconds.csv t.csv");
    EXPECT_EQ(fileHex("views/firsts.csv"), "310d0a320d0a"); // 1, 2
    EXPECT_EQ(fileHex("views/seconds.csv"), "2279220d0a");  // "y"
    EXPECT_NE(r.out.find("1 tables, 2 views, 5 rows"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("left out"), std::string::npos) << r.out;

    // A model of views only has nothing to export without --views.
    std::string onlyViews = model("CREATE VIEW v AS SELECT 1 AS one;", "views.db");
    r = run({onlyViews, path("none")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the model " + onlyViews + " holds no tables, only views (--views exports them)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(listing(path("none")), "(none)");
}

TEST_F(AsciiExport, AVirtualTableIsExportedAndTheTablesBehindItAreNot)
{
    std::string db = model("CREATE VIRTUAL TABLE notes USING fts5(title, body);"
                           "INSERT INTO notes VALUES ('a', 'first'), ('b', 'second');"
                           "CREATE TABLE seq (id INTEGER PRIMARY KEY AUTOINCREMENT, v);"
                           "INSERT INTO seq (v) VALUES (9);");
    Outcome r = run({db, path("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Neither notes_data, notes_idx, ... nor sqlite_sequence.
    EXPECT_EQ(listing(path("out")), "notes.csv schema.sql seq.csv");
    // A full-text table's rowid goes first, as its block says.
    EXPECT_EQ(fileHex("out/notes.csv"),
              "312c" "2261222c22666972737422" "0d0a"       // 1,"a","first"
              "322c" "2262222c227365636f6e6422" "0d0a");   // 2,"b","second"
    EXPECT_EQ(fileHex("out/seq.csv"), "312c390d0a"); // 1,9

    r = run({db, path("one"), "--table=notes_data"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--table=notes_data: notes_data is an internal table"), std::string::npos) << r.err;
}

TEST_F(AsciiExport, TableChoosesTablesByNameAndRefusesNamesThatMatchNone)
{
    std::string db = model("CREATE TABLE Orders (n INTEGER PRIMARY KEY AUTOINCREMENT); INSERT INTO Orders VALUES (1);"
                           "CREATE TABLE lines (n); INSERT INTO lines VALUES (2);"
                           "CREATE VIEW big AS SELECT n FROM Orders;");
    struct Choice {
        std::vector<std::string> args;
        int status;
        const char *files; // in OUTDIR afterwards
        const char *said;  // in stderr; null: nothing
    };
    const Choice choices[] = {
        {{"--table=Orders"}, 0, "Orders.csv schema.sql", nullptr},
        {{"--table", "oRDERS"}, 0, "Orders.csv schema.sql", nullptr},
        {{"--table=lines", "--table=orders", "--table=LINES"}, 0, "Orders.csv lines.csv schema.sql", nullptr},
        {{"--table=big", "--views"}, 0, "big.csv schema.sql", nullptr},
        {{"--table=big"}, 2, "(none)", "ascii-export: --table=big: big is a view; --views exports views\n"},
        {{"--table=orders", "--table=nosuch"}, 2, "(none)",
         "ascii-export: --table=nosuch: the model has no table of that name\n"},
        {{"--table=line\ns"}, 2, "(none)", "ascii-export: --table=line\\x0As: the model has no table of that name\n"},
        {{"--table=SQLITE_sequence"}, 2, "(none)", "--table=SQLITE_sequence: SQLITE_sequence is an internal table"},
        {{"--table="}, 2, "(none)", "--table needs a table name"},
    };
    int n = 0;
    for (const Choice &c : choices) {
        SCOPED_TRACE(c.args[0]);
        std::string out = path("out" + std::to_string(n++));
        std::vector<std::string> args = {db, out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(listing(out), c.files);
        if (c.said && c.said[strlen(c.said) - 1] == '\n')
            EXPECT_EQ(r.err, c.said);
        else if (c.said)
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err, "");
    }
}

TEST_F(AsciiExport, TheSchemaFileLoadsIntoTheSameObjects)
{
    std::string db = model(
        "CREATE TABLE parent (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT UNIQUE, note TEXT DEFAULT 'a;b');"
        "CREATE TABLE \"we\"\"ird\xFFname\" (k /* a comment */, \"v;\" TEXT);"
        "CREATE INDEX \"by\nk\" ON \"we\"\"ird\xFFname\" (k);"
        "CREATE VIRTUAL TABLE search USING fts5(body);"
        "CREATE VIEW codes AS SELECT code FROM parent;"
        "CREATE INDEX parent_note ON parent (note DESC) WHERE note IS NOT NULL;"
        "CREATE TRIGGER keep AFTER DELETE ON parent BEGIN SELECT 1; END;"
        "CREATE TABLE \"line\nbreak\" (x);"
        "INSERT INTO parent (code) VALUES ('x');");
    Outcome r = run({db, path("out"), "--views"});
    EXPECT_EQ(r.status, 0) << r.err; // the name with a line break gets an escaped file name
    EXPECT_TRUE(exists("out/line%0Abreak.csv"));

    std::string schema;
    ASSERT_TRUE(readWholeFile(path("out/schema.sql"), &schema));
    EXPECT_NE(schema.find("\n-- A table's triggers follow its indexes.\n"), std::string::npos) << schema;
    // Its block keeps its real name, shown escaped.
    EXPECT_NE(schema.find("\n-- table line\\x0Abreak\n"), std::string::npos) << schema;
    // The block of the table with a quote and a byte that is no UTF-8 in its
    // name: the first line shows the byte as \xFF, the statements keep it
    // quoted; the line after the first records the file (empty here).
    const char block[] =
        // -- table we"ird\xFFname LF
        "2d2d207461626c6520" "776522697264" "5c784646" "6e616d65" "0a"
        // -- file: 0 bytes, hash a886af88fe147b3a LF
        "2d2d2066696c653a20302062797465732c206861736820613838366166383866653134376233610a"
        // CREATE TABLE "we""ird 0xFF name" (k /* a comment */, "v;" TEXT); LF
        "435245415445205441424c4520" "2277652222697264ff6e616d6522"
        "20286b202f2a206120636f6d6d656e74202a2f2c2022763b222054455854293b0a"
        // CREATE INDEX "by LF k" ON "we""ird 0xFF name" (k); LF
        "43524541544520494e44455820" "2262790a6b22" "204f4e20" "2277652222697264ff6e616d6522" "20286b293b0a";
    EXPECT_NE(hex(schema).find(block), std::string::npos) << schema;

    // Loaded into a new database it makes the same objects as the model's,
    // every object.
    sqlite3 *fresh = 0, *original = 0;
    ASSERT_EQ(sqlite3_open(path("new.db").c_str(), &fresh), SQLITE_OK);
    char *message = 0;
    EXPECT_EQ(sqlite3_exec(fresh, schema.c_str(), 0, 0, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    ASSERT_EQ(sqlite3_open(db.c_str(), &original), SQLITE_OK);
    std::string objects = rowsOf(original, schemaObjects);
    EXPECT_NE(objects.find("table|search_data|"), std::string::npos);
    EXPECT_NE(objects.find("index|sqlite_autoindex_parent_1|"), std::string::npos);
    EXPECT_EQ(rowsOf(fresh, schemaObjects), objects);
    sqlite3_close(fresh);
    sqlite3_close(original);
}

TEST_F(AsciiExport, TableMergesItsBlocksIntoTheSchemaFileAndKeepsTheRest)
{
    // a's default value holds a line that looks like the start of b's block.
    std::string db = model("CREATE TABLE a (x DEFAULT '\n-- table b\nCREATE TABLE b (old);\n');"
                           "CREATE TABLE b (old);"
                           "CREATE TABLE c (z); CREATE INDEX c_z ON c (z);");
    Outcome r = run({db, path("out"), "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string first;
    ASSERT_TRUE(readWholeFile(path("out/schema.sql"), &first));
    // Each block records its file: here empty files, 0 bytes and their hash.
    const std::string emptyFile = "-- file: 0 bytes, hash a886af88fe147b3a\n";
    const std::string oldB = "-- table b\n" + emptyFile + "CREATE TABLE b (old);\n-- table c\n";
    ASSERT_NE(first.find(oldB), std::string::npos) << first;

    // A note of the user's inside c's block; then a is dropped, b made anew
    // and d added: a's and c's blocks must stay as they are in the file.
    std::string edited = first + "-- c keeps its rows forever\n";
    write("out/schema.sql", edited);
    model("DROP TABLE a; DROP TABLE b; CREATE TABLE b (new1, new2); CREATE TABLE d (w);");
    r = run({db, path("out"), "--table=d", "--table=B", "--overwrite=yes", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;

    std::string expected = edited;
    expected.replace(expected.find(oldB), oldB.size(),
                     "-- table b\n" + emptyFile + "CREATE TABLE b (new1, new2);\n-- table c\n");
    expected += "-- table d\n" + emptyFile + "CREATE TABLE d (w);\n";
    EXPECT_EQ(fileHex("out/schema.sql"), hex(expected));

    // A file that is not made of such blocks is left as it was, and said so,
    // before any table is written: no file is replaced whose block could
    // not be saved.
    write("out/schema.sql", "CREATE TABLE x (\n");
    model("INSERT INTO d VALUES (1);");
    std::string earlierD = fileHex("out/d.csv");
    r = run({db, path("out"), "--table=d", "--overwrite=yes"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("out/schema.sql cannot take the new tables' statements: line 1 holds a statement before "
                         "the first \"-- table\" line; nothing was written"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(fileHex("out/schema.sql"), hex("CREATE TABLE x (\n"));
    EXPECT_EQ(fileHex("out/d.csv"), earlierD);
}

} // namespace
