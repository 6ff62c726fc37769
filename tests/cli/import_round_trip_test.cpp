// The round trip: a model exported and imported again is the same model,
// value for value and storage class for storage class, and the files
// exported from what was imported are the files, byte for byte.
#include "tests/cli/import_fixture.h"

#include <float.h>
#include <math.h>
#include <stdint.h>

namespace {

// A model is put together through the C API, so that no SQL literal stands
// between the test and the bytes of a value.
struct ModelWriter {
    sqlite3 *db = 0;
    sqlite3_stmt *insert = 0;

    explicit ModelWriter(const std::string &file, const char *schema)
    {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        char *message = 0;
        EXPECT_EQ(sqlite3_exec(db, schema, 0, 0, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_exec(db, "BEGIN", 0, 0, 0);
    }
    ~ModelWriter()
    {
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", 0, 0, 0);
        sqlite3_close(db);
    }
    void into(const char *sql)
    {
        sqlite3_finalize(insert);
        ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &insert, 0), SQLITE_OK) << sqlite3_errmsg(db);
    }
    void row() { EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db); sqlite3_reset(insert); }
    void integer(int64_t value) { sqlite3_bind_int64(insert, 1, value); row(); }
    void real(double value) { sqlite3_bind_double(insert, 1, value); row(); }
    void text(const std::string &bytes)
    {
        sqlite3_bind_text(insert, 1, bytes.data(), (int)bytes.size(), SQLITE_TRANSIENT);
        row();
    }
    void blob(const std::string &bytes)
    {
        if (bytes.empty())
            sqlite3_bind_zeroblob(insert, 1, 0);
        else
            sqlite3_bind_blob(insert, 1, bytes.data(), (int)bytes.size(), SQLITE_TRANSIENT);
        row();
    }
    void null() { sqlite3_bind_null(insert, 1); row(); }
};

// Every kind of value in a column without a type, where SQLite keeps each
// as it was given; and the same kinds in typed columns, as their affinity
// left them.
void writeEveryValueModel(const std::string &file)
{
    ModelWriter m(file, "CREATE TABLE \"value\"(v); CREATE TABLE typed(i INTEGER, r REAL, t TEXT, b BLOB, n NUMERIC)");
    m.into("INSERT INTO \"value\" VALUES(?1)");
    const int64_t integers[] = {INT64_MIN, INT64_MIN + 1, -(INT64_C(1) << 53) - 1, INT64_C(-2147483649),
                                INT32_MIN, -1, 0, 1, INT32_MAX, INT64_C(2147483648), (INT64_C(1) << 53) + 1,
                                INT64_MAX - 1, INT64_MAX};
    for (int64_t value : integers)
        m.integer(value);
    const double reals[] = {0.0, -0.0, 1.0, -1.0, 0.1, 0.1 + 0.2, 100.0, 1e22, 1e-300, 2.5e-05,
                            5e-324, -5e-324, DBL_MIN, DBL_MIN / 3, 2.2250738585072009e-308, DBL_MAX, -DBL_MAX,
                            HUGE_VAL, -HUGE_VAL, 9007199254740994.0, 9223372036854775808.0, -1.1125369292536007e-308};
    for (double value : reals)
        m.real(value);

    // Texts: empty, every byte alone and all of them in one, line ends,
    // quotes and backslashes, double-byte texts of three encodings.
    m.text("");
    std::string every;
    for (int byte = 1; byte < 256; byte++) {
        m.text(std::string(1, (char)byte));
        every += (char)byte;
    }
    m.text(every);
    const char *const texts[] = {
        "\t", "\r", "\n", "\r\n", "a\r\nb", "\n\n", "\r\r\n", "\n\r", "x\ty\rz\n", "\"", "\\", "\\\\", "\"\"",
        "a\\", "\\\"", "say \"hi\"", "C:\\Models\\orders.dm",
        "\x83\x5c", "\x95\x5c\x8e\xa6", "\x8c\xda\x8b\x71\x5c", "\x83\x5c\"", // Shift_JIS, trail bytes 0x5C
        "\xa4\xa2\xa4\xa4\xa4\xa6", "\xc6\xfc\xcb\xdc\xb8\xec",               // EUC-JP
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe2\x80\x9cquoted\xe2\x80\x9d", "\xe3\x80\x82\\",
        "\xe2\x80\x9c\t\xe2\x80\x9d", // UTF-8, some ending in a byte that can lead a pair
        "123", "-0", "1.5", "1e5", "Infinity", "X''", "X'00'", "NULL", " ", ","};
    for (const char *t : texts)
        m.text(t);
    // Every byte that can lead a pair before every byte that is escaped, and
    // before a backslash pair, at the end of a text and inside one.
    const char escaped[] = {'"', '\\', '\t', '\r', '\n'};
    for (int lead = 0x80; lead < 256; lead++) {
        for (char e : escaped) {
            m.text(std::string(1, (char)lead) + e);
            m.text("x" + std::string(1, (char)lead) + e + "y");
        }
        m.text(std::string(1, (char)lead) + "\\\\");
        m.text("x" + std::string(1, (char)lead));
    }

    m.blob("");
    m.blob(std::string(1, '\0'));
    m.blob(std::string("\x00\xff", 2));
    m.blob("text");
    std::string bytes;
    for (int byte = 0; byte < 256; byte++)
        bytes += (char)byte;
    m.blob(bytes);
    m.null();

    m.into("INSERT INTO typed VALUES(?1, ?1, ?1, ?1, ?1)");
    m.integer(7);
    m.integer(INT64_MIN);
    m.real(2.5);
    m.real(-0.0);
    m.real(HUGE_VAL);
    m.text("12");
    m.text("0x10");
    m.text("1.50");
    m.text("\x83\x5c");
    m.blob("");
    m.blob("\x01");
    m.null();
}

