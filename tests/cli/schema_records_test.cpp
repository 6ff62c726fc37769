// schema.sql never disagrees with the table files beside it: a run writes
// the blocks of the files it replaced and no others, each block records
// what its file held, ascii-import loads a file only when it matches its
// block, and runs into one folder take turns.
#include "tests/cli/import_fixture.h"
#include "tools/common/content_hash.h"

#include <errno.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

class SchemaRecords : public AsciiImport {
protected:
    std::string text(const std::string &name)
    {
        std::string bytes;
        return readWholeFile(path(name), &bytes) ? bytes : "(no file " + name + ")";
    }

    // The record line a file's block must hold, worked out from the file.
    std::string recordOf(const std::string &name)
    {
        std::string bytes = text(name);
        char line[80];
        snprintf(line, sizeof line, "-- file: %zu bytes, hash %016llx\n", bytes.size(),
                 (unsigned long long)contentHashOf(bytes.data(), bytes.size()));
        return line;
    }

    // Starts a program without waiting for it; its standard error goes to errFile.
    pid_t start(const char *program, std::vector<std::string> args, const std::string &errFile)
    {
        return startProgram(program, args, "/dev/null", errFile);
    }
};

// The case that loaded shifted values: P exported, made again with its
// columns the other way round, exported with --overwrite=no. The kept file
// keeps the block it was written with, so the import loads what it holds.
TEST_F(SchemaRecords, AKeptFileKeepsTheBlockItWasWrittenWith)
{
    std::string db = model("CREATE TABLE P(a INTEGER, b TEXT); INSERT INTO P VALUES(1, 'x');");
    ASSERT_EQ(run({db, path("out"), "--quiet"}).status, 0);
    std::string before = text("out/schema.sql");
    EXPECT_NE(before.find("-- table P\n" + recordOf("out/P.csv") + "CREATE TABLE P(a INTEGER, b TEXT);\n"),
              std::string::npos)
        << before;

    model("DROP TABLE P; CREATE TABLE P(b TEXT, a INTEGER); INSERT INTO P VALUES('y', 2);");
    Outcome kept = run({db, path("out"), "--overwrite=no"});
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_NE(kept.out.find("kept as they were: P.csv"), std::string::npos) << kept.out;
    EXPECT_EQ(hex(text("out/schema.sql")), hex(before));

    Outcome loaded = import({path("out"), path("back.db")});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(query(path("back.db"), "SELECT a, b FROM P"), "i:1 | t:" + hex("x") + "\n");
}

// A run over a folder that holds other runs' files: only the block of the
// file it replaced changes, and a new table's is appended. The block of a
// table that failed (a read-only file), was refused (a link for a name) or
// is no longer in the model stays byte for byte, a table refused for its
// name gets none, and the folder still loads whole.
TEST_F(SchemaRecords, OnlyTheBlocksOfReplacedFilesChange)
{
    std::string db = model("CREATE TABLE a(v); CREATE TABLE b(v); CREATE TABLE c(v); CREATE TABLE d(v);"
                           "CREATE TABLE x(v); INSERT INTO a VALUES(1); INSERT INTO b VALUES(2);"
                           "INSERT INTO c VALUES(3); INSERT INTO d VALUES(4); INSERT INTO x VALUES(5);");
    ASSERT_EQ(run({db, path("out"), "--quiet"}).status, 0);
    std::string first = text("out/schema.sql");

    model("UPDATE a SET v = 'changed'; DROP TABLE d; CREATE TABLE e(v);"
          "CREATE TABLE \"\"(v); INSERT INTO e VALUES(6);");
    ASSERT_EQ(chmod(path("out/b.csv").c_str(), 0444), 0);
    ASSERT_EQ(rename(path("out/c.csv").c_str(), path("c.kept").c_str()), 0);
    ASSERT_EQ(symlink(path("c.kept").c_str(), path("out/c.csv").c_str()), 0);
    Outcome r = run({db, path("out"), "--overwrite=yes", "--quiet"});
    EXPECT_EQ(r.status, 1);
    for (const char *said :
         {"table b: b.csv is read-only", "table c: c.csv is a symbolic link", "table : the table name is empty"})
        EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;

    std::string expected = first;
    size_t at = expected.find("-- table a\n"), end = expected.find("-- table b\n");
    ASSERT_LT(at, end);
    expected.replace(at, end - at, "-- table a\n" + recordOf("out/a.csv") + "CREATE TABLE a(v);\n");
    expected += "-- table e\n" + recordOf("out/e.csv") + "CREATE TABLE e(v);\n";
    EXPECT_EQ(hex(text("out/schema.sql")), hex(expected));

    Outcome loaded = import({path("out"), path("back.db")});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(query(path("back.db"), "SELECT (SELECT v FROM a), (SELECT v FROM b), (SELECT v FROM c), "
                                     "(SELECT v FROM d), (SELECT v FROM x), (SELECT v FROM e)"),
              "t:" + hex("changed") + " | i:2 | i:3 | i:4 | i:5 | i:6\n");
}

