// Files ascii-import should not trust: cut short anywhere, random bytes,
// headers that are no SQL, schema files with statements that would do more
// than make the tables. Each gives a defined error or a correct load, and
// a table that fails leaves nothing of itself behind.
#include "tests/cli/import_fixture.h"

#include <stdint.h>
#include <sys/stat.h>

namespace {

// Gives ascii-import damaged, random or costly input and checks the exit status, the message and
// what is left in the database. A test writes table files, and often a schema.sql, into the folder
// out, imports it into a database beside that folder, and reads the result back with rowsOf, query
// or dump. Status 1 means that tables failed while others may have loaded; status 2 means that the
// schema file was refused as a whole. Where a loop loads into one database name again and again,
// it deletes the file after each success, so that its absence after a failure proves something.
class ImportHostile : public AsciiImport {
protected:
    void SetUp() override
    {
        AsciiImport::SetUp();
        ASSERT_EQ(mkdir(path("out").c_str(), 0777), 0);
    }

    // The rows of a table, one string each.
    std::vector<std::string> rowsOf(const std::string &db, const std::string &table)
    {
        // One string a row, where query gives a single text, so that a test can count rows and
        // compare them by position. A table that cannot be read gives no rows, which the callers
        // see as a wrong count.
        std::vector<std::string> rows;
        eachRow(db, "SELECT * FROM " + quotedName(table), [&](sqlite3_stmt *row) {
            std::string text;
            for (int c = 0; c < sqlite3_column_count(row); c++)
                text += (c ? " | " : "") + valueText(row, c);
            rows.push_back(text);
        });
        return rows;
    }
};

// A real file, as ascii-export wrote it (a catalogue table with its header,
// every kind of value, texts with escapes, line ends and pairs), cut at
// every byte: each cut is either loaded as the rows it holds, or fails
// naming the file and the place and leaves no table and no database.
TEST_F(ImportHostile, AFileCutShortAnywhereLoadsWhatItHoldsOrFailsWhole)
{
    // this-> is needed because the local variable hides the method of the same name. The rows put
    // quotes, escapes, line breaks, BLOBs and a pair whose second byte is 5C, the backslash, into
    // the file, so that cuts fall inside each of them.
    std::string model = this->model(
        "CREATE TABLE COLOR (COLOR_ID INTEGER NOT NULL, COLOR_TYPE CHAR(6) NOT NULL, DIAG_ID INTEGER NOT NULL, "
        "  COLOR_VAL INTEGER NOT NULL);\n"
        "INSERT INTO COLOR VALUES(1, 'a\"b\\c' || char(9) || 'd' || char(13) || 'e' || char(10) || 'f', -2, X'00FF');\n"
        "INSERT INTO COLOR VALUES(2, CAST(X'835C8E9A' AS TEXT), 30000000000, 2.5);\n"
        "INSERT INTO COLOR VALUES(3, '', 0, 'text ' || char(13) || char(10) || 'more');\n"
        "INSERT INTO COLOR VALUES(-4, 'x,y', 5, X'');\n"
        "INSERT INTO COLOR VALUES(5, 'last', 6, -0.0);\n");
    Outcome exported = run({model, path("whole")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::string file;
    ASSERT_TRUE(readWholeFile(path("whole/COLOR.csv"), &file));
    // Makes sure that the file begins with its header comment; without it no cut would fall inside
    // a CREATE TABLE text.
    ASSERT_TRUE(startsWith(file, "/*\r\nCREATE TABLE COLOR")) << file;
    std::vector<std::string> want = rowsOf(model, "COLOR");
    ASSERT_EQ(want.size(), 5u);

    int loaded = 0, failed = 0;
    // Runs from 0, the empty file, up to and including the full size, where nothing is cut and all
    // five rows must come back.
    for (size_t cut = 0; cut <= file.size(); cut++) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        write("out/COLOR.csv", file.substr(0, cut));
        Outcome result = import({path("out"), path("cut.db")});
        if (result.status == 1) {
            failed++;
            EXPECT_TRUE(startsWith(result.err, "ascii-import: COLOR.csv: ")) << result.err;
            EXPECT_FALSE(exists("cut.db"));
            // A failed load has left no database, so there is nothing to read back or to delete.
            continue;
        }
        ASSERT_EQ(result.status, 0) << result.err;
        loaded++;
        // Every row but the last is whole; the last may be cut in a value.
        std::vector<std::string> got = rowsOf(path("cut.db"), "COLOR");
        // Fatal, because the loop below uses the positions of got in want and would read past its
        // end if there were more rows than the original has.
        ASSERT_LE(got.size(), want.size());
        // Written as i + 1 < size because size - 1 would wrap round to a huge number when no row
        // was loaded. The last row is left out since a cut value can still be a valid one: 2.5 cut
        // after the 2 is an integer.
        for (size_t i = 0; i + 1 < got.size(); i++)
            EXPECT_EQ(got[i], want[i]) << "row " << i + 1;
        if (cut == file.size()) {
            EXPECT_EQ(got, want);
        }
        ASSERT_EQ(unlink(path("cut.db").c_str()), 0);
    }
    // Loose bounds, which only show that both outcomes really occurred and that the loop did not
    // pass by failing, or loading, at every cut.
    EXPECT_GT(loaded, 5);
    EXPECT_GT(failed, 20);
}

// Random bytes, plain and drawn from the bytes the format gives a meaning.
TEST_F(ImportHostile, RandomBytesLoadOrFailWhole)
{
    const std::string meaningful = std::string("\"\\,\r\n\t'X0123456789.e-Ia\x83\x5c\xe3\x80\x9c/*", 28);
    // The start value is fixed, so each run makes the same bytes and a failing round can be
    // repeated by its number. It must not be zero: shifts and exclusive ors of zero give zero for
    // ever.
    uint64_t state = 0x9E3779B97F4A7C15u;
    // The state is captured by reference and carries on from round to round. One more or one fewer
    // call of next therefore changes all the bytes drawn after it.
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int round = 0; round < 60; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string bytes;
        // Lengths run from 1 to 300, so the file is never empty. Odd rounds then take bytes of any
        // value, even rounds only those of the list above.
        size_t length = 1 + next() % 300;
        for (size_t i = 0; i < length; i++)
            bytes += round % 2 ? (char)(next() & 0xFF) : meaningful[next() % meaningful.size()];
        write("out/r.csv", bytes);
        Outcome result = import({path("out"), path("r.db")});
        // Loading and failing are both right for random bytes; a crash or any other status is not.
        // What is checked further is that each outcome is complete: one table named after the
        // file, or no database at all.
        ASSERT_TRUE(result.status == 0 || result.status == 1) << result.status << result.err;
        if (result.status == 1) {
            EXPECT_TRUE(startsWith(result.err, "ascii-import: r.csv: ")) << result.err;
            EXPECT_FALSE(exists("r.db"));
        } else {
            EXPECT_EQ(dataTables(path("r.db")), std::vector<std::string>{"r"});
            ASSERT_EQ(unlink(path("r.db").c_str()), 0);
        }
    }
}

TEST_F(ImportHostile, HeadersThatAreNoCreateTableFailTheirTable)
{
    struct Case {
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"/*\r\nnot sql at all\r\n*/\r\n1\r\n",
         "line 2, offset 4: the leading comment is not a CREATE TABLE text"},
        {"/*\r\nCREATE TABLE\r\n*/\r\n1\r\n", "line 3, offset 18: the leading comment is not a CREATE TABLE text"},
        {"/*\r\nCREATE TABLE h (a INTEGER\r\n*/\r\n1\r\n",
         "line 3, offset 31: the leading comment is not a CREATE TABLE text"},
        {"/* never closed\r\n1\r\n", "line 1, offset 0: the leading comment is not a CREATE TABLE text"},
        // SQL that a type would smuggle into the table's statement.
        {"/*\r\nCREATE TABLE h (a INTEGER); DROP TABLE keep; --)\r\n*/\r\n1\r\n",
         "line 2, offset 32: the leading comment is not a CREATE TABLE text"},
        {"/*\r\nCREATE TABLE h (a INTEGER, b TEXT CHECK (drop(keep)))\r\n*/\r\n1,2\r\n",
         "the header gives the column b the type \"TEXT CHECK (drop(keep))\", which is no type name"},
        {"/*\r\nCREATE TABLE h (a INTEGER REFERENCES keep ON DELETE CASCADE)\r\n*/\r\n1\r\n",
         "the header gives the column a the type \"INTEGER REFERENCES keep ON DELETE CASCADE\", which is no type name"},
        {"/*\r\nCREATE TABLE h (a (5))\r\n*/\r\n1\r\n", "the header gives the column a the type \"(5)\", which is no "
                                                       "type name"},
        {"/*\r\nCREATE TABLE h (\"a\"\"\" INTEGER AS (1))\r\n*/\r\n1\r\n",
         "the header gives the column a\" the type \"INTEGER AS (1)\", which is no type name"},
    };
    std::string db = model("CREATE TABLE keep(x); INSERT INTO keep VALUES(1);");
    // The database exists already here, so an absent file cannot be the proof. Rows and schema
    // statements are taken together before the first case and must be the same after each one.
    std::string before = dump(db) + schema(db);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        write("out/h.csv", c.bytes);
        Outcome result = import({path("out"), db});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "ascii-import: h.csv: " + c.message + "; nothing of it was loaded\n");
        EXPECT_EQ(dump(db) + schema(db), before);
    }
}

