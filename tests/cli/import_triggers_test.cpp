// What travels besides the rows: triggers, made after every table is in so
// that none fires on the load, and AUTOINCREMENT's counters.
#include "tests/cli/import_fixture.h"

#include <sys/stat.h>

namespace {

class ImportTriggers : public AsciiImport {
protected:
    // The ASSERT in here returns from this helper alone, so a test goes on after a failed mkdir,
    // though it is marked as failed. mkdir also fails on a folder that exists, so call it once and
    // only where the test writes the export by hand; elsewhere run() is given the folder's path.
    void makeOut() { ASSERT_EQ(mkdir(path("out").c_str(), 0777), 0); }
};

// The three inserts fire item_logged, which leaves three lines in log. Deleting id 3 leaves rows 1
// and 2 while AUTOINCREMENT's counter stays at 3, so a copy that lost the counter shows up at its
// next insert. names_added sits on a view and inserts into item, which chains the two triggers.
const char logModel[] = "CREATE TABLE item (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT);"
                        "CREATE TABLE log (what TEXT);"
                        "CREATE TRIGGER item_logged AFTER INSERT ON item BEGIN "
                        "INSERT INTO log VALUES ('added ' || new.name); END;"
                        "CREATE VIEW names AS SELECT name FROM item;"
                        "CREATE TRIGGER names_added INSTEAD OF INSERT ON names BEGIN "
                        "INSERT INTO item (name) VALUES (new.name); END;"
                        "INSERT INTO item (name) VALUES ('a'), ('b'), ('c');"
                        "DELETE FROM item WHERE id = 3;";

// Sorted by name, so that two databases compare equal whatever order their triggers were made in.
const char triggers[] = "SELECT name, sql FROM sqlite_schema WHERE type = 'trigger' ORDER BY name";

TEST_F(ImportTriggers, TriggersComeBackWithoutFiringOnTheLoad)
{
    std::string db = model(logModel);
    // names_added belongs to the view names, so both triggers can travel only when the view is
    // exported as well.
    Outcome exported = run({db, path("out"), "--views"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_NE(exported.out.find("; 2 triggers"), std::string::npos) << exported.out;
    Outcome r = import({path("out"), path("copy.db")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("; 1 view; 2 triggers\n"), std::string::npos) << r.out;
    // Compares the SQL text too, so a trigger that came back reworded would fail here.
    EXPECT_EQ(query(path("copy.db"), triggers), query(db, triggers));
    // The log holds the model's three lines, not three more from the load.
    EXPECT_EQ(dump(path("copy.db")), dump(db));
    // They work in the copy: the view's trigger fires the table's.
    sqlite3 *copy = 0;
    ASSERT_EQ(sqlite3_open(path("copy.db").c_str(), &copy), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(copy, "INSERT INTO names VALUES ('d')", 0, 0, 0), SQLITE_OK) << sqlite3_errmsg(copy);
    sqlite3_close(copy);
    // The new row gets id 4 because the counter 3 came along; counted from the highest id left, 2,
    // it would be 3. Text shows as hex: 64 is 'd'.
    EXPECT_EQ(query(path("copy.db"), "SELECT id, name FROM item WHERE name = 'd'"), "i:4 | t:64\n");
    // Three lines from the model plus the one that item_logged adds for 'd'.
    EXPECT_EQ(scalar(path("copy.db"), "SELECT count(*) FROM log"), "4");
}

TEST_F(ImportTriggers, NoTriggersLeavesThemOutOnEitherSide)
{
    std::string db = model(logModel);
    ASSERT_EQ(run({db, path("out"), "--no-triggers", "-q"}).status, 0);
    std::string text;
    ASSERT_TRUE(readWholeFile(path("out/schema.sql"), &text));
    EXPECT_EQ(text.find("CREATE TRIGGER"), std::string::npos) << text;

    // A second export, this time with its triggers: importing the first folder would prove nothing
    // about the import's own --no-triggers.
    ASSERT_EQ(run({db, path("all"), "-q"}).status, 0);
    Outcome r = import({path("all"), path("copy.db"), "--no-triggers"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The summary must not mention triggers at all, not even as a count of zero.
    EXPECT_EQ(r.out.find("trigger"), std::string::npos) << r.out;
    EXPECT_EQ(query(path("copy.db"), triggers), "");
    EXPECT_EQ(dump(path("copy.db")), dump(db));
}

// A trigger's body is outside input too: one that does what a body may not
// refuses the file; one SQLite will not make fails its table.
TEST_F(ImportTriggers, HostileBodiesAreNotMade)
{
    struct Case {
        const char *trigger;
        int status;
        // Text expected in stderr. With a line end as its last character it must be the very end
        // of the output, which also shows that nothing is reported after it; otherwise it may
        // stand anywhere.
        const char *said;
    };
    // Four cases expect status 2, the file refused, and five expect status 1, the table failed.
    // The trigger on keep is valid SQL and its table exists in the database, but it stands in a's
    // block, and that is enough to fail it.
    const Case cases[] = {
        {"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT load_extension('evil'); END;", 2,
         "is refused: the function load_extension is not allowed (a trigger's body may only read and write the "
         "model's own tables); nothing is loaded\n"},
        {"CREATE TRIGGER t AFTER INSERT ON a BEGIN INSERT INTO sqlite_sequence VALUES ('a', 99); END;", 2,
         "is refused: its body writes SQLite's own table sqlite_sequence"},
        {"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT fts3_tokenizer('x'); END;", 2,
         "the function fts3_tokenizer is not allowed"},
        {"CREATE TEMP TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;", 2, "CREATE TEMP is not allowed"},
        {"CREATE TRIGGER t AFTER INSERT ON keep BEGIN SELECT 1; END;", 1, "cannot be run"},
        {"CREATE TRIGGER t AFTER INSERT ON a BEGIN ATTACH 'x.db' AS x; END;", 1, "syntax error"},
        {"CREATE TRIGGER t AFTER INSERT ON a BEGIN INSERT INTO temp.keep VALUES (1); END;", 1,
         "qualified table names are not allowed"},
        {"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT * FROM other.keep; END;", 1,
         "cannot reference objects in database other"},
        {"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT * FROM pragma_table_info('a'); END;", 1,
         "unsafe use of virtual table"},
    };
    // One database serves all cases, so a trigger or a change to keep that slips through one of
    // them is still seen in the next.
    std::string db = model("CREATE TABLE keep(x); INSERT INTO keep VALUES(1);");
    makeOut();
    write("out/a.csv", "1\r\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trigger);
        write("out/schema.sql", std::string("-- table a\nCREATE TABLE a(id INTEGER PRIMARY KEY AUTOINCREMENT);\n") +
                                    c.trigger + "\n");
        Outcome result = import({path("out"), db, "--replace"});
        EXPECT_EQ(result.status, c.status) << result.err;
        std::string said = c.said;
        // The size test has to come first: with a shorter stderr the subtraction would wrap round
        // to a huge position and compare() would throw.
        if (said.back() == '\n')
            EXPECT_TRUE(result.err.size() >= said.size() &&
                        result.err.compare(result.err.size() - said.size(), said.size(), said) == 0)
                << result.err;
        else
            EXPECT_NE(result.err.find(said), std::string::npos) << result.err;
        EXPECT_EQ(query(db, triggers), "");
        EXPECT_EQ(query(db, "SELECT x FROM keep"), "i:1\n");
    }
}

// A trigger that names what the database does not hold (a view left out
// of the export) is not made; the rows are, and the run says which.
TEST_F(ImportTriggers, TriggerOnWhatIsMissingIsNamed)
{
    // gone is empty when the insert fires the trigger, so the model itself is sound; the trigger
    // loses its footing once --table=a leaves gone behind.
    std::string db = model("CREATE TABLE a (x); CREATE TABLE gone (y);"
                           "CREATE TRIGGER t AFTER INSERT ON a BEGIN DELETE FROM gone; END;"
                           "INSERT INTO a VALUES (1);");
    ASSERT_EQ(run({db, path("out"), "--table=a", "-q"}).status, 0);
    // SQLite accepts a CREATE TRIGGER whose body names a missing table and complains only when a
    // statement would fire it. Made unchecked, this one would leave a copy in which inserts into a
    // fail.
    Outcome r = import({path("out"), path("copy.db")});
    EXPECT_EQ(r.status, 1);
    // CREATE TABLE a is statement 1 and the trigger statement 2, while the line number counts the
    // comment lines as well. A line added to the head of schema.sql therefore changes the 8.
    EXPECT_NE(r.err.find("a.csv: its rows are loaded, but the trigger of " + path("out/schema.sql") +
                         ", statement 2 (line 8) is not made: no such table: main.gone"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(query(path("copy.db"), "SELECT x FROM a"), "i:1\n");
    EXPECT_EQ(query(path("copy.db"), triggers), "");
}

// A table whose top id was deleted keeps its counter, so that the copy
// does not give that id again; with --append the larger counter stands.
TEST_F(ImportTriggers, AutoincrementCountersTravel)
{
    // item's counter, 3, is above its highest remaining id, 2; other's reaches 7 through an
    // explicit id.
    std::string db = model("CREATE TABLE item (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT);"
                           "CREATE TABLE other (id INTEGER PRIMARY KEY AUTOINCREMENT);"
                           "INSERT INTO item (name) VALUES ('a'), ('b'), ('c'); DELETE FROM item WHERE id = 3;"
                           "INSERT INTO other VALUES (7);");
    ASSERT_EQ(run({db, path("out"), "-q"}).status, 0);
    std::string text;
    ASSERT_TRUE(readWholeFile(path("out/schema.sql"), &text));
    EXPECT_NE(text.find("-- table item\n-- file: "), std::string::npos) << text;
    EXPECT_NE(text.find(" bytes, hash "), std::string::npos) << text;
    // The counter line stands directly above the CREATE TABLE and holds 3, the counter, not 2, the
    // highest id.
    EXPECT_NE(text.find("\n-- sequence 3\nCREATE TABLE item"), std::string::npos) << text;

    ASSERT_EQ(import({path("out"), path("copy.db"), "-q"}).status, 0);
    // The inner ORDER BY settles the order in which group_concat joins the pairs, so one string
    // can be compared.
    const char counters[] = "SELECT group_concat(name || '=' || seq, ' ') FROM (SELECT * FROM sqlite_sequence ORDER BY name)";
    EXPECT_EQ(scalar(path("copy.db"), counters), "item=3 other=7");

    // Appended: the copy's larger counter stays; a smaller one is raised.
    sqlite3 *copy = 0;
    ASSERT_EQ(sqlite3_open(path("copy.db").c_str(), &copy), SQLITE_OK);
    // Puts one counter above the exported value and one below it. The rows go so that the appended
    // ids do not clash with them; a DELETE leaves sqlite_sequence as it is.
    sqlite3_exec(copy, "UPDATE sqlite_sequence SET seq = 50 WHERE name = 'item';"
                       "UPDATE sqlite_sequence SET seq = 1 WHERE name = 'other'; DELETE FROM item; DELETE FROM other",
                 0, 0, 0);
    sqlite3_close(copy);
    Outcome r = import({path("out"), path("copy.db"), "--append", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(scalar(path("copy.db"), counters), "item=50 other=7");

    // Only the tables this run loaded get theirs.
    ASSERT_EQ(sqlite3_open(path("copy.db").c_str(), &copy), SQLITE_OK);
    // other keeps its row 7 here, as the next import does not load that table.
    sqlite3_exec(copy, "UPDATE sqlite_sequence SET seq = 1; DELETE FROM item", 0, 0, 0);
    sqlite3_close(copy);
    ASSERT_EQ(import({path("out"), path("copy.db"), "--append", "--table=item", "-q"}).status, 0);
    // Loading rows 1 and 2 would by itself raise item's counter from 1 to 2; the 3 shows that the
    // sequence line was applied. other stays at 1.
    EXPECT_EQ(scalar(path("copy.db"), counters), "item=3 other=1");
}

TEST_F(ImportTriggers, UnreadableCounterLineFailsItsTable)
{
    makeOut();
    write("out/a.csv", "1\r\n");
    // To SQLite the sequence line is a mere comment, so the import has to object to it itself;
    // passed over, the table would load with its counter lost and no word said.
    write("out/schema.sql", "-- table a\n-- sequence x7\nCREATE TABLE a(id INTEGER PRIMARY KEY AUTOINCREMENT);\n");
    Outcome r = import({path("out"), path("copy.db")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is not of the form \"-- sequence N\""), std::string::npos) << r.err;
}

} // namespace
