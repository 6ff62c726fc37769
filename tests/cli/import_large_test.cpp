// ascii-import over large input: a value of 100 MB, ten million tiny rows,
// and a run stopped by a signal in the middle of a table. Kept out of the
// valgrind run (scripts/run-tests) by the suite's name.
#include "tests/cli/import_fixture.h"

#include <signal.h>
#include <stdint.h>
#include <sys/stat.h>
#include <time.h>

namespace {

class ImportLarge : public AsciiImport {
protected:
    void SetUp() override
    {
        AsciiImport::SetUp();
        ASSERT_EQ(mkdir(path("out").c_str(), 0777), 0);
    }
};

// A text of 100 MB with every byte the format escapes or pairs spread
// through it, written by ascii-export and loaded back whole.
TEST_F(ImportLarge, AHundredMegabyteValueComesBackWhole)
{
    const size_t size = 100u << 20;
    std::string text(size, 'a');
    const char marks[] = {'"', '\\', '\t', '\r', '\n', ',', '\x83', '\x5c', '\xe3'};
    for (size_t i = 0; i < size; i += 997)
        text[i] = marks[(i / 997) % sizeof marks];
    {
        sqlite3 *db = 0;
        ASSERT_EQ(sqlite3_open(path("model.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE big(id, v)", 0, 0, 0), SQLITE_OK);
        sqlite3_stmt *insert = 0;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO big VALUES(1, ?1)", -1, &insert, 0), SQLITE_OK);
        sqlite3_bind_text(insert, 1, text.data(), (int)text.size(), SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    Outcome exported = run({"--quiet", path("model.db"), path("out")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    Outcome imported = import({"--quiet", path("out"), path("back.db")});
    ASSERT_EQ(imported.status, 0) << imported.err;

    sqlite3 *back = 0;
    ASSERT_EQ(sqlite3_open(path("back.db").c_str(), &back), SQLITE_OK);
    sqlite3_stmt *row = 0;
    ASSERT_EQ(sqlite3_prepare_v2(back, "SELECT typeof(v), v FROM big", -1, &row, 0), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
    EXPECT_STREQ((const char *)sqlite3_column_text(row, 0), "text");
    const char *bytes = (const char *)sqlite3_column_text(row, 1);
    ASSERT_EQ((size_t)sqlite3_column_bytes(row, 1), size);
    EXPECT_TRUE(memcmp(bytes, text.data(), size) == 0);
    EXPECT_EQ(sqlite3_step(row), SQLITE_DONE);
    sqlite3_finalize(row);
    sqlite3_close(back);
}

// Rows of one small number each; the file is written by the test.
std::string tinyRows(int64_t count)
{
    std::string file;
    file.reserve((size_t)count * 9);
    char line[24];
    for (int64_t i = 0; i < count; i++) {
        int length = snprintf(line, sizeof line, "%lld\r\n", (long long)(i % 1000 - 500));
        file.append(line, (size_t)length);
    }
    return file;
}

TEST_F(ImportLarge, TenMillionTinyRows)
{
    const int64_t count = 10000000;
    write("out/tiny.csv", tinyRows(count));
    Outcome imported = import({path("out"), path("tiny.db")});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_TRUE(startsWith(imported.out, "ascii-import: 1 tables, 10000000 rows, ")) << imported.out;
    // Each of -500..499 ten thousand times, in order.
    EXPECT_EQ(query(path("tiny.db"), "SELECT count(*), sum(column1), min(column1), max(column1) FROM tiny"),
              "i:10000000 | i:-5000000 | i:-500 | i:499\n");
    EXPECT_EQ(query(path("tiny.db"), "SELECT column1 FROM tiny WHERE rowid IN (1, 1000, 9999999)"),
              "i:-500\ni:499\ni:498\n");
}

// SIGINT while a table is being loaded: the table's transaction is rolled
// back, the program ends by the signal, and no journal is left for the next
// opener to roll back. A run that finishes first has loaded the table.
TEST_F(ImportLarge, AStopSignalRollsTheTableBackAndLeavesNoJournal)
{
    write("out/first.csv", "1\r\n");
    write("out/tiny.csv", tinyRows(5000000));
    std::string db = model("CREATE TABLE keep(x); INSERT INTO keep VALUES(1);");
    std::string journal = db + "-journal";
    std::vector<std::string> args = {ASCII_IMPORT, "--quiet", path("out"), db};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t child;
    ASSERT_EQ(posix_spawn(&child, ASCII_IMPORT, nullptr, nullptr, argv.data(), environ), 0);
    // Signalled once the load has its journal, or after 5 s at most.
    struct stat info;
    for (int i = 0; i < 5000 && stat(journal.c_str(), &info) != 0; i++) {
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, 0);
    }
    struct timespec pause = {0, 20000000};
    nanosleep(&pause, 0);
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_NE(stat(journal.c_str(), &info), 0) << "a journal is left";
    EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), "ok");
    std::vector<std::string> tables = dataTables(db);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGINT);
        EXPECT_EQ(std::count(tables.begin(), tables.end(), "tiny"), 0) << "a table is left half loaded";
    } else {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(scalar(db, "SELECT count(*) FROM tiny"), "5000000");
    }
    EXPECT_EQ(query(db, "SELECT x FROM keep"), "i:1\n");
}

} // namespace