class ImportRoundTrip : public AsciiImport {
protected:
    // model -> out -> back.db -> again: the model and back.db hold the
    // same, and again holds out's files.
    void roundTrip(const std::string &model, const std::vector<std::string> &exportOptions = {})
    {
        std::vector<std::string> args = exportOptions;
        args.push_back(model);
        args.push_back(path("out"));
        Outcome exported = run(args);
        ASSERT_EQ(exported.status, 0) << exported.err;
        Outcome imported = import({path("out"), path("back.db")});
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_EQ(imported.err, "");
        EXPECT_EQ(dump(model), dump(path("back.db")));
        EXPECT_EQ(schema(model), schema(path("back.db")));

        args.resize(exportOptions.size());
        args.push_back(path("back.db"));
        args.push_back(path("again"));
        Outcome again = run(args);
        ASSERT_EQ(again.status, 0) << again.err;
    }
};

TEST_F(ImportRoundTrip, TheSampleModelComesBackAndExportsToTheSameFiles)
{
    Outcome written = run({"--write-sample", path("sample.db")});
    ASSERT_EQ(written.status, 0) << written.err;
    roundTrip(path("sample.db"));
    expectSameFiles("out", "again");
    EXPECT_EQ(dataTables(path("back.db")).size(), 44u);
}

TEST_F(ImportRoundTrip, EveryKindOfValueComesBackWithItsStorageClass)
{
    writeEveryValueModel(path("model.db"));
    roundTrip(path("model.db"));
    expectSameFiles("out", "again");
    // The dump compares everything; a few values by SQLite's own words too.
    std::string back = path("back.db");
    EXPECT_EQ(query(back, "SELECT count(*) FROM \"value\" WHERE typeof(v) = 'blob' AND length(v) = 0"), "i:1\n");
    EXPECT_EQ(query(back, "SELECT count(*) FROM \"value\" WHERE v IS NULL"), "i:1\n");
    EXPECT_EQ(scalar(back, "SELECT quote(v) FROM \"value\" WHERE typeof(v) = 'integer' ORDER BY v LIMIT 1"),
              "-9223372036854775808");
    EXPECT_EQ(scalar(back, "SELECT typeof(v) || ' ' || quote(v) FROM \"value\" WHERE v = '123'"), "text '123'");
}