// Statements of a schema file that do more than make the tables: the whole
// file is refused before the database is opened.
TEST_F(ImportHostile, HostileSchemaStatementsRefuseTheWholeFile)
{
    struct Case {
        const char *statement;
        std::string refusal;
    };
    // Most statements are refused by their first words. CREATE TEMP TABLE a is refused although a
    // is the block's own table, and main.a2 is named without its prefix in the message. An index
    // on the right table is still refused for the function that it calls.
    const Case cases[] = {
        {"ATTACH 'other.db' AS other;", "ATTACH is not allowed"},
        {"DROP TABLE keep;", "DROP is not allowed"},
        {"PRAGMA writable_schema = ON;", "PRAGMA is not allowed"},
        {"INSERT INTO keep VALUES(2);", "INSERT is not allowed"},
        {"DELETE FROM keep;", "DELETE is not allowed"},
        {"VACUUM;", "VACUUM is not allowed"},
        {"SELECT load_extension('evil');", "SELECT is not allowed"},
        {"BEGIN;", "BEGIN is not allowed"},
        {"CREATE TEMP TABLE a(x);", "CREATE TEMP is not allowed"},
        {"CREATE TABLE keep2(x);", "CREATE TABLE keep2 stands in the block of the table a"},
        {"CREATE TABLE main.a2 AS SELECT * FROM a;", "CREATE TABLE a2 stands in the block of the table a"},
        {"CREATE INDEX a_x ON a(x) WHERE load_extension('evil') IS NULL;", "the function load_extension is not allowed"},
        {"CREATE VIEW v AS SELECT * FROM a;", "CREATE VIEW v stands in the block of the table a, and a view is made "
                                              "only from a view's block"},
        {"CREATE VIRTUAL TABLE b USING fts5(x);", "CREATE VIRTUAL TABLE b stands in the block of the table a"},
    };
    const std::string allowed = " (only CREATE TABLE, CREATE VIRTUAL TABLE, CREATE INDEX and CREATE TRIGGER of a "
                                "block's table, and CREATE VIEW and CREATE TRIGGER of a view's block, are); nothing "
                                "is loaded\n";
    std::string db = model("CREATE TABLE keep(x); INSERT INTO keep VALUES(1);");
    std::string before = dump(db) + schema(db);
    write("out/a.csv", "1\r\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        write("out/schema.sql", std::string("-- The schema\n-- table a\nCREATE TABLE a(x);\n") + c.statement + "\n");
        // Each statement is tried on a database that exists, which must stay as it was, and on one
        // that does not, which must not be created.
        for (const std::string &into : {db, path("new.db")}) {
            Outcome result = import({path("out"), into});
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.err, "ascii-import: " + path("out/schema.sql") + ", statement 2 (line 4) is refused: " +
                                      c.refusal + allowed);
        }
        EXPECT_EQ(dump(db) + schema(db), before);
        EXPECT_FALSE(exists("new.db"));
    }

    // The table and the view a block names: no other, and not the other kind.
    const Case blocks[] = {
        {"-- table a\nCREATE TABLE a(x);\n-- view v\nCREATE TABLE v(x);\n",
         "CREATE TABLE v stands in the block of the view v"},
        {"-- table a\nCREATE TABLE a(x);\n-- view v\nCREATE VIEW w AS SELECT 1;\n",
         "CREATE VIEW w stands in the block of the view v, and a view is made only from a view's block"},
        {"-- table a\nCREATE TABLE a(x);\n-- table v\nCREATE VIEW v AS SELECT 1;\n",
         "CREATE VIEW v stands in the block of the table v, and a view is made only from a view's block"},
    };
    // Gives the block v a file to load. A table block without one is passed over, as the DROP in
    // the block c shows in ASchemaStatementThatCannotRunFailsItsTableOnly, where no refusal is
    // expected.
    write("out/v.csv", "");
    for (const Case &c : blocks) {
        SCOPED_TRACE(c.statement);
        write("out/schema.sql", c.statement);
        Outcome result = import({path("out"), path("new.db")});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "ascii-import: " + path("out/schema.sql") + ", statement 2 (line 4) is refused: " +
                                  c.refusal + allowed);
        EXPECT_FALSE(exists("new.db"));
    }
}

