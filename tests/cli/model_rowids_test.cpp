// Rowids that travel: a full-text table's with its rows (its index and its
// settings come back with them), a table over another's content rebuilt
// from it, a contentless one refused; and with --preserve-rowids the
// rowids of tables no INTEGER PRIMARY KEY numbers.
#include "tests/cli/import_fixture.h"

namespace {

class ModelRowids : public AsciiImport {
protected:
    // Runs SQL on a database that may be written; "" or SQLite's message.
    std::string execute(const std::string &db, const std::string &sql)
    {
        sqlite3 *handle = 0;
        char *message = 0;
        std::string why;
        if (sqlite3_open(db.c_str(), &handle) != SQLITE_OK ||
            sqlite3_exec(handle, sql.c_str(), 0, 0, &message) != SQLITE_OK)
            why = message ? message : sqlite3_errmsg(handle);
        sqlite3_free(message);
        sqlite3_close(handle);
        return why;
    }

    std::string schemaText(const std::string &folder)
    {
        std::string text;
        readWholeFile(path(folder + "/schema.sql"), &text);
        return text;
    }

    // The schema file with `from` replaced by `to`, and the file it records
    // left as it is.
    void editSchema(const std::string &folder, const std::string &from, const std::string &to)
    {
        std::string text = schemaText(folder);
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << text;
        write(folder + "/schema.sql", text.replace(at, from.size(), to));
    }
};

const char fullTextModel[] =
    "CREATE TABLE docs (id INTEGER PRIMARY KEY, body TEXT);"
    "INSERT INTO docs VALUES (5, 'alpha beta'), (9, 'gamma needle');"
    "CREATE VIRTUAL TABLE p USING fts5(a);"
    "INSERT INTO p(rowid, a) VALUES (100, 'needle'), (7, 'other words');"
    "INSERT INTO p(p, rank) VALUES ('rank', 'bm25(10.0)');"
    "INSERT INTO p(p, rank) VALUES ('pgsz', 4000);"
    "CREATE VIRTUAL TABLE f4 USING fts4(a, b);"
    "INSERT INTO f4(docid, a, b) VALUES (42, 'needle x', 'y'), (3, 'z', 'needle');"
    "CREATE VIRTUAL TABLE ext USING fts5(body, content='docs', content_rowid='id');"
    "INSERT INTO ext(ext) VALUES ('rebuild');"
    "CREATE VIRTUAL TABLE ext4 USING fts4(body, content=\"docs\");"
    "INSERT INTO ext4(ext4) VALUES ('rebuild');";

// What each full-text table is asked after the round trip.
struct FullTextQuery {
    const char *table;
    const char *match; // the rowids of the rows that match needle
};
const FullTextQuery fullTextQueries[] = {
    {"p", "SELECT rowid FROM p WHERE p MATCH 'needle' ORDER BY rowid"},
    {"f4", "SELECT docid FROM f4 WHERE f4 MATCH 'needle' ORDER BY docid"},
    {"ext", "SELECT rowid FROM ext WHERE ext MATCH 'needle' ORDER BY rowid"},
    {"ext4", "SELECT docid FROM ext4 WHERE ext4 MATCH 'needle' ORDER BY docid"},
};

TEST_F(ModelRowids, FullTextTablesComeBackWithTheirRowidsIndexAndSettings)
{
    std::string source = model(fullTextModel);
    Outcome r = run({source, path("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The rowid first in the file of a table with its own text; no rows for
    // one over another table's content.
    EXPECT_EQ(fileHex("out/p.csv"), "372c226f7468657220776f72647322" "0d0a" // 7,"other words"
                                    "3130302c226e6565646c6522" "0d0a");     // 100,"needle"
    EXPECT_EQ(fileHex("out/ext.csv"), "");
    std::string schema = schemaText("out");
    EXPECT_NE(schema.find("-- table p\n-- file: 31 bytes, hash "), std::string::npos) << schema;
    EXPECT_NE(schema.find("\n-- rowid column\n-- setting 'pgsz' 4000\n-- setting 'rank' 'bm25(10.0)'\n"
                          "CREATE VIRTUAL TABLE p USING fts5(a);\n"),
              std::string::npos)
        << schema;
    EXPECT_NE(schema.find("\n-- rowid column\nCREATE VIRTUAL TABLE f4"), std::string::npos) << schema;
    EXPECT_NE(schema.find("\n-- rebuild\nCREATE VIRTUAL TABLE ext "), std::string::npos) << schema;
    EXPECT_NE(schema.find("\n-- rebuild\nCREATE VIRTUAL TABLE ext4 "), std::string::npos) << schema;

    std::string copy = path("copy.db");
    r = import({path("out"), copy});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const FullTextQuery &each : fullTextQueries) {
        SCOPED_TRACE(each.table);
        EXPECT_NE(query(source, each.match), "");
        EXPECT_EQ(query(copy, each.match), query(source, each.match));
        EXPECT_EQ(execute(copy, std::string("INSERT INTO ") + each.table + "(" + each.table +
                                    ") VALUES ('integrity-check')"),
                  "");
    }
    EXPECT_EQ(query(copy, "SELECT * FROM p_config ORDER BY k"), query(source, "SELECT * FROM p_config ORDER BY k"));
    EXPECT_EQ(query(copy, "SELECT rowid, * FROM f4 ORDER BY rowid"), query(source, "SELECT rowid, * FROM f4 ORDER BY rowid"));
    // The copy's rank function is the source's: a custom bm25 weight orders
    // by it, so asking for rank works only where it was set.
    EXPECT_EQ(query(copy, "SELECT rowid FROM p WHERE p MATCH 'needle OR other' ORDER BY rank"),
              query(source, "SELECT rowid FROM p WHERE p MATCH 'needle OR other' ORDER BY rank"));

    // --csv: the rowid is an ordinary first column there, named rowid.
    r = import({"--csv=" + path("pg"), path("out"), "--table=p"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string csv;
    ASSERT_TRUE(readWholeFile(path("pg/p.csv"), &csv));
    EXPECT_EQ(csv, "rowid,a\r\n7,other words\r\n100,needle\r\n");
}

TEST_F(ModelRowids, AContentlessFullTextTableIsRefusedAndTheOthersExported)
{
    std::string source = model("CREATE VIRTUAL TABLE bare USING fts5(a, content='');"
                               "INSERT INTO bare(rowid, a) VALUES (3, 'needle');"
                               "CREATE VIRTUAL TABLE old USING fts4(a, content=\"\");"
                               "CREATE TABLE t (x); INSERT INTO t VALUES (1);");
    Outcome r = run({source, path("out")});
    EXPECT_EQ(r.status, 1) << r.err;
    for (const char *table : {"bare", "old"}) {
        SCOPED_TRACE(table);
        EXPECT_NE(r.err.find(std::string("table ") + table + ": it is a contentless full-text table (content=''): "
                             "its only data is its index, which cannot be carried as rows; it is not exported"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(exists(std::string("out/") + table + ".csv"));
        EXPECT_EQ(schemaText("out").find(std::string("-- table ") + table), std::string::npos);
    }
    EXPECT_EQ(fileHex("out/t.csv"), "310d0a");
}

TEST_F(ModelRowids, ARebuildThatFindsNoContentFailsItsTable)
{
    std::string source = model(fullTextModel);
    ASSERT_EQ(run({source, path("out")}).status, 0);
    std::string copy = path("copy.db");
    Outcome r = import({path("out"), copy, "--table=ext"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("ext.csv: its full-text index cannot be rebuilt from its content table ("), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("), which must be in the database; the table is made, its index empty\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(scalar(copy, "SELECT count(*) FROM sqlite_schema WHERE name = 'ext'"), "1");

    // Into an ordinary table a rebuild would be a row of its own: refused.
    editSchema("out", "-- table docs\n", "-- table docs\n-- rebuild\n");
    r = import({path("out"), path("ordinary.db"), "--table=docs"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("asks for a rebuild, but it is no full-text table; its rows are loaded"), std::string::npos)
        << r.err;
    EXPECT_EQ(query(path("ordinary.db"), "SELECT * FROM docs"), query(source, "SELECT * FROM docs"));
}

// Block lines that cannot be read or set fail their table alone.
TEST_F(ModelRowids, ASettingThatCannotBeReadOrSetFailsItsTable)
{
    struct Case {
        const char *line;
        const char *error;
    };
    const Case cases[] = {
        {"-- setting 'pgsz' 40x", "holds a line that cannot be read: -- setting 'pgsz' 40x"},
        {"-- setting 'rank 'x'", "holds a line that cannot be read: -- setting 'rank 'x'"},
        {"-- setting pgsz 4000", "holds a line that cannot be read: -- setting pgsz 4000"},
        {"-- setting 'no-such-key' 1", "its setting no-such-key (block line in "},
        {"-- setting 'rank' X'6e6f7428'", "its setting rank (block line in "},
    };
    std::string source = model(fullTextModel);
    ASSERT_EQ(run({source, path("out")}).status, 0);
    // Into an ordinary table a setting would be a row of its own: refused.
    editSchema("out", "-- table docs\n", "-- table docs\n-- setting 'docs' 1\n");
    Outcome r = import({path("out"), path("ordinary.db")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("docs.csv: its block in "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(") gives full-text settings, but it is no full-text table"), std::string::npos) << r.err;
    ASSERT_EQ(run({source, path("out"), "--overwrite=yes"}).status, 0);
    std::string original = schemaText("out");
    for (const Case &each : cases) {
        SCOPED_TRACE(each.line);
        write("out/schema.sql", original);
        editSchema("out", "-- setting 'pgsz' 4000", each.line);
        std::string copy = path("copy.db");
        unlink(copy.c_str());
        Outcome r = import({path("out"), copy});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("p.csv: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(each.error), std::string::npos) << r.err;
        EXPECT_EQ(scalar(copy, "SELECT count(*) FROM sqlite_schema WHERE name = 'p'"), "0");
        EXPECT_EQ(scalar(copy, "SELECT count(*) FROM docs"), "2"); // the other tables are loaded
    }
}

const char rowidModel[] =
    "CREATE TABLE gaps (a TEXT);"
    "INSERT INTO gaps(rowid, a) VALUES (3, 'x'), (10, 'y'), (-4, 'z');"
    "CREATE TABLE named (rowid TEXT, b);" // its rowid is read as _rowid_
    "INSERT INTO named(_rowid_, rowid, b) VALUES (8, 'r', 1), (20, 's', 2);"
    "CREATE TABLE keyed (id INTEGER PRIMARY KEY, v);"
    "INSERT INTO keyed VALUES (6, 'a');"
    "CREATE TABLE pair (k, v, PRIMARY KEY (k, v)) WITHOUT ROWID;"
    "INSERT INTO pair VALUES (1, 2);";

TEST_F(ModelRowids, PreserveRowidsKeepsTheRowidsNoColumnHolds)
{
    std::string source = model(rowidModel);
    Outcome r = run({source, path("default")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({source, path("out"), "--preserve-rowids"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileHex("out/gaps.csv"), "2d342c227a220d0a" "332c2278220d0a" "31302c2279220d0a"); // -4,"z" 3,"x" 10,"y"
    // Tables whose rowid a column holds, or that have none, are as without it.
    for (const char *table : {"keyed", "pair"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(fileHex(std::string("out/") + table + ".csv"), fileHex(std::string("default/") + table + ".csv"));
    }
    std::string schema = schemaText("out");
    EXPECT_NE(schema.find("\n-- rowid column\nCREATE TABLE gaps"), std::string::npos) << schema;
    EXPECT_NE(schema.find("\n-- rowid column\nCREATE TABLE named"), std::string::npos) << schema;
    EXPECT_EQ(schemaText("default").find("-- rowid column"), std::string::npos);

    std::string copy = path("copy.db"), renumbered = path("renumbered.db");
    ASSERT_EQ(import({path("out"), copy}).status, 0);
    ASSERT_EQ(import({path("default"), renumbered}).status, 0);
    for (const char *table : {"gaps", "named", "keyed"}) {
        SCOPED_TRACE(table);
        std::string rows = std::string("SELECT _rowid_, * FROM ") + table + " ORDER BY _rowid_";
        EXPECT_EQ(query(copy, rows), query(source, rows));
    }
    EXPECT_EQ(query(renumbered, "SELECT rowid, a FROM gaps ORDER BY rowid"),
              "i:1 | t:7a\ni:2 | t:78\ni:3 | t:79\n");
    EXPECT_EQ(dump(copy), dump(source));
    // Run again with --skip-existing, each table is found as its file says,
    // rowids included; one whose rowids differ is not.
    r = import({"--skip-existing", path("out"), copy});
    EXPECT_EQ(r.status, 0) << r.err;
    r = import({"--skip-existing", path("out"), renumbered});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("gaps.csv: the database has a table gaps already, which does not hold what the file holds"),
              std::string::npos)
        << r.err;

    // The file check counts the rowid column: a changed rowid is caught.
    std::string file;
    ASSERT_TRUE(readWholeFile(path("out/gaps.csv"), &file));
    file[0] = '4';
    write("out/gaps.csv", file);
    r = import({path("out"), path("changed.db"), "--table=gaps"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is not the file its block"), std::string::npos) << r.err;
}

} // namespace