TEST_F(ImportRoundTrip, IndexesViewsGeneratedAndVirtualTablesComeBack)
{
    // The view stands between tables: it comes back after every table.
    model("CREATE TABLE part(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, "
          "  size REAL, half AS (size / 2), label TEXT AS ('#' || id) STORED);\n"
          "CREATE INDEX part_size ON part(size DESC) WHERE size > 0;\n"
          "CREATE VIEW big AS SELECT id, name FROM part WHERE size > 10;\n"
          "CREATE VIRTUAL TABLE note USING fts5(title, body);\n"
          "CREATE TABLE pair(a, b, PRIMARY KEY(a, b)) WITHOUT ROWID;\n"
          "CREATE UNIQUE INDEX pair_b ON pair(b, a);\n"
          "INSERT INTO part(name, size) VALUES('bolt', 12.5), ('nut', -0.0), ('washer', NULL);\n"
          "INSERT INTO note VALUES('first', 'a text\nof two lines'), ('second', NULL);\n"
          "INSERT INTO pair VALUES(2, 'b'), (1, 'a'), (X'00', 3.5);\n");
    roundTrip(path("model.db"), {"--views"});
    EXPECT_EQ(query(path("back.db"), "SELECT name FROM big"), "t:" + hex("bolt") + "\n");
    EXPECT_EQ(query(path("back.db"), "SELECT title FROM note WHERE note MATCH 'lines'"), "t:" + hex("first") + "\n");

    std::vector<std::string> names = filesIn("out");
    EXPECT_EQ(names, filesIn("again"));
    for (const std::string &name : names) {
        if (name == "schema.sql")
            continue;
        EXPECT_EQ(fileHex("out/" + name), fileHex("again/" + name)) << name;
    }
    std::string schemaOut, schemaAgain;
    ASSERT_TRUE(readWholeFile(path("out/schema.sql"), &schemaOut));
    ASSERT_TRUE(readWholeFile(path("again/schema.sql"), &schemaAgain));
    const std::string viewBlock = "-- view big\n-- file: 10 bytes, hash 65bb1dc31ba14435\n"
                                  "CREATE VIEW big AS SELECT id, name FROM part WHERE size > 10;\n";
    size_t at = schemaOut.find(viewBlock);
    ASSERT_NE(at, std::string::npos) << schemaOut;
    EXPECT_EQ(schemaAgain, schemaOut.substr(0, at) + schemaOut.substr(at + viewBlock.size()) + viewBlock);
}