TEST_F(ImportHostile, SchemaFilesThatAreNotMadeOfBlocksAreRefused)
{
    write("out/a.csv", "1\r\n");
    struct Case {
        std::string text;
        std::string message;
    };
    // A semicolon ends a statement only outside comments and quotes: the third text has two in
    // comments, the fourth has one in a literal that never closes. The length 30 in the last case
    // is 11 bytes for the block line, 18 for the statement and 1 for the NUL; without it the
    // string would stop before the NUL.
    const Case cases[] = {
        {"CREATE TABLE a(x);\n-- table a\n", "statement 1 (line 1) stands before the first \"-- table NAME\" line"},
        {"-- table a\nCREATE TABLE a(x\n", "statement 1 (line 2) has no end"},
        {"-- table a\nCREATE TABLE a(x) /* ; */ -- ;\n", "statement 1 (line 2) has no end"},
        {"-- table a\nCREATE TABLE a('x;\n", "statement 1 (line 2) has no end"},
        {std::string("-- table a\nCREATE TABLE a(x);\0\n", 30), "holds a NUL byte; it is no SQL text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        write("out/schema.sql", c.text);
        Outcome result = import({path("out"), path("new.db")});
        EXPECT_EQ(result.status, 2);
        // The complaint about a NUL is about the whole file and follows the path as a sentence;
        // the others name a statement and come after a colon.
        std::string separator = c.message.compare(0, 5, "holds") == 0 ? " " : ": ";
        EXPECT_EQ(result.err, "ascii-import: " + path("out/schema.sql") + separator + c.message + "\n");
        EXPECT_FALSE(exists("new.db"));
    }
}

// A statement the guard allows but SQLite cannot run fails its table only.
TEST_F(ImportHostile, ASchemaStatementThatCannotRunFailsItsTableOnly)
{
    write("out/a.csv", "1\r\n");
    write("out/b.csv", "2\r\n");
    write("out/schema.sql", "-- table a\nCREATE VIRTUAL TABLE a USING rtree(x);\n"
                            "-- table b\nCREATE TABLE b(x);\nCREATE INDEX b_y ON b(y);\n"
                            "-- table c\nDROP TABLE keep;\n"); // no c.csv: never run
    Outcome result = import({path("out"), path("new.db")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "ascii-import: a.csv: " + path("out/schema.sql") +
                              ", statement 1 (line 2) cannot be run: Too few columns for an rtree table; "
                              "nothing of it was loaded\n"
                              "ascii-import: b.csv: " +
                              path("out/schema.sql") +
                              ", statement 3 (line 5) cannot be run: no such column: y; nothing of it was loaded\n");
    // Both tables with a file failed, so not even an empty database may remain.
    EXPECT_FALSE(exists("new.db"));
}

// schema.sql's expressions run while a table loads: one that asks for a
// long value, for many steps of SQLite's or for much room fails its table
// with the limit it passed, and the other tables load.
TEST_F(ImportHostile, SchemaExpressionsThatCostFarMoreThanTheFileFailTheirTable)
{
    // 322,580 column reads a row, in a check within SQLite's depth and
    // argument limits; 400 rows of 3 bytes.
    std::string reads = "max(a";
    // Each level multiplies the reads: 127 arguments here, 127 times 127 = 16,129 in wide, and 20
    // times that = 322,580 in widest. Nesting keeps each call within SQLite's limit on arguments.
    for (int i = 1; i < 127; i++)
        reads += ",a";
    reads += ")";
    std::string wide = "max(" + reads;
    for (int i = 1; i < 127; i++)
        wide += "," + reads;
    wide += ")";
    std::string widest = "max(" + wide;
    for (int i = 1; i < 20; i++)
        widest += "," + wide;
    widest += ")";
    std::string manyRows;
    // 400 rows of 3 bytes make a file of 1,200 bytes, so the step limit is 100,000,000 + 1,000 *
    // 1,200 = 101,200,000. The check asks for 400 * 322,580 = 129,032,000 column reads, which is
    // more.
    for (int i = 0; i < 400; i++)
        manyRows += "1\r\n";
    struct Case {
        const char *table;
        std::string create, rows, said;
    };
    // stored and checked pass the limit for one value, 33,554,432 bytes, the second with a value
    // that would never be kept. In grown each value is below that limit, but the file has 20
    // bytes, so the database may grow by 67,108,864 + 16 * 20 = 67,109,184. Two rows take
    // 60,000,000 and the third goes past it, hence row 3 at offset 8. The rows of stored and grown
    // have an empty field in the place of the generated column.
    const Case cases[] = {
        {"stored", "CREATE TABLE stored(a INTEGER, c AS (zeroblob(100000000)) STORED);", "1,\r\n2,\r\n3,\r\n4,\r\n5,\r\n",
         "row 1 (line 1, offset 0): string or blob too big (while a table loads, a value may be at most 33554432 bytes"},
        {"checked", "CREATE TABLE checked(a INTEGER CHECK(length(hex(zeroblob(400000000))) > 0));", "1\r\n",
         "row 1 (line 1, offset 0): string or blob too big (while a table loads, a value may be at most 33554432 bytes"},
        {"grown", "CREATE TABLE grown(a INTEGER, c AS (zeroblob(30000000)) STORED);", "1,\r\n2,\r\n3,\r\n4,\r\n5,\r\n",
         "row 3 (line 3, offset 8): database or disk is full (it would grow the database by more than 67109184 bytes, 64 MiB and 16 times its "
         "file's size"},
        {"slow", "CREATE TABLE slow(a INTEGER CHECK(" + widest + " > 0));", manyRows,
         // the row it stops at depends on how SQLite counts its steps
         "interrupted (its load took more than 101200000 of SQLite's steps, 100 million and 1,000 for every byte of "
         "its file"},
    };
    // The good table has an expression too, a cheap one, so the test shows that it is the cost
    // that fails a table and not the use of a function.
    std::string schema = "-- table fine\nCREATE TABLE fine(a INTEGER CHECK(length(zeroblob(1000)) = 1000));\n";
    write("out/fine.csv", "1\r\n");
    for (const Case &c : cases) {
        schema += std::string("-- table ") + c.table + "\n" + c.create + "\n";
        write("out/" + std::string(c.table) + ".csv", c.rows);
    }
    write("out/schema.sql", schema);

    Outcome result = import({path("out"), path("new.db")});
    EXPECT_EQ(result.status, 1);
    for (const Case &c : cases) {
        std::string start = "ascii-import: " + std::string(c.table) + ".csv: row ";
        size_t at = result.err.find(start);
        // Fatal, because substr below throws when it is given npos as its start.
        ASSERT_NE(at, std::string::npos) << c.table << "\n" << result.err;
        // Cut down to the one line, so that the limit named for another table cannot satisfy this
        // case.
        std::string line = result.err.substr(at, result.err.find('\n', at) - at);
        EXPECT_NE(line.find(c.said), std::string::npos) << line;
    }
    EXPECT_EQ(dataTables(path("new.db")), std::vector<std::string>{"fine"});
    struct stat info;
    ASSERT_EQ(stat(path("new.db").c_str(), &info), 0);
    // Below 1 MiB: the two rows of 30,000,000 bytes that grown wrote before its limit must not
    // leave their room in the file, even though the table is gone.
    EXPECT_LT(info.st_size, 1 << 20);
}

// The input's last row may lack its line end; it is loaded once, however
// the window was moved to read it (a reader once read on past the end).
TEST_F(ImportHostile, ALastRowWithoutItsLineEndIsLoadedOnce)
{
    struct Case {
        std::string bytes;
        std::string rows;
    };
    // In each case the last value ends with the file itself, once for every kind of value. An
    // empty line is a row with a single NULL, and -0.0 must keep its sign, which is the one bit
    // set in 8000000000000000.
    const Case cases[] = {
        {"1\r\n2", "i:1\ni:2\n"},
        {"\nX'00'", "null\nb:00\n"},
        {"a\nb", "t:" + hex("a") + "\nt:" + hex("b") + "\n"},
        {"1,2\r\n3,4", "i:1 | i:2\ni:3 | i:4\n"},
        {"\"x\"\r\n-0.0", "t:" + hex("x") + "\nr:8000000000000000\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        write("out/t.csv", c.bytes);
        Outcome result = import({path("out"), path("t.db")});
        ASSERT_EQ(result.status, 0) << result.err;
        // All the rows are compared as one text, so a last row that was loaded twice or lost shows
        // as a difference.
        EXPECT_EQ(query(path("t.db"), "SELECT * FROM t"), c.rows);
        ASSERT_EQ(unlink(path("t.db").c_str()), 0);
    }
}

TEST_F(ImportHostile, MalformedRowsAreNamedByFileLineAndOffset)
{
    struct Case {
        const char *file;
        std::string bytes;
        std::string message;
    };
    // A malformed value is placed by its byte: the NUL is at 4, after "1\r\n2", and the last
    // backslash at 5. A row that reads well but does not fit is placed by its start, as row 3 of
    // count.csv at 10, after two rows of 5 bytes. The NUL literal is in two pieces because \0
    // followed by 3 would be read as one octal escape, and its length is given because the text
    // would otherwise end at the NUL.
    const Case cases[] = {
        {"quote.csv", "1,\"open\r\n", "line 1, offset 2, row 1, field 2: a quoted value is not closed before the end "
                                      "of the input"},
        {"nul.csv", std::string("1\r\n2\0" "3\r\n", 7), "line 2, offset 4, row 2, field 1: a NUL byte"},
        {"backslash.csv", "1\r\n\"a\\", "line 2, offset 5, row 2, field 1: a backslash is the last byte of the input"},
        {"count.csv", "1,2\r\n3,4\r\n5\r\n", "row 3 (line 3, offset 10) has 1 value; the first row has 2"},
        {"unique.csv", "1\r\n2\r\n1\r\n", "row 3 (line 3, offset 6): UNIQUE constraint failed: unique.x"},
        {"needed.csv", "1\r\n\r\n", "row 2 (line 2, offset 3): NOT NULL constraint failed: needed.x"},
    };
    // unique is an SQL keyword and needs its quotes as a table name. Only these two tables have a
    // block; the other files, good.csv among them, load without one.
    std::string schema = "-- table unique\nCREATE TABLE \"unique\"(x UNIQUE);\n"
                         "-- table needed\nCREATE TABLE needed(x NOT NULL);\n";
    write("out/schema.sql", schema);
    write("out/good.csv", "1\r\n");
    // All the files go into one folder and one import, so each failure must leave the other
    // tables' loads alone. The messages are searched for one by one, whatever their order.
    for (const Case &c : cases)
        write(std::string("out/") + c.file, c.bytes);
    Outcome result = import({path("out"), path("new.db")});
    EXPECT_EQ(result.status, 1);
    for (const Case &c : cases) {
        EXPECT_NE(result.err.find("ascii-import: " + std::string(c.file) + ": " + c.message +
                                  "; nothing of it was loaded\n"),
                  std::string::npos)
            << c.file << "\n" << result.err;
    }
    // good is the only table left, which also shows that the rows read before a failure, such as
    // the first two of unique.csv, were taken back.
    EXPECT_EQ(dataTables(path("new.db")), std::vector<std::string>{"good"});
}

} // namespace