// A file that is not the one its block records fails its table, naming the
// file and schema.sql, in both kinds of import; the other tables go on. A
// block without a record (written before the records) loads as it did.
TEST_F(SchemaRecords, AFileThatDoesNotMatchItsBlockFailsItsTableOnly)
{
    std::string db = model("CREATE TABLE P(a INTEGER, b TEXT); INSERT INTO P VALUES(1, 'x');"
                           "CREATE TABLE Q(z); INSERT INTO Q VALUES(7);");
    std::string turned = model("CREATE TABLE P(b TEXT, a INTEGER); INSERT INTO P VALUES('x', 1);"
                               "CREATE TABLE Q(z); INSERT INTO Q VALUES(7);",
                               "turned.db");
    ASSERT_EQ(run({db, path("clean"), "--quiet"}).status, 0);
    ASSERT_EQ(run({turned, path("other"), "--quiet"}).status, 0);
    // The same number of bytes either way: only the hash tells them apart.
    ASSERT_EQ(text("clean/P.csv").size(), text("other/P.csv").size());
    const std::string record = recordOf("clean/P.csv");

    struct Case {
        const char *what;
        std::function<void()> change;
        const char *said; // null: P loads
    };
    const Case cases[] = {
        {"schema.sql of another export beside the files",
         [this] { write("out/schema.sql", text("other/schema.sql")); },
         // 1,"x" CR LF: the hash of file_record_test's table.
         "holds 7 bytes, hash 383cc4c1fbfc5e12; its block records 7 bytes, hash "},
        {"a byte of the file changed",
         [this] { write("out/P.csv", "2,\"x\"\r\n"); }, "holds 7 bytes, hash "},
        {"a row added to the file",
         [this] { write("out/P.csv", "1,\"x\"\r\n2,\"y\"\r\n"); }, "holds 14 bytes; its block "},
        {"a record that cannot be read",
         [&] {
             std::string schema = text("out/schema.sql");
             schema.replace(schema.find(record), record.size(), "-- file: 7 bytes, hash ?\n");
             write("out/schema.sql", schema);
         },
         "is not of the form \"-- file: N bytes, hash 16 hex digits\""},
        {"no record: a folder written before them",
         [&] {
             std::string schema = text("out/schema.sql");
             schema.erase(schema.find(record), record.size());
             write("out/schema.sql", schema);
         },
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(system(("rm -rf '" + path("out") + "' '" + path("pg") + "' '" + path("back.db") + "' && cp -r '" +
                          path("clean") + "' '" + path("out") + "'")
                             .c_str()),
                  0);
        c.change();
        Outcome loaded = import({path("out"), path("back.db")});
        Outcome converted = import({"--csv=" + path("pg"), path("out")});
        if (!c.said) {
            EXPECT_EQ(loaded.status, 0) << loaded.err;
            EXPECT_EQ(query(path("back.db"), "SELECT a, b FROM P"), "i:1 | t:" + hex("x") + "\n");
            EXPECT_EQ(converted.status, 0) << converted.err;
            EXPECT_EQ(text("pg/P.csv"), "a,b\r\n1,x\r\n");
            continue;
        }
        const std::string start = "ascii-import: P.csv: is not the file its block in " + path("out/schema.sql") +
                                  " (line 5) was written for: ";
        for (const Outcome *o : {&loaded, &converted}) {
            EXPECT_EQ(o->status, 1) << o->err;
            EXPECT_NE(o->err.find(c.said), std::string::npos) << o->err;
            if (strstr(c.said, "holds")) {
                EXPECT_EQ(o->err.find(start + path("out/P.csv") + " holds"), 0u) << o->err;
            }
        }
        EXPECT_EQ(query(path("back.db"), "SELECT count(*) FROM sqlite_schema WHERE name = 'P'"), "i:0\n");
        EXPECT_EQ(query(path("back.db"), "SELECT z FROM Q"), "i:7\n");
        EXPECT_FALSE(exists("pg/P.csv"));
        EXPECT_EQ(text("pg/Q.csv"), "z\r\n7\r\n");
    }
}

// A run whose tables all fail on a full disk leaves schema.sql as it was:
// the blocks of the files already there are not lost.
TEST_F(SchemaRecords, TablesThatFailOnAFullDiskLeaveEveryBlockAsItWas)
{
    std::string disk = path("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0777), 0);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=512k") != 0)
        GTEST_SKIP() << "a 512 KiB tmpfs cannot be mounted (" << strerror(errno)
                     << "): this test needs root and a system that allows mounts";
    struct Unmount {
        std::string at;
        ~Unmount()
        {
            if (umount(at.c_str()) != 0)
                umount2(at.c_str(), MNT_DETACH);
        }
    } unmount{disk};

    Outcome sample = run({"--sample", disk + "/out", "--quiet"});
    ASSERT_EQ(sample.status, 0) << sample.err;
    std::string before = text("disk/out/schema.sql");
    std::string big = model("CREATE TABLE big1(t); CREATE TABLE big2(t);"
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                            "  INSERT INTO big1 SELECT printf('%.500c', 'a') FROM n;"
                            "INSERT INTO big2 SELECT t FROM big1;",
                            "big.db");
    Outcome full = run({big, disk + "/out", "--overwrite=yes", "--quiet"});
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_NE(full.err.find("table big1: "), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("table big2: "), std::string::npos) << full.err;
    EXPECT_FALSE(exists("disk/out/big1.csv"));
    EXPECT_EQ(hex(text("disk/out/schema.sql")), hex(before));

    Outcome loaded = import({disk + "/out", path("back.db")});
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_NE(loaded.out.find("ascii-import: 44 tables"), std::string::npos) << loaded.out;
}

