// ascii-import's command line and its choices: which files load, where a
// table's columns come from, what happens to a table the database has, and
// the exit statuses and messages.
#include "tests/cli/import_fixture.h"

#include <sys/stat.h>

namespace {

// Runs ascii-import as a user would and judges it by exit status, message text and what the
// database holds afterwards. A typical test writes table files into the folder out, runs the
// importer through import(), then reads the result back with query(), scalar(), schema() or
// dataTables(). The statuses form a scale: 0 when the run did what was asked, 1 when a table or
// view failed though others may have loaded, 2 when the run as a whole was refused. Several tests
// pass one database through a series of runs, so their steps depend on the rows the earlier steps
// left.
class ImportOptions : public AsciiImport {
protected:
    void SetUp() override
    {
        AsciiImport::SetUp();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // to write table files into a folder that could not be made.
        ASSERT_EQ(mkdir(path("out").c_str(), 0777), 0);
    }
    // Integer rows of one column, as query() shows them.
    static std::string ints(std::initializer_list<int> values)
    {
        // ints({9, 1}) gives "i:9\ni:1\n". The order of the values counts, so a query compared
        // with it has to return its rows in a known order.
        std::string text;
        for (int v : values)
            text += "i:" + std::to_string(v) + "\n";
        return text;
    }
};

// The folder out holds a good table file throughout, so each case fails for the one thing wrong in
// its arguments. Status 2 and an empty standard output go with every case, and new.db must not
// appear even where it is the database named.
TEST_F(ImportOptions, WrongCommandLinesAndInputThatCannotBeUsedExitTwoAndMakeNoDatabase)
{
    write("out/a.csv", "1\r\n");
    ASSERT_EQ(mkdir(path("empty").c_str(), 0777), 0);
    // The folder has a file with a readable row in it, but the name does not end in .csv, so it
    // still counts as holding no table files. The same folder serves below as a database path that
    // is not a file.
    write("empty/notes.txt", "1\r\n");
    write("text.db", "not a database at all, just some text\n");
    model("PRAGMA encoding = 'UTF-16le'; CREATE TABLE x(y);", "utf16.db");
    std::string out = path("out"), db = path("new.db");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The messages are compared whole, so a change of wording in the importer has to be made here
    // too. Mistakes in the options end with the hint to try --help, while folders and databases
    // that cannot be used do not. With --table=a --table=b the file a.csv exists, yet the missing
    // b.csv refuses the entire run.
    const Case cases[] = {
        {{}, "ascii-import: a folder and a database are needed: ascii-import OUTDIR MODEL.db\n"
             "Try 'ascii-import --help'.\n"},
        {{out}, "ascii-import: a folder and a database are needed: ascii-import OUTDIR MODEL.db\n"
                "Try 'ascii-import --help'.\n"},
        {{"--bogus", out, db}, "ascii-import: unknown option '--bogus'\nTry 'ascii-import --help'.\n"},
        {{"--replace", "--append", out, db},
         "ascii-import: --replace, --append and --skip-existing exclude each other\nTry 'ascii-import --help'.\n"},
        {{"--busy-timeout=soon", out, db},
         "ascii-import: --busy-timeout takes milliseconds, not 'soon'\nTry 'ascii-import --help'.\n"},
        {{"--table=", out, db}, "ascii-import: --table needs a table name\nTry 'ascii-import --help'.\n"},
        {{"--table=a", "--table=b", out, db}, "ascii-import: --table=b: there is no file b.csv in the folder\n"},
        {{path("missing"), db}, "ascii-import: cannot read the folder " + path("missing") +
                                    ": No such file or directory\n"},
        {{path("empty"), db}, "ascii-import: the folder " + path("empty") + " holds no table files (NAME.csv)\n"},
        {{out, path("empty")}, "ascii-import: the database " + path("empty") + " is not a file\n"},
        {{out, path("text.db")}, "ascii-import: the database " + path("text.db") + " is not an SQLite database\n"},
        {{out, path("utf16.db")}, "ascii-import: the database " + path("utf16.db") +
                                      " keeps its texts in UTF-16le; texts are loaded only into UTF-8 databases, "
                                      "where their bytes stay as they are\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Outcome result = import(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(exists("new.db"));
    }
    // The UTF-16 database existed before the run, so the check on new.db says nothing about it;
    // its table list must still be just x.
    EXPECT_EQ(dataTables(path("utf16.db")), std::vector<std::string>{"x"});
}

TEST_F(ImportOptions, HelpAndVersion)
{
    Outcome help = import({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(startsWith(help.out, "Usage: ascii-import [OPTION]... OUTDIR MODEL.db\n")) << help.out;
    EXPECT_NE(help.out.find("--replace"), std::string::npos);
    // The virtual-table modules named are those the linked SQLite has.
    std::string modules = query(model(""), "SELECT name FROM pragma_module_list WHERE name IN "
                                           "('fts3', 'fts4', 'fts5', 'rtree', 'rtree_i32', 'geopoly')");
    // Plain rtree is in the query but not in this list: a search for " rtree" would also match "
    // rtree_i32" and could not tell the two apart.
    for (const char *module : {"fts3", "fts4", "fts5", "rtree_i32", "geopoly"}) {
        SCOPED_TRACE(module);
        // query() gives a text as t: and its hex digits, one row to a line. The newline in the
        // search ties the match to the end of the name, so a name that merely begins another is
        // not taken for it.
        bool linked = modules.find("t:" + hex(module) + "\n") != std::string::npos;
        // The comparison works both ways: a linked module the help leaves out fails, and so does a
        // module the help names that is not linked.
        EXPECT_EQ(help.out.find(" " + std::string(module)) != std::string::npos, linked) << help.out;
    }
    Outcome version = import({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(startsWith(version.out, "ascii-import ")) << version.out;
}

// One database goes through five runs: refused, appended to, replaced, a replacement that fails
// and an append that fails. The table log records each firing of the insert trigger, which tells
// rows that went in as ordinary inserts from rows that were loaded with the trigger out of the
// way.
TEST_F(ImportOptions, ATableTheDatabaseHasIsReplacedOrAppendedToOnlyWhenAsked)
{
    // The trigger exists before the first INSERT, so log already holds 9 when the importer starts.
    // That is why the lists expected of it below begin with 9.
    std::string db = model("CREATE TABLE log(x);\n"
                           "CREATE TABLE a(x UNIQUE, y);\n"
                           "CREATE INDEX a_y ON a(y);\n"
                           "CREATE TRIGGER a_logged AFTER INSERT ON a BEGIN INSERT INTO log VALUES(new.x); END;\n"
                           "INSERT INTO a VALUES(9, 90);\n");
    std::string before = schema(db);
    write("out/a.csv", "1,10\r\n2,20\r\n");

    // With none of the three options an existing table is an error of that table, not of the
    // command line, hence status 1 and not 2.
    Outcome refused = import({path("out"), db});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "ascii-import: a.csv: the database has a table a already (--replace loads it again, "
                           "--append adds the rows to it, --skip-existing passes over it when it holds what the file "
                           "holds); the table a is as it was\n");
    EXPECT_EQ(query(db, "SELECT x FROM a ORDER BY rowid"), ints({9}));

    // Appended rows go through the table's trigger like any insert.
    Outcome appended = import({"--append", path("out"), db});
    EXPECT_EQ(appended.status, 0) << appended.err;
    EXPECT_EQ(query(db, "SELECT x FROM a ORDER BY rowid"), ints({9, 1, 2}));
    EXPECT_EQ(query(db, "SELECT x FROM log"), ints({9, 1, 2}));

    // Replaced: the table is made again from its own statement, with its
    // index and trigger, which the loaded rows do not fire.
    Outcome replaced = import({"--replace", path("out"), db});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(query(db, "SELECT x, y FROM a ORDER BY rowid"), "i:1 | i:10\ni:2 | i:20\n");
    EXPECT_EQ(schema(db), before);
    EXPECT_EQ(query(db, "SELECT x FROM log"), ints({9, 1, 2}));

    // A replacement that fails keeps the old table, rows, index and trigger.
    write("out/a.csv", "3,30\r\n3,31\r\n");
    // The first row, 3,30 with its line end, takes 6 bytes, so the second starts at offset 6. It
    // repeats x = 3 and breaks the UNIQUE rule after one row has already gone in, which makes this
    // a test of undoing a replacement half done.
    Outcome failed = import({"--replace", path("out"), db});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "ascii-import: a.csv: row 2 (line 2, offset 6): UNIQUE constraint failed: a.x; "
                          "the table a is as it was\n");
    EXPECT_EQ(query(db, "SELECT x, y FROM a ORDER BY rowid"), "i:1 | i:10\ni:2 | i:20\n");
    EXPECT_EQ(schema(db), before);
    // The same file appended: its first row is inserted and fires the trigger before the second
    // fails. Both tables must go back, so a is still 1, 2 and log has gained no 3.
    Outcome failedAppend = import({"--append", path("out"), db});
    EXPECT_EQ(failedAppend.status, 1);
    EXPECT_EQ(query(db, "SELECT x FROM a ORDER BY rowid"), ints({1, 2}));
    EXPECT_EQ(query(db, "SELECT x FROM log"), ints({9, 1, 2}));
}

// Both spellings of the option are used, --table=b and --table A, each in the other case from its
// file. The tables take their names from the files, B and a, not from the arguments.
TEST_F(ImportOptions, TableLoadsOnlyTheFilesNamedCaseAside)
{
    write("out/a.csv", "1\r\n");
    write("out/B.csv", "2\r\n");
    write("out/c.csv", "3\r\n");
    Outcome result = import({"--table=b", "--table", "A", path("out"), path("new.db")});
    EXPECT_EQ(result.status, 0) << result.err;
    // Each chosen file is 3 bytes, a digit and a line end, so 6 bytes means that c.csv was not
    // counted either.
    EXPECT_TRUE(startsWith(result.out, "ascii-import: 2 tables, 2 rows, 6 bytes in ")) << result.out;
    EXPECT_EQ(dataTables(path("new.db")), (std::vector<std::string>{"B", "a"}));
}

TEST_F(ImportOptions, OnlyTableFilesAreLoaded)
{
    write("out/a.csv", "1\r\n");
    write("out/schema.sql", "-- table a\nCREATE TABLE a(x INTEGER);\n");
    // An unclosed quoted value fails its file, so if this one were taken for a table file the run
    // could not end with status 0.
    write("out/.a.csv.tmp-Ab12Cd", "\"half a row");
    write("out/notes.txt", "1\r\n");
    // Two near misses follow: a file named csv with no dot before it, and a folder whose name does
    // end in .csv. Neither may become a table, nor may either fail the run.
    write("out/csv", "1\r\n");
    ASSERT_EQ(mkdir(path("out/d.csv").c_str(), 0777), 0);
    Outcome result = import({path("out"), path("new.db")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(dataTables(path("new.db")), std::vector<std::string>{"a"});
}

TEST_F(ImportOptions, FilesWhoseNamesDifferOnlyInCaseAreNeitherLoaded)
{
    write("out/t.csv", "1\r\n");
    // This needs a file system that tells case apart; on one that does not, the second write would
    // replace the first file and there would be no clash to report.
    write("out/T.csv", "2\r\n");
    write("out/u.csv", "3\r\n");
    Outcome result = import({path("out"), path("new.db")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "ascii-import: T.csv: its name differs only in case from t.csv, and both would load into "
                          "one table; nothing of it was loaded\n"
                          "ascii-import: t.csv: its name differs only in case from T.csv, and both would load into "
                          "one table; nothing of it was loaded\n");
    EXPECT_EQ(dataTables(path("new.db")), std::vector<std::string>{"u"});
}

// The first source that has them gives the columns: schema.sql, then the
// header, then the table the database has, then the first row's count.
TEST_F(ImportOptions, ColumnsComeFromTheSchemaTheHeaderTheTableOrTheFirstRow)
{
    // Column b is generated, yet the file carries a value for it, 99, in its place between a and
    // c. The value is passed over and b is worked out from a: 1 gives 2 and 3 gives 6, as the
    // query below expects.
    write("out/schema.sql", "-- table s\nCREATE TABLE s(a INTEGER, b AS (a * 2), c TEXT);\n");
    write("out/s.csv", "1,99,\"x\"\r\n3,99,\"y\"\r\n");
    write("out/h.csv", "/*\r\nCREATE TABLE h\r\n  (A INTEGER NOT NULL,\r\n   B VARCHAR(20))\r\n*/\r\n5,\"five\"\r\n");
    // No block, header or existing table describes g, so the three values of its first row give
    // three untyped columns, column1 to column3.
    write("out/g.csv", "1,2,3\r\n");
    write("out/e.csv", "\"x\"\r\n");
    std::string db = model("CREATE TABLE e(only TEXT);");
    // Only e is in the database already, so --append matters for e alone; without it that table
    // would be refused. The tables s, h and g are made new.
    Outcome result = import({"--append", path("out"), db});
    EXPECT_EQ(result.status, 0) << result.err;
    // A generated column's value in the file is SQLite's to compute.
    EXPECT_EQ(query(db, "SELECT a, b FROM s"), "i:1 | i:2\ni:3 | i:6\n");
    // The stored statement is not the header's own text: it is built from the names and types read
    // there, with the names quoted and the line breaks gone.
    EXPECT_EQ(scalar(db, "SELECT sql FROM sqlite_schema WHERE name = 'h'"),
              "CREATE TABLE \"h\"(\"A\" INTEGER NOT NULL, \"B\" VARCHAR(20))");
    EXPECT_EQ(scalar(db, "SELECT sql FROM sqlite_schema WHERE name = 'g'"),
              "CREATE TABLE \"g\"(\"column1\", \"column2\", \"column3\")");
    EXPECT_EQ(query(db, "SELECT only FROM e"), "t:" + hex("x") + "\n");
}

TEST_F(ImportOptions, ColumnsThatDoNotFitFailTheTable)
{
    struct Case {
        const char *file;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"wide.csv", "1,2\r\n3,4,5\r\n", "row 2 (line 2, offset 5) has 3 values; the first row has 2"},
        {"header.csv", "/*\r\nCREATE TABLE header (A INTEGER, B TEXT)\r\n*/\r\n1\r\n",
         "row 1 (line 4, offset 49) has 1 value; the header names 2 columns"},
        {"narrow.csv", "1,2\r\n", "row 1 (line 1, offset 0) has 2 values; the table narrow takes 1"},
        {"named.csv", "/*\r\nCREATE TABLE named (A INTEGER, C TEXT)\r\n*/\r\n1,\"x\"\r\n",
         "the table named has no column C (the file's column 2)"},
        {"typed.csv", "/*\r\nCREATE TABLE typed (A INTEGER DEFAULT (x))\r\n*/\r\n1\r\n",
         "the header gives the column A the type \"INTEGER DEFAULT (x)\", which is no type name"},
        {"nothing.csv", "", "the file holds no rows, and neither schema.sql nor a header nor the database gives "
                            "the table's columns"},
    };
    // The table named is the only one there before the run. It lacks the header's column C, so the
    // append has nowhere to put the file's second value.
    std::string db = model("CREATE TABLE named(A INTEGER, B TEXT);");
    write("out/schema.sql", "-- table narrow\nCREATE TABLE narrow(a);\n");
    for (const Case &c : cases)
        write(std::string("out/") + c.file, c.bytes);
    Outcome result = import({"--append", path("out"), db});
    EXPECT_EQ(result.status, 1);
    for (const Case &c : cases) {
        // A table that existed is reported as unchanged, and one the run would have made is
        // reported as not loaded; named.csv is the only case of the first kind.
        std::string existed = std::string(c.file) == "named.csv" ? "; the table named is as it was"
                                                                 : "; nothing of it was loaded";
        // One run reports all six failures, so each message is searched for in the combined error
        // text, and their order is left open.
        EXPECT_NE(result.err.find("ascii-import: " + std::string(c.file) + ": " + c.message + existed + "\n"),
                  std::string::npos)
            << c.file << "\n" << result.err;
    }
    // No failed file may leave an empty table behind, even where its columns were known before the
    // bad row was met.
    EXPECT_EQ(dataTables(db), std::vector<std::string>{"named"});
}

// schema.sql gives the view before the table it reads, so making things in the order of the blocks
// would put v first. The test expects the table first, whatever that order.
TEST_F(ImportOptions, AViewsFileMakesTheViewAfterTheTables)
{
    write("out/schema.sql", "-- view v\nCREATE VIEW v AS SELECT x * 2 AS y FROM t;\n"
                            "-- table t\nCREATE TABLE t(x);\n");
    write("out/t.csv", "1\r\n2\r\n");
    write("out/v.csv", "this file is the view's rows, which are not loaded");
    Outcome made = import({path("out"), path("new.db")});
    EXPECT_EQ(made.status, 0) << made.err;
    // The 6 bytes are those of t.csv alone. The view's file adds nothing to the tables, rows or
    // bytes, and the view is counted separately at the end of the line.
    EXPECT_TRUE(startsWith(made.out, "ascii-import: 1 tables, 2 rows, 6 bytes in ")) << made.out;
    EXPECT_NE(made.out.find("; 1 view\n"), std::string::npos) << made.out;
    EXPECT_EQ(query(path("new.db"), "SELECT y FROM v"), ints({2, 4}));
    // Without an ORDER BY the rows come in the order the entries were stored, so t before v means
    // the table was made first.
    EXPECT_EQ(query(path("new.db"), "SELECT type, name FROM sqlite_schema"),
              "t:" + hex("table") + " | t:" + hex("t") + "\nt:" + hex("view") + " | t:" + hex("v") + "\n");

    // A view is chosen by its file's name, just as a table is. The table t stays from the first
    // run, so the view made again by --replace still reads 2 and 4.
    Outcome again = import({"--table=v", path("out"), path("new.db")});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "ascii-import: v.csv: the view v is not made: the database has a view named v already "
                         "(--replace makes it again)\n");
    Outcome replaced = import({"--replace", "--table=v", path("out"), path("new.db")});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(query(path("new.db"), "SELECT y FROM v"), ints({2, 4}));
}

// By file name child comes before parent, so its 7 refers to a row, and even a table, that may not
// be there yet. With SQLite's foreign keys enforced such an insert would fail; status 0 requires
// that they are not.
TEST_F(ImportOptions, ForeignKeysAreNotCheckedWhileTablesComeIn)
{
    write("out/schema.sql", "-- table child\nCREATE TABLE child(p REFERENCES parent(id));\n"
                            "-- table parent\nCREATE TABLE parent(id INTEGER PRIMARY KEY);\n");
    write("out/child.csv", "7\r\n");
    write("out/parent.csv", "7\r\n");
    Outcome result = import({path("out"), path("new.db")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(query(path("new.db"), "SELECT p FROM child"), ints({7}));
}

TEST_F(ImportOptions, ALockedDatabaseIsWaitedForThenLeftAlone)
{
    std::string db = model("CREATE TABLE keep(x); INSERT INTO keep VALUES(1);");
    write("out/a.csv", "1\r\n");
    sqlite3 *holder = 0;
    ASSERT_EQ(sqlite3_open(db.c_str(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without any change being made. Other
    // connections may still read the database but cannot start to write, so the importer has to
    // wait.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", 0, 0, 0), SQLITE_OK);
    Outcome locked = import({"--busy-timeout=200", path("out"), db});
    EXPECT_EQ(locked.status, 2);
    // The 200 in the message is the limit given on the command line. Running out of time refuses
    // the whole run, hence status 2.
    EXPECT_EQ(locked.err, "ascii-import: the database " + db +
                              " stayed locked by another connection for 200 ms (--busy-timeout=MS waits longer)\n");
    sqlite3_exec(holder, "ROLLBACK", 0, 0, 0);
    sqlite3_close(holder);
    EXPECT_EQ(dataTables(db), std::vector<std::string>{"keep"});
    // The same command succeeds once the lock is gone, so the lock alone was the cause of the
    // refusal above.
    Outcome free = import({"--busy-timeout=200", path("out"), db});
    EXPECT_EQ(free.status, 0) << free.err;
}

TEST_F(ImportOptions, NamesInMessagesHaveTheirOutsideBytesEscaped)
{
    // Neither byte is valid UTF-8 here: 0xFF never occurs in it, and 0xC3 needs a continuation
    // byte where a dot follows. The unclosed quote forces a message that has to print the name,
    // and each of the two bytes appears there as \x and two hex digits.
    write("out/bad\xff\xc3.csv", "\"never closed\r\n");
    Outcome result = import({path("out"), path("new.db")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "ascii-import: bad\\xFF\\xC3.csv: line 1, offset 0, row 1, field 1: a quoted value is "
                          "not closed before the end of the input; nothing of it was loaded\n");
    EXPECT_FALSE(exists("new.db")); // made by the run, and nothing came into it
}

// A file's name is outside input: names ascii-export would not write, and
// the names SQLite keeps for its own tables (--append would write its
// counters and its planner's statistics), fail their file, in a database
// and in --csv alike; the other files load.
TEST_F(ImportOptions, FilesNamedAsNoTableMayBeAreRefused)
{
    struct Case {
        std::string file;
        std::string said; // as the message shows the file, and why
    };
    // Two escapes meet in these messages: \x1B is how a message shows a byte of the name, %1B is
    // how an exported file's name would spell it. The name a..b needs no escape to be shown, but
    // its dots are written %2E%2E in a file name.
    const Case cases[] = {
        {"sqlite_sequence.csv", "sqlite_sequence.csv: SQLite keeps the names that begin with sqlite_ for its own tables"},
        {"SQLite_Stat1.csv", "SQLite_Stat1.csv: SQLite keeps the names that begin with sqlite_ for its own tables"},
        {"x\x1b[31mred.csv",
         "x\\x1B[31mred.csv: no table's file is named so (a table of this name is exported as x%1B[31mred.csv)"},
        {"two\nlines.csv", "two\\x0Alines.csv: no table's file is named so (a table of this name is exported as "
                           "two%0Alines.csv)"},
        {"a..b.csv", "a..b.csv: no table's file is named so (a table of this name is exported as a%2E%2Eb.csv)"},
    };
    // AUTOINCREMENT makes SQLite keep sqlite_sequence, and ANALYZE makes sqlite_stat1. Both tables
    // therefore exist when --append runs, and rows could really be added to them if their files
    // were let through.
    std::string db = model("CREATE TABLE counted (id INTEGER PRIMARY KEY AUTOINCREMENT, v);"
                           "INSERT INTO counted (v) VALUES (1);"
                           "CREATE TABLE kept (v); INSERT INTO kept VALUES (1); ANALYZE;");
    const std::string sequence = "SELECT * FROM sqlite_sequence", stat = "SELECT * FROM sqlite_stat1";
    std::string sequenceBefore = query(db, sequence), statBefore = query(db, stat);
    // Pins the counter at 1 before the runs, so that the later comparison is between real contents
    // and not between two empty results.
    ASSERT_EQ(sequenceBefore, "t:" + hex("counted") + " | i:1\n");
    for (const Case &c : cases)
        write("out/" + c.file, "\"counted\",99\r\n");
    write("out/kept.csv", "2\r\n");

    Outcome loaded = import({"--append", path("out"), db});
    Outcome converted = import({"--csv=" + path("csv"), path("out")});
    // Both runs must give the same reasons. Only the one that loads into a database adds that
    // nothing was loaded.
    for (const Outcome *run : {&loaded, &converted}) {
        EXPECT_EQ(run->status, 1);
        for (const Case &c : cases)
            EXPECT_NE(run->err.find("ascii-import: " + c.said + (run == &loaded ? "; nothing of it was loaded\n" : "\n")),
                      std::string::npos)
                << c.said << "\n" << run->err;
    }
    EXPECT_EQ(query(db, sequence), sequenceBefore);
    EXPECT_EQ(query(db, stat), statBefore);
    EXPECT_EQ(query(db, "SELECT v FROM kept"), ints({1, 2}));
    EXPECT_EQ(filesIn("csv"), (std::vector<std::string>{"kept.csv", "load.sql", "schema.sql"}));

    // Chosen by --table, it is refused all the same.
    Outcome chosen = import({"--append", "--table=sqlite_sequence", path("out"), db});
    EXPECT_EQ(chosen.status, 1);
    EXPECT_EQ(chosen.err, "ascii-import: " + std::string(cases[0].said) + "; nothing of it was loaded\n");
    EXPECT_EQ(query(db, sequence), sequenceBefore);
}

// A folder of standard CSV that --csv wrote has a line of column names
// first in every file: loaded as table files, that line would be a row.
// It is known by the first line of its schema.sql or load.sql (the line the
// files had before the mark counts too) and refused, naming the tools that
// read it; loading it and converting it again are refused alike.
TEST_F(ImportOptions, AFolderOfStandardCsvIsRefusedNamingTheToolsThatReadIt)
{
    write("out/t.csv", "1,\"one\"\r\n");
    write("out/schema.sql", "-- table t\nCREATE TABLE t(left_id INTEGER, name TEXT);\n");
    // The folder pg is made by the importer itself, so the mark tested is the one it really
    // writes; its load.sql is then reused for the folder loadonly.
    ASSERT_EQ(import({"--csv=" + path("pg"), path("out")}).status, 0);
    std::string written;
    ASSERT_TRUE(readWholeFile(path("pg/load.sql"), &written));
    ASSERT_TRUE(startsWith(written, "-- ascii-import --csv wrote this folder")) << written;
    ASSERT_EQ(mkdir(path("old").c_str(), 0777), 0);
    write("old/t.csv", "left_id,name\r\n1,one\r\n");
    write("old/schema.sql", "-- PostgreSQL tables for the CSV files ascii-import wrote into this folder.\n"
                            "-- table t\nCREATE TABLE \"t\" (\"left_id\" BIGINT, \"name\" TEXT);\n");
    ASSERT_EQ(mkdir(path("loadonly").c_str(), 0777), 0);
    write("loadonly/t.csv", "left_id,name\r\n1,one\r\n");
    write("loadonly/load.sql", written);
    // The three folders cover where the mark may be: pg has it in schema.sql as well as load.sql,
    // old has the earlier line in schema.sql, and loadonly has no schema.sql at all.
    for (const char *folder : {"pg", "old", "loadonly"}) {
        for (bool again : {false, true}) {
            SCOPED_TRACE(std::string(folder) + (again ? " --csv" : ""));
            Outcome result = again ? import({"--csv=" + path("again"), path(folder)})
                                   : import({path(folder), path("new.db")});
            EXPECT_EQ(result.status, 2);
            EXPECT_NE(result.err.find(path(folder) + " holds standard CSV that ascii-import --csv wrote"),
                      std::string::npos)
                << result.err;
            // Where both files are there, as in pg, the message names schema.sql; load.sql is
            // named only for the folder that has nothing else.
            EXPECT_NE(result.err.find(strcmp(folder, "loadonly") == 0 ? "its load.sql says so" : "its schema.sql says so"),
                      std::string::npos)
                << result.err;
            EXPECT_NE(result.err.find("psql -X"), std::string::npos) << result.err;
            EXPECT_NE(result.err.find("sqlite3's .import --csv"), std::string::npos) << result.err;
            EXPECT_FALSE(exists("new.db"));
            EXPECT_FALSE(exists("again"));
        }
    }
}

// Where nothing says what a file holds, a first row of names over rows of
// numbers is what a standard CSV file looks like: it is loaded as it reads,
// with a warning. A schema block or a header says what the first row is,
// and rows of names alone may be data: no warning then.
TEST_F(ImportOptions, AFirstRowOfNamesOverTypedRowsIsWarnedOfWhenNothingSaysWhatItIs)
{
    struct Case {
        const char *file, *schema;
        bool warned;
    } cases[] = {
        {"id,name,quote\r\n1,Ada,\"say \"\"hi\"\"\"\r\n", "", true},
        {"\"left_id\",\"right_id\"\r\n1,2\r\n", "", true},
        {"id,name\r\n1,\"Ada\"\r\n", "-- table t\nCREATE TABLE t(id, name);\n", false},
        {"/*\r\nCREATE TABLE t\r\n  (id INTEGER,\r\n   name TEXT)\r\n*/\r\nid,name\r\n1,\"Ada\"\r\n", "", false},
        {"red,green\r\nblue,white\r\n", "", false},     // names over names
        {"1,Ada\r\n2,Bob\r\n", "", false},               // numbers first
        {"id,first name\r\n1,\"Ada\"\r\n", "", false}, // a space: no name
        {"id,name\r\n", "", false},                        // one row
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // The declarators are initialised from left to right, so the folder takes i before the
        // database name raises it: the first case uses f0 and db0.db, the second f1 and db1.db. No
        // case sees a table left by another.
        std::string folder = "f" + std::to_string(i), db = path("db" + std::to_string(i++) + ".db");
        ASSERT_EQ(mkdir(path(folder).c_str(), 0777), 0);
        write(folder + "/t.csv", c.file);
        if (*c.schema)
            write(folder + "/schema.sql", c.schema);
        Outcome result = import({path(folder), db});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err.find("looks like a standard CSV file's line of column names") != std::string::npos,
                  c.warned)
            << result.err;
        if (c.warned) {
            EXPECT_TRUE(startsWith(result.err, "ascii-import: t.csv: its first row (")) << result.err;
            // The table t is there from the run just before, so --replace is needed for this one
            // to succeed; with -q the warning is left out and nothing else may be printed.
            EXPECT_EQ(import({"-q", "--replace", path(folder), db}).err, "");
        }
    }
}

// A stopped import run again: the tables and views it finished are there
// already. Without an option each fails, and the run says how to finish;
// with --skip-existing those that hold what their files hold are passed
// over and the rest load (exit 0). A table that holds other rows fails.
TEST_F(ImportOptions, SkipExistingPassesOverWhatHoldsItsFileAndLoadsTheRest)
{
    write("out/schema.sql", "-- table a\nCREATE TABLE a(n INTEGER, t TEXT, c TEXT COLLATE NOCASE);\n"
                            "-- table k\nCREATE TABLE k(id TEXT PRIMARY KEY, v REAL) WITHOUT ROWID;\n"
                            "-- table b\nCREATE TABLE b(x);\n"
                            "-- view v\nCREATE VIEW v AS SELECT n FROM a;\n");
    // 5 into a TEXT column is kept as '5', as the comparison finds it.
    write("out/a.csv", "1,5,\"a\"\r\n1,5,\"a\"\r\n,\"\",X'00'\r\n");
    // The table k has no rowid, so its rows cannot be matched with the file's by position of
    // insertion; its key identifies them. The 1 goes into a REAL column and is kept as 1.0, which
    // must still count as what the file holds.
    write("out/k.csv", "\"p\",1\r\n\"q\",2.5\r\n");
    write("out/b.csv", "7\r\n");
    write("out/v.csv", "1\r\n");
    std::string db = path("new.db");
    ASSERT_EQ(import({path("out"), db}).status, 0);
    // Each change uses a connection of its own, closed before the importer runs, so no lock is
    // left in its way. A failed ASSERT in here leaves only the lambda, not the test.
    auto change = [&](const char *sql) {
        sqlite3 *handle = 0;
        ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(handle, sql, 0, 0, 0), SQLITE_OK) << sqlite3_errmsg(handle);
        sqlite3_close(handle);
    };
    // Without b the database looks as a stopped run would leave it: a, k and v are finished and
    // one table is missing.
    change("DROP TABLE b");

    Outcome again = import({path("out"), db});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("ascii-import: 3 tables and views the database has already: where a stopped import is "
                             "run again, --skip-existing passes over those that hold what their files hold"),
              std::string::npos)
        << again.err;
    // The run fails for the three that exist but still loads b, which is why b has to be dropped
    // once more before --skip-existing is tried.
    EXPECT_EQ(query(db, "SELECT x FROM b"), ints({7}));
    change("DROP TABLE b");

    Outcome finished = import({"--skip-existing", path("out"), db});
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_EQ(finished.err, "");
    // Only b counts as loaded, with its one row; a, k and the view v are the 3 passed over.
    EXPECT_TRUE(startsWith(finished.out, "ascii-import: 1 tables, 1 rows, ")) << finished.out;
    EXPECT_NE(finished.out.find("; 3 held what their files hold already (--skip-existing)"), std::string::npos)
        << finished.out;
    EXPECT_EQ(query(db, "SELECT x FROM b"), ints({7}));

    // Each change makes one difference and its undo takes it back, so the cases stay independent.
    // 'A' for 'a' has to be found although the column is NOCASE, so the collation may not decide
    // equality. After row 3 is deleted, the undo's INSERT gets rowid 3 again, the highest plus
    // one, and the next case can then count on its extra row having rowid 4.
    struct Case {
        const char *change, *undo, *said;
    } cases[] = {
        {"UPDATE a SET n = 2 WHERE rowid = 2", "UPDATE a SET n = 1 WHERE rowid = 2",
         "a.csv: the database has a table a already, which does not hold what the file holds (its row 2 "},
        {"UPDATE a SET c = 'A' WHERE rowid = 1", "UPDATE a SET c = 'a' WHERE rowid = 1", "(its row 1 "},
        {"UPDATE a SET t = 5 WHERE rowid = 3", "UPDATE a SET t = '' WHERE rowid = 3", "(its row 3 "},
        {"DELETE FROM a WHERE rowid = 3", "INSERT INTO a VALUES (NULL, '', X'00')",
         "(the table ends before the file's row 3 "},
        {"INSERT INTO a VALUES (1, '5', 'a')", "DELETE FROM a WHERE rowid = 4",
         "(the table has more rows than the file's 3;"},
        {"INSERT INTO k VALUES ('r', 3)", "DELETE FROM k WHERE id = 'r'", "(the table has 3 rows, the file 2;"},
        {"UPDATE k SET v = 2.25 WHERE id = 'q'", "UPDATE k SET v = 2.5 WHERE id = 'q'", "k.csv: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        change(c.change);
        Outcome differs = import({"--skip-existing", path("out"), db});
        EXPECT_EQ(differs.status, 1);
        EXPECT_NE(differs.err.find(c.said), std::string::npos) << differs.err;
        EXPECT_NE(differs.err.find("--replace loads it again); the table "), std::string::npos) << differs.err;
        change(c.undo);
        // Once the change is undone the same run passes again, so the failure came from that
        // change and the refused run altered nothing.
        EXPECT_EQ(import({"--skip-existing", "-q", path("out"), db}).status, 0);
    }
}

} // namespace
