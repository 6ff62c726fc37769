// ascii-import --csv: table files as standard CSV, their texts converted
// to UTF-8, the PostgreSQL types chosen, and the file rules of the export
// (the question, the temporary, the refusals).
#include "tests/cli/import_fixture.h"

#include <sys/stat.h>

namespace {

// Runs ascii-import --csv over small table files and compares the exit status, the messages and
// the written bytes with exact expectations. SetUp makes the folder out for the input; a test
// writes table files there, or has a database exported into it, and csv() then converts out into
// pg. The results are read back with fileHex for CSV bytes and with text or columnLine for
// schema.sql and load.sql. Status 0 stands for a complete run, 1 for a run with a complaint about
// some table, 2 for a refused command line. Loops reuse both folders, so a case meets what the one
// before left in pg.
class ImportCsv : public AsciiImport {
protected:
    void SetUp() override
    {
        AsciiImport::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its input folder. Only out is made here: pg is left to the program, and a refused
        // command line can be checked by pg not being there.
        ASSERT_EQ(mkdir(path("out").c_str(), 0777), 0);
    }
    // The target option goes in front and the input folder at the end, so the test's own options
    // stand between them: csv({"--quiet"}) runs --csv=<pg> --quiet <out>. The vector is taken by
    // value because it is changed here.
    Outcome csv(std::vector<std::string> args)
    {
        args.insert(args.begin(), "--csv=" + path("pg"));
        args.push_back(path("out"));
        return import(args);
    }
    // A file that cannot be read gives a marker instead of an empty string, so a failed search
    // prints a reason and a missing file is not taken for an empty one.
    std::string text(const std::string &name)
    {
        std::string bytes;
        return readWholeFile(path(name), &bytes) ? bytes : "(no file)";
    }
    // Repeats a piece of several bytes, which the count constructor of std::string cannot do, as
    // it repeats a single char. A count of zero or less gives the empty string.
    static std::string repeated(const std::string &piece, int times)
    {
        std::string text;
        while (times-- > 0)
            text += piece;
        return text;
    }
    // The line of a column in pg/schema.sql, without its indent.
    std::string columnLine(const std::string &column)
    {
        std::string schema = text("pg/schema.sql");
        // The closing quote and the space after the name are part of the search, so a column A
        // does not match one named AB. The name goes in as it stands: one that holds a quote would
        // have to be passed with the quote doubled.
        size_t at = schema.find("\n    \"" + column + "\" ");
        if (at == std::string::npos)
            return "(no column " + column + ")";
        // The match itself begins with a line break, so the search for the end of the line starts
        // one byte later. The 5 taken off below is that break and the four spaces of indent, which
        // leaves the text from the opening quote of the name up to the end of the line.
        size_t end = schema.find('\n', at + 1);
        return schema.substr(at + 5, end - at - 5);
    }
};

TEST_F(ImportCsv, WritesStandardCsvWithTheColumnNamesFirst)
{
    // A header, then rows of every form: escapes undone, line breaks and
    // quotes kept as the values hold them, NULL apart from the empty text.
    write("out/T.csv", "/*\r\nCREATE TABLE T\r\n      (A INTEGER NOT NULL,\r\n       B VARCHAR(8),\r\n       C BLOB\r\n);\r\n"
                       "*/\r\n"
                       "-9007199254740992,\"a,b\",X'00FF'\r\n"
                       "1.5,\"say \\\"hi\\\"\\t\\r\nend\",X''\r\n"
                       ",\"\",\r\n"
                       "Infinity,\"\\\\.\",X'0A'\r\n"
                       "7,plain,1.50\r\n");
    Outcome r = csv({});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Both sides are compared in hex, so a CR, a tab or a lone LF that differs shows in the
    // failure. The second row has an escaped \r followed by a real LF, which must come out as a
    // plain CR LF inside the quotes. In the fourth row the empty text keeps its quotes and the
    // NULLs beside it have none; that is all that tells the two apart in the CSV.
    EXPECT_EQ(fileHex("pg/T.csv"),
              hex("A,B,C\r\n"
                  "-9007199254740992,\"a,b\",\\x00ff\r\n"
                  "1.5,\"say \"\"hi\"\"\t\r\nend\",\\x\r\n"
                  ",\"\",\r\n"
                  "Infinity,\"\\.\",\\x0a\r\n"
                  "7,plain,1.50\r\n"));
    // Reals and a NULL in an INTEGER NOT NULL column, a number in a VARCHAR,
    // a text among the BLOBs: each column widens to what holds its values.
    EXPECT_EQ(columnLine("A"),
              "\"A\" DOUBLE PRECISION, -- declared INTEGER, it holds reals; declared NOT NULL, it holds NULL");
    // The declared length 8 is not carried over. The comma belongs to the expected text because
    // another column follows; C is the last one and has none.
    EXPECT_EQ(columnLine("B"), "\"B\" TEXT,");
    // The bare 1.50 of the last row is the only value in C that is neither a BLOB nor NULL, so it
    // is what makes the column TEXT and brings in the note.
    EXPECT_EQ(columnLine("C"), "\"C\" TEXT -- declared BLOB, it holds texts; its BLOBs arrive as their \\x text");
    // The search text spans two lines, so the \copy command must stand directly under its table's
    // line and fit on one line, as psql needs it. The file is named without a folder, and psql
    // looks for it in the folder it is run from.
    EXPECT_NE(text("pg/load.sql").find("-- table T\n\\copy \"T\" FROM 'T.csv' WITH (FORMAT csv, HEADER, "
                                       "ENCODING 'UTF8')\n"),
              std::string::npos)
        << text("pg/load.sql");
    // The byte count is the size of the CSV file written, not of the table file read: 7 for the
    // header line, then 32, 27, 6, 20 and 14 for the rows, 106 together.
    EXPECT_NE(r.out.find("ascii-import: 1 tables, 5 rows, 106 bytes into " + path("pg") + " in "), std::string::npos)
        << r.out;
}

TEST_F(ImportCsv, ChoosesEachColumnsPostgresTypeFromItsDeclaredTypeAndValues)
{
    struct Case {
        const char *declared;
        const char *values; // SQL values, a row each
        const char *line;   // in pg/schema.sql
    };
    // The cases sit on the edges of the types. 255 and -32768 fit in 16 bits, while 32768 is one
    // past the top and moves the column to BIGINT with a note. 9007199254740993 is 2^53 + 1, an
    // integer that no double holds exactly, so beside 2.5 only TEXT keeps both values. Written
    // with .0 it is a real from the start, already rounded by SQLite, and DOUBLE PRECISION loses
    // nothing more.
    const Case cases[] = {
        {"INTEGER", "(1), (2147483648), (NULL)", "BIGINT"},
        {"INT NOT NULL", "(-9223372036854775808)", "BIGINT NOT NULL"},
        {"BYTE", "(255), (-32768)", "SMALLINT"},
        {"BYTE", "(32768)", "BIGINT -- declared BYTE, it holds integers past 16 bits"},
        {"VARCHAR(6)", "('abcdefgh'), (NULL)", "TEXT"},
        {"CLOB", "('x')", "TEXT"},
        {"BLOB", "(x''), (x'00')", "BYTEA"},
        {"REAL", "(1.5), (-1e308)", "DOUBLE PRECISION"},
        {"FLOAT", "(9007199254740993.0)", "DOUBLE PRECISION"},
        {"DOUBLE", "('n/a')", "TEXT -- declared DOUBLE, it holds texts"},
        {"INTEGER_OR_TEXT", "(4326), ('EPSG')", "TEXT -- declared INTEGER_OR_TEXT, it holds texts"},
        {"INTEGER_OR_TEXT", "(4326)", "BIGINT"},
        {"BOOLEAN", "(0), (1)", "BIGINT"},
        {"NUMERIC", "(1), (2.5)", "DOUBLE PRECISION"},
        {"NUMERIC", "(9007199254740993), (2.5)", "TEXT"},
        {"DATETIME", "('2020-01-01'), (7)", "TEXT"},
        {"", "(x'01'), (NULL)", "BYTEA"},
        {"", "(NULL)", "TEXT"},
        {"", "(x'01'), (1)", "TEXT -- its BLOBs arrive as their \\x text"},
    };
    std::string sql;
    // The index of a case is its table's name, here and in the checking loop below, so one export
    // and one import cover the whole list. For index 1 this adds CREATE TABLE t1(v INT NOT NULL);
    // and an INSERT of the lowest 64-bit integer.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        std::string table = "t" + std::to_string(i);
        sql += "CREATE TABLE " + table + "(v " + cases[i].declared + ");";
        sql += "INSERT INTO " + table + " VALUES " + cases[i].values + ";";
    }
    std::string db = model(sql);
    // The table files come from ascii-export here, not from the test, so the declared types reach
    // the importer the way a user's would.
    Outcome exported = run({db, path("out"), "--quiet"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    Outcome r = csv({"--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string schema = text("pg/schema.sql");
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        // The block is matched from its table line to the closing bracket, so an unexpected note
        // after the type fails the case too. The line break after the name keeps t1 from matching
        // t10.
        std::string block = "-- table t" + std::to_string(i) + "\nCREATE TABLE \"t" + std::to_string(i) +
                            "\" (\n    \"v\" " + cases[i].line + "\n);\n";
        EXPECT_NE(schema.find(block), std::string::npos) << cases[i].declared << " " << cases[i].values << "\n"
                                                         << schema;
    }
}

TEST_F(ImportCsv, ConvertsTextsFromTheCodePageNamed)
{
    struct Case {
        const char *encoding;
        std::string source; // the text's bytes in the table file, quoted
        std::string field;  // in the CSV file; "" when the table fails
        const char *error;  // what standard error says then
    };
    // Escapes are undone before the conversion: the first source holds two backslashes after the
    // pair and gives one. Byte positions in the errors count from 0 after the opening quote, so
    // the pair behind the a is at byte 1. An error names the bytes that could still begin a
    // character: F4 alone, because 90 cannot follow it, but E2 82 together, because only the third
    // byte is absent.
    const Case cases[] = {
        // Windows' Shift_JIS: a backslash is a backslash, 0x87 0x40 is ①.
        {"CP932", "\"\x87\x40\\\\~\"", "\xE2\x91\xA0\\~", ""},
        {"CP932", "\"\x83\x5C\"", "\xE3\x82\xBD", ""}, // a trail byte 0x5C, not a backslash
        // Each halfwidth katakana byte is three bytes of UTF-8: the text
        // outgrows the room first given to it.
        {"CP932", "\"" + std::string(200, '\xB1') + "\"", repeated("\xEF\xBD\xB1", 200), ""},
        // glibc's SHIFT_JIS has the yen sign at 0x5C and no ①.
        {"SHIFT_JIS", "\"\\\\\"", "\xC2\xA5", ""},
        {"SHIFT_JIS", "\"a\x87\x40\"", "", "the bytes 87 at byte 1 of the text are no SHIFT_JIS"},
        {"EUC-JP", "\"\xA4\xA2\"", "\xE3\x81\x82", ""},
        {"CP1252", "\"\x80\"", "\xE2\x82\xAC", ""},
        // UTF-8 is checked: no code points past U+10FFFF, no surrogates,
        // no overlong forms, no text that ends inside a character.
        {"UTF-8", "\"\xC3\xA9\xF0\x9F\x98\x80\"", "\xC3\xA9\xF0\x9F\x98\x80", ""},
        {"UTF-8", "\"ok\xF4\x90\x80\x80\"", "", "the bytes F4 at byte 2 of the text are no UTF-8"},
        {"UTF-8", "\"\xED\xA0\x80\"", "", "the bytes ED at byte 0 of the text are no UTF-8"},
        {"UTF-8", "\"\xC0\xAF\"", "", "the bytes C0 at byte 0 of the text are no UTF-8"},
        {"UTF-8", "\"\xE2\x82\"", "", "the bytes E2 82 at byte 0 of the text are no UTF-8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " " + hex(c.source));
        // The 1 in front puts the text into the second column, which is why the errors name
        // column2. The offset 0 they give is that of the row, not of the value.
        write("out/T.csv", "1," + c.source + "\r\n");
        Outcome r = csv({std::string("--encoding=") + c.encoding, "--overwrite=yes", "--quiet"});
        if (*c.error) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "ascii-import: T.csv: row 1 (line 1, offset 0), column column2: " + std::string(c.error) +
                                 " (--encoding-errors=replace puts U+FFFD for them)\n");
            // A table that fails leaves the CSV file of an earlier case where it is, so it is
            // removed here and the next case starts without one.
            unlink(path("pg/T.csv").c_str());
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(fileHex("pg/T.csv"), hex("column1,column2\r\n1," + c.field + "\r\n"));
        }
    }
}

TEST_F(ImportCsv, ReplacesWhatDoesNotConvertWhenAskedAndCountsIt)
{
    struct Case {
        const char *encoding;
        std::string source;
        std::string field;
        int replaced;
    };
    // The counts follow the ill-formed parts, not the characters meant. F4 cannot be followed by
    // 90, so it counts alone, and 90, 80 and 80 are each stray: four replacements. E2 82 is one
    // unfinished character and counts once. In CP932 only 85 is replaced; reading goes on at 40,
    // which is the @ in the result.
    const Case cases[] = {
        {"UTF-8", "\"a\xF4\x90\x80\x80z\"", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz", 4},
        {"UTF-8", "\"\xE2\x82\"", "\xEF\xBF\xBD", 1}, // one ill-formed part
        {"UTF-8", "\"\xF0\x9F\x98\"", "\xEF\xBF\xBD", 1},
        {"CP932", "\"\x85\x40\x87\x40\"", "\xEF\xBF\xBD@\xE2\x91\xA0", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " " + hex(c.source));
        write("out/T.csv", c.source + "\r\n" + c.source + "\r\n");
        Outcome r = csv({std::string("--encoding=") + c.encoding, "--encoding-errors=replace", "--overwrite=yes"});
        EXPECT_EQ(r.status, 0) << r.err;
        // The source is written as two rows, so the count for the file is twice that of one value,
        // while the message gives only the place of the first.
        std::string count = std::to_string(2 * c.replaced) + " sequences";
        EXPECT_EQ(r.err, "ascii-import: T.csv: " + count + " that are no " + c.encoding +
                             " written as U+FFFD (first: row 1 (line 1, offset 0), column column1)\n");
        EXPECT_NE(r.out.find("; " + count + " written as U+FFFD"), std::string::npos) << r.out;
        EXPECT_EQ(fileHex("pg/T.csv"), hex("column1\r\n" + c.field + "\r\n" + c.field + "\r\n"));
    }
}

TEST_F(ImportCsv, ATextWithALineThatEndsPsqlsCopyIsWrittenAndNamed)
{
    // x LF \. LF y, and CR LF around it: a line psql's \copy stops at.
    write("out/a.csv", "\"x\n\\\\.\ny\"\r\n\"\\\\.\"\r\n\"z\\r\n\\\\.\\r\n\"\r\n");
    // No line of this file is only a backslash and a point: the first has an x behind them and the
    // second the closing quote. So b.csv must be written without a complaint.
    write("out/b.csv", "\"\\\\.x\n\\\\.\"\r\n");
    Outcome r = csv({"--quiet"});
    EXPECT_EQ(r.status, 1);
    // Two texts are counted, those of rows 1 and 3. Row 2 is a backslash and a point as well, but
    // its quotes stand on the same line. The status is 1 although both files are written in full.
    EXPECT_EQ(r.err, "ascii-import: a.csv: written, but psql (15, the version tested) cannot load it by load.sql: 2 "
                     "texts hold a line that is only a backslash and a point, which psql's copy takes for the end "
                     "of the data (first: row 1 (line 1, offset 0), column column1); COPY FROM the file on the "
                     "server reads it\n");
    EXPECT_EQ(fileHex("pg/a.csv"), hex("column1\r\n\"x\n\\.\ny\"\r\n\"\\.\"\r\n\"z\r\n\\.\r\n\"\r\n"));
    EXPECT_EQ(fileHex("pg/b.csv"), hex("column1\r\n\"\\.x\n\\.\"\r\n"));
}

TEST_F(ImportCsv, EachTableGetsItsOwnCodePage)
{
    write("out/a.csv", "\"\x87\x40\"\r\n");
    write("out/b.csv", "\"\xA4\xA2\"\r\n");
    write("out/c.csv", "\"\xC3\xA9\"\r\n");
    // The table a is named as A, so the name is matched without regard to case. The table c has no
    // option of its own, and its UTF-8 bytes come out as they went in.
    Outcome r = csv({"--encoding=A=CP932", "--encoding=b=EUC-JP", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileHex("pg/a.csv"), hex("column1\r\n\xE2\x91\xA0\r\n"));
    EXPECT_EQ(fileHex("pg/b.csv"), hex("column1\r\n\xE3\x81\x82\r\n"));
    EXPECT_EQ(fileHex("pg/c.csv"), hex("column1\r\n\xC3\xA9\r\n"));
}

TEST_F(ImportCsv, WrongCommandLinesExitTwoAndWriteNothing)
{
    write("out/a.csv", "1\r\n");
    std::string out = path("out"), pg = "--csv=" + path("pg");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The hint ends the messages about how the command line is formed. Messages about a folder, a
    // file or a code page that does not fit come without it.
    const std::string tryHelp = "Try 'ascii-import --help'.\n";
    // The folder out is named a second time as out/. so that comparing the two paths as text would
    // not be enough. The tables a and A count as one table, which makes the second --encoding a
    // repeat.
    const Case cases[] = {
        {{"--csv=" + out, out}, "ascii-import: --csv=" + out +
                                    " is the folder of the table files; the CSV files go into a folder of their own\n"},
        {{"--csv=" + out + "/.", out}, "ascii-import: --csv=" + out +
                                           "/. is the folder of the table files; the CSV files go into a folder of "
                                           "their own\n"},
        {{pg, out, path("x.db")}, "ascii-import: --csv takes one folder of table files: ascii-import --csv=DIR "
                                  "OUTDIR\n" + tryHelp},
        {{"--csv=", out}, "ascii-import: --csv needs a folder: --csv=DIR\n" + tryHelp},
        {{pg, "--replace", out}, "ascii-import: --replace is for loading a database, not for --csv\n" + tryHelp},
        {{"--encoding=CP932", out, path("x.db")}, "ascii-import: --encoding is for --csv=DIR\n" + tryHelp},
        {{"--overwrite=yes", out, path("x.db")}, "ascii-import: --overwrite is for --csv=DIR\n" + tryHelp},
        {{pg, "--encoding=", out}, "ascii-import: --encoding takes a code page, or a table and a code page: "
                                   "--encoding=ENC, --encoding=TABLE=ENC\n" + tryHelp},
        {{pg, "--encoding=a=CP932", "--encoding=A=UTF-8", out},
         "ascii-import: --encoding is given twice for the table A\n" + tryHelp},
        {{pg, "--encoding-errors=ignore", out},
         "ascii-import: --encoding-errors takes strict or replace, not 'ignore'\n" + tryHelp},
        {{pg, "--overwrite=maybe", out}, "ascii-import: --overwrite takes yes, no or cancel, not 'maybe'\n" + tryHelp},
        {{pg, "--encoding=KLINGON", out},
         "ascii-import: --encoding=KLINGON: iconv knows no code page KLINGON (iconv -l lists those it knows)\n"},
        {{pg, "--encoding=b=CP932", out}, "ascii-import: --encoding=b=CP932: there is no file b.csv to convert\n"},
        {{pg, "--table=b", out}, "ascii-import: --table=b: there is no file b.csv in the folder\n"},
    };
    for (const Case &c : cases) {
        // import is called directly, not csv(), because the cases need --csv to be absent, empty
        // or pointed at the input folder.
        Outcome r = import(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.err, c.message);
        EXPECT_FALSE(exists("pg")) << c.args[0];
        EXPECT_FALSE(exists("x.db"));
    }
    EXPECT_EQ(fileHex("out/a.csv"), hex("1\r\n"));
}

TEST_F(ImportCsv, FilesInDirAreReplacedOnlyAsTheUserSays)
{
    write("out/a.csv", "1\r\n");
    ASSERT_EQ(mkdir(path("pg").c_str(), 0777), 0);
    write("pg/a.csv", "old\r\n");
    const std::string old = hex("old\r\n"), fresh = hex("column1\r\n1\r\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string file;
        std::string err;
    };
    // The order matters: the first three cases must leave the old file alone, so each finds it
    // again, and yes comes last because it replaces it. Declining with no is a complete run,
    // status 0, while cancel gives 1.
    const Case cases[] = {
        {{}, 1, old,
         "ascii-import: a.csv: " + path("pg/a.csv") + " exists and there is no terminal to ask; not replaced\n"
         "ascii-import: --overwrite=yes|no|cancel answers for files that exist\n"},
        {{"--overwrite=no"}, 0, old, ""},
        {{"--overwrite=cancel"}, 1, old, "ascii-import: a.csv: " + path("pg/a.csv") + " exists; cancelled\n"},
        {{"--overwrite=yes"}, 0, fresh, ""},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--quiet");
        Outcome r = csv(args);
        EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "no option" : c.args[0]);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(fileHex("pg/a.csv"), c.file);
    }

    // A link to somewhere else, and the table file itself under DIR's name,
    // are never written through.
    unlink(path("pg/a.csv").c_str());
    // The link's target does not exist, so writing through the link would create it; the check for
    // elsewhere below would then fail. The name had to be unlinked first, as symlink does not
    // replace an existing one.
    ASSERT_EQ(symlink(path("elsewhere").c_str(), path("pg/a.csv").c_str()), 0);
    Outcome r = csv({"--overwrite=yes", "--quiet"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ascii-import: a.csv: " + path("pg/a.csv") + " is a symbolic link; not replaced\n");
    EXPECT_FALSE(exists("elsewhere"));
    unlink(path("pg/a.csv").c_str());
    // A hard link makes both names the same file, so writing pg/a.csv would overwrite the input
    // while it is being read. The last check of the test reads out/a.csv again for that reason.
    ASSERT_EQ(link(path("out/a.csv").c_str(), path("pg/a.csv").c_str()), 0);
    r = csv({"--overwrite=yes", "--quiet"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ascii-import: a.csv: " + path("pg/a.csv") +
                         " is the table file it is made from itself; not replaced\n");
    EXPECT_EQ(fileHex("out/a.csv"), hex("1\r\n"));
}

TEST_F(ImportCsv, AFailedTableKeepsItsEarlierFileAndBlocksAndTheOthersAreWritten)
{
    write("out/a.csv", "1\r\n");
    write("out/b.csv", "\"x\"\r\n");
    ASSERT_EQ(csv({"--quiet"}).status, 0);
    std::string schema = text("pg/schema.sql"), load = text("pg/load.sql");
    ASSERT_NE(schema.find("-- table a\nCREATE TABLE \"a\" (\n    \"column1\" BIGINT\n);\n"), std::string::npos)
        << schema;

    write("out/a.csv", "1\r\n\"open\r\n");
    write("out/b.csv", "\"y\"\r\n");
    Outcome r = csv({"--overwrite=yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ascii-import: a.csv: line 2, offset 3, row 2, field 1: a quoted value is not closed before the end of the input\n");
    EXPECT_EQ(fileHex("pg/a.csv"), hex("column1\r\n1\r\n"));
    EXPECT_EQ(fileHex("pg/b.csv"), hex("column1\r\ny\r\n"));
    // The whole file can be compared with the earlier one because b holds a text both times, so
    // its block, though written anew, reads the same.
    EXPECT_EQ(text("pg/schema.sql"), schema);
    EXPECT_EQ(text("pg/load.sql"), load);
    EXPECT_NE(r.out.find("ascii-import: 1 tables, 1 rows, "), std::string::npos) << r.out;

    // Only the tables named: the others' blocks stay where they were.
    write("out/a.csv", "2.5\r\n");
    r = csv({"--overwrite=yes", "--table=a", "--quiet"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string merged = text("pg/schema.sql");
    // If the new block of a is absent, find gives npos, the largest size_t, and the comparison
    // fails. So this checks the new type as well as the order of the blocks.
    EXPECT_LT(merged.find("-- table a\nCREATE TABLE \"a\" (\n    \"column1\" DOUBLE PRECISION\n);\n"),
              merged.find("-- table b\n"))
        << merged;
    EXPECT_EQ(text("pg/load.sql"), load);
}

TEST_F(ImportCsv, ColumnNamesComeFromTheSchemaFileTheHeaderOrTheFirstRow)
{
    std::string db = model("CREATE TABLE named(\"x,y\" INTEGER, \"q\"\"uote\" TEXT);"
                           "CREATE TABLE empty(a REAL);"
                           "CREATE VIEW seen AS SELECT * FROM named;");
    ASSERT_EQ(run({db, path("out"), "--views", "--quiet"}).status, 0);
    // These two files are written after the export, so schema.sql has no block for them. bare.csv
    // gets numbered names from the two values of its first row; nothing.csv has no row to count
    // and fails alone.
    write("out/bare.csv", "1,2\r\n");
    write("out/nothing.csv", "");
    Outcome r = csv({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ascii-import: nothing.csv: the file holds no rows, and neither schema.sql nor a header gives "
                     "the table's columns\n");
    EXPECT_EQ(fileHex("pg/named.csv"), hex("\"x,y\",\"q\"\"uote\"\r\n"));
    EXPECT_EQ(fileHex("pg/empty.csv"), hex("a\r\n"));
    EXPECT_EQ(fileHex("pg/bare.csv"), hex("column1,column2\r\n1,2\r\n"));
    EXPECT_FALSE(exists("pg/seen.csv"));
    EXPECT_NE(r.out.find("; 1 view left out"), std::string::npos) << r.out;
    EXPECT_NE(text("pg/schema.sql").find("CREATE TABLE \"named\" (\n    \"x,y\" BIGINT,\n    \"q\"\"uote\" TEXT\n);"),
              std::string::npos);
}

} // namespace