// Runs into one folder take turns: two exports of one table each, started
// while the folder is locked, both wait and both blocks are in schema.sql.
// A run that cannot get the lock in its --busy-timeout exits 2 and writes
// nothing; so does ascii-import --csv into its DIR.
TEST_F(SchemaRecords, RunsIntoOneFolderTakeTurns)
{
    std::string db = model("CREATE TABLE A(x, y, z); CREATE TABLE B(v); INSERT INTO A VALUES(1, 2, 3);"
                           "INSERT INTO B VALUES(4);");
    ASSERT_EQ(mkdir(path("out").c_str(), 0777), 0);
    int held = open(path("out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); // not the runs' own
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    pid_t one = start(ASCII_EXPORT, {db, path("out"), "--table=A"}, path("one.err"));
    pid_t two = start(ASCII_EXPORT, {db, path("out"), "--table=B"}, path("two.err"));
    usleep(300 * 1000);
    int status;
    EXPECT_EQ(waitpid(one, &status, WNOHANG), 0) << "a run did not wait for the folder's lock";
    EXPECT_FALSE(exists("out/A.csv"));
    close(held);
    EXPECT_EQ(statusOf(one), 0) << text("one.err");
    EXPECT_EQ(statusOf(two), 0) << text("two.err");
    std::string schema = text("out/schema.sql");
    EXPECT_NE(schema.find("-- table A\n" + recordOf("out/A.csv") + "CREATE TABLE A(x, y, z);\n"), std::string::npos)
        << schema;
    EXPECT_NE(schema.find("-- table B\n" + recordOf("out/B.csv") + "CREATE TABLE B(v);\n"), std::string::npos)
        << schema;
    Outcome loaded = import({path("out"), path("back.db")});
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(query(path("back.db"), "SELECT * FROM A"), "i:1 | i:2 | i:3\n");

    ASSERT_EQ(mkdir(path("pg").c_str(), 0777), 0);
    struct Case {
        const char *program;
        std::vector<std::string> args;
        std::string folder;
    };
    const Case cases[] = {
        {ASCII_EXPORT, {db, path("out"), "--busy-timeout=100", "--overwrite=yes"}, path("out")},
        {ASCII_IMPORT, {"--csv=" + path("pg"), "--busy-timeout=100", path("out")}, path("pg")},
    };
    for (const Case &c : cases) {
        std::string before = text("out/schema.sql");
        int lock = open(c.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(flock(lock, LOCK_EX), 0);
        Outcome r = runProgram(c.program, c.args);
        close(lock);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(": the folder " + c.folder +
                             " stayed locked by another run using it for 100 ms (--busy-timeout=MS waits "
                             "longer); nothing was written\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(text("out/schema.sql"), before);
        EXPECT_FALSE(exists("pg/A.csv"));
    }
    // With the folder free the same command goes through.
    EXPECT_EQ(import({"--csv=" + path("pg"), "--busy-timeout=100", path("out")}).status, 0);
    EXPECT_EQ(text("pg/A.csv"), "x,y,z\r\n1,2,3\r\n");
}

// ascii-import reads the table files only while no export writes into
// their folder: both ways wait for an export's lock on OUTDIR and give up
// after --busy-timeout, reading nothing; readers share the folder.
TEST_F(SchemaRecords, AnImportWaitsForAnExportIntoItsFolder)
{
    std::string db = model("CREATE TABLE A(x); INSERT INTO A VALUES(1);");
    ASSERT_EQ(run({db, path("out")}).status, 0);
    int held = open(path("out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::vector<std::string> imports[] = {
        {path("out"), path("back.db"), "--busy-timeout=100"},
        {"--csv=" + path("pg"), "--busy-timeout=100", path("out")},
    };
    ASSERT_EQ(flock(held, LOCK_EX), 0); // as an export holds it
    for (const std::vector<std::string> &args : imports) {
        Outcome r = import(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "ascii-import: the folder " + path("out") +
                             " stayed locked by another run writing into it for 100 ms (--busy-timeout=MS waits "
                             "longer); nothing was read\n");
    }
    EXPECT_FALSE(exists("back.db"));
    EXPECT_FALSE(exists("pg"));
    ASSERT_EQ(flock(held, LOCK_SH), 0); // as another import holds it
    for (const std::vector<std::string> &args : imports)
        EXPECT_EQ(import(args).status, 0);
    close(held);
    EXPECT_EQ(query(path("back.db"), "SELECT * FROM A"), "i:1\n");
    EXPECT_EQ(text("pg/A.csv"), "x\r\n1\r\n");
}

} // namespace