// The other way round: files made by ascii-export, imported, exported
// again, are the same files, for a table of a catalogue name whose header
// names its columns and for a table known only from schema.sql.
TEST_F(ImportRoundTrip, FilesComeBackByteForByteWhateverGaveTheColumns)
{
    model("CREATE TABLE COLOR (COLOR_ID INTEGER NOT NULL, COLOR_TYPE CHAR(6) NOT NULL, DIAG_ID INTEGER NOT NULL, "
          "  COLOR_VAL INTEGER NOT NULL);\n"
          "INSERT INTO COLOR VALUES(1, 'RGB', 1, 255), (2, 'a \"b\"\\', 1, 0);\n"
          "CREATE TABLE loose(a, b);\n"
          "INSERT INTO loose VALUES(1, 2.0), ('x', X'');\n");
    Outcome exported = run({path("model.db"), path("out")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    ASSERT_EQ(fileHex("out/COLOR.csv").substr(0, 4), hex("/*"));
    // With the schema file gone the header gives the columns; without one,
    // the table in the database does (--append), or generic names do.
    ASSERT_EQ(unlink(path("out/schema.sql").c_str()), 0);
    model("CREATE TABLE loose(a, b);", "back.db");
    Outcome imported = import({"--append", path("out"), path("back.db")});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(dump(path("model.db")), dump(path("back.db")));
    Outcome again = run({path("back.db"), path("again")});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(fileHex("out/COLOR.csv"), fileHex("again/COLOR.csv"));
    EXPECT_EQ(fileHex("out/loose.csv"), fileHex("again/loose.csv"));

    Outcome generic = import({"--table=loose", path("out"), path("generic.db")});
    ASSERT_EQ(generic.status, 0) << generic.err;
    EXPECT_EQ(scalar(path("generic.db"), "SELECT group_concat(sql) FROM sqlite_schema"),
              "CREATE TABLE \"loose\"(\"column1\", \"column2\")");
    EXPECT_EQ(query(path("generic.db"), "SELECT * FROM loose"), query(path("model.db"), "SELECT * FROM loose"));
}

// Names no file may carry as they are get their file names by the escaping
// rule and come back under their own names, from their blocks; "50%" needs
// no escaping and keeps its name, "%" and all. --table and --csv find them
// by their real names too.
TEST_F(ImportRoundTrip, TablesWhoseNamesAreNoFileNamesComeBackUnderTheirNames)
{
    const std::string longName = std::string(300, 'L');
    model("CREATE TABLE \"a/b\"(v); CREATE TABLE \"back\\slash\"(v); CREATE TABLE \"..\"(v);"
          "CREATE TABLE \"a..b\"(v); CREATE TABLE \"tab\tname\"(v); CREATE TABLE \"" + longName + "\"(v);"
          "CREATE TABLE \"50%\"(v); CREATE TABLE \"a/50%\"(v); CREATE INDEX \"i/x\" ON \"a/b\"(v);"
          "CREATE VIEW \"v/w\" AS SELECT v FROM \"a/b\";"
          "INSERT INTO \"a/b\" VALUES(1); INSERT INTO \"back\\slash\" VALUES(2); INSERT INTO \"..\" VALUES(3);"
          "INSERT INTO \"a..b\" VALUES(4); INSERT INTO \"tab\tname\" VALUES(5); INSERT INTO \"" + longName +
          "\" VALUES(6); INSERT INTO \"50%\" VALUES(7); INSERT INTO \"a/50%\" VALUES(8);");
    roundTrip(path("model.db"), {"--views"});
    EXPECT_EQ(query(path("back.db"), "SELECT v FROM \"v/w\""), "i:1\n");

    std::vector<std::string> names = filesIn("out");
    EXPECT_EQ(names, (std::vector<std::string>{
                         "%2E%2E.csv", "50%.csv", std::string(233, 'L') + "~a85bd535b126ad4f.csv", "a%2E%2Eb.csv",
                         "a%2F50%25.csv", "a%2Fb.csv", "back%5Cslash.csv", "schema.sql", "tab%09name.csv",
                         "v%2Fw.csv"}));

    Outcome chosen = import({"--table=a/50%", "--table=..", path("out"), path("chosen.db")});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(dataTables(path("chosen.db")), (std::vector<std::string>{"..", "a/50%"}));

    // psql's \copy line cannot carry a control byte: that one table fails.
    Outcome converted = import({"--csv=" + path("csv"), path("out")});
    EXPECT_EQ(converted.status, 1);
    EXPECT_EQ(converted.err, "ascii-import: tab%09name.csv: the table's name holds a control byte, which psql's "
                             "\\\\copy line cannot carry\n");
    EXPECT_EQ(fileHex("csv/a%2Fb.csv"), hex("v\r\n1\r\n")); // a header, then the row
    std::string load;
    ASSERT_TRUE(readWholeFile(path("csv/load.sql"), &load));
    EXPECT_NE(load.find("\\copy \"a/b\" FROM 'a%2Fb.csv'"), std::string::npos) << load;
}

// Files whose names clash once the names are escaped, case aside: a name
// whose escaped file name another name has as it is, or has in other
// case. Neither of a pair is exported; the rest are. (SQLite itself keeps
// names that differ only in ASCII case apart.)
TEST_F(ImportRoundTrip, NamesWhoseFileNamesClashAreNeitherExported)
{
    model("CREATE TABLE \"a/b\"(v); CREATE TABLE \"a%2Fb\"(v); CREATE TABLE \"c/d\"(v); CREATE TABLE \"C%2fD\"(v);"
          "CREATE TABLE kept(v);");
    Outcome r = run({path("model.db"), path("out")});
    EXPECT_EQ(r.status, 1);
    for (const char *said : {"table a/b: its file name a%2Fb.csv is also the table a%2Fb's (case aside); neither is "
                             "exported\n",
                             "table a%2Fb: its file name a%2Fb.csv is also the table a/b's",
                             "table c/d: its file name c%2Fd.csv is also the table C%2fD's",
                             "table C%2fD: its file name C%2fD.csv is also the table c/d's"})
        EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
    EXPECT_EQ(filesIn("out"), (std::vector<std::string>{"kept.csv", "schema.sql"}));
}

} // namespace
