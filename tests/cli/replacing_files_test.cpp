// ascii-export never loses what the user has: the model is never an output
// file, a file is replaced only by a complete successor, and the export
// reads one state of the model however writers go on meanwhile.
#include "tests/cli/cli_fixture.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>

namespace {

// The names in a folder that a run leaves besides the table files: the
// files in its private folders (".tmp-XXXXXX/NAME"), an empty one by its
// name.
std::vector<std::string> temporariesIn(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (struct dirent *entry = readdir(dir)) {
            if (!strstr(entry->d_name, ".tmp-"))
                continue;
            size_t before = names.size();
            if (DIR *inner = opendir((folder + "/" + entry->d_name).c_str())) {
                while (struct dirent *file = readdir(inner))
                    if (strcmp(file->d_name, ".") != 0 && strcmp(file->d_name, "..") != 0)
                        names.push_back(std::string(entry->d_name) + "/" + file->d_name);
                closedir(inner);
            }
            if (names.size() == before)
                names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void pause(int ms)
{
    struct timespec time = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&time, 0);
}

// SQL for a table of n rows of about 40 bytes each.
std::string bigTable(const char *name, int rows)
{
    return std::string("CREATE TABLE ") + name + " (a, b, c);" + "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(rows) + ") INSERT INTO " + name + " SELECT i, 'some text of a row', i * 2.5 FROM n;";
}

TEST_F(AsciiExport, TheModelIsNeverAnOutputFile)
{
    // The model named like its table's file, exported into its own folder,
    // and the same model reached through a hard link in another folder.
    std::string db = model("CREATE TABLE people (name text); INSERT INTO people VALUES ('Ada');", "people.csv");
    std::string before = fileHex("people.csv");
    mkdir(path("linked").c_str(), 0777);
    ASSERT_EQ(link(db.c_str(), path("linked/people.csv").c_str()), 0);
    for (const char *folder : {"", "linked"}) {
        SCOPED_TRACE(folder);
        for (const char *answer : {"--overwrite=yes", "--overwrite=no"}) {
            Outcome r = run({db, path(folder), answer});
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("table people: people.csv is the model itself; not replaced"), std::string::npos)
                << r.err;
            EXPECT_EQ(fileHex("people.csv"), before);
            EXPECT_TRUE(temporariesIn(path(folder)).empty());
        }
    }
}

// Each way a table can end without a new file leaves the old one as it was.
TEST_F(AsciiExport, AFailedCancelledOrRefusedTableLeavesThePreviousFileAsItWas)
{
    std::string db = model("CREATE TABLE t (x); INSERT INTO t VALUES ('fine');"
                           "INSERT INTO t VALUES (CAST(X'610062' AS TEXT));" // a NUL byte fails the table
                           "CREATE TABLE c (x); INSERT INTO c VALUES (1);");
    mkdir(path("out").c_str(), 0777);
    write("out/t.csv", "old t\r\n");
    write("out/c.csv", "old c\r\n");
    Outcome r = run({db, path("out"), "--overwrite=yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("table t: row 2: column x holds a text with a NUL byte"), std::string::npos) << r.err;
    EXPECT_EQ(fileHex("out/t.csv"), "6f6c6420740d0a");
    EXPECT_EQ(fileHex("out/c.csv"), "310d0a"); // the good table is replaced
    r = run({db, path("out"), "--overwrite=cancel"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fileHex("out/c.csv"), "310d0a");
    EXPECT_EQ(fileHex("out/t.csv"), "6f6c6420740d0a");
    EXPECT_TRUE(temporariesIn(path("out")).empty());
}

TEST_F(AsciiExport, NamesThatMustNotBeReplacedAreRefusedWithTheirReason)
{
    std::string db = model("CREATE TABLE folder (x); CREATE TABLE link (x); CREATE TABLE locked (x);"
                           "CREATE TABLE fine (x); INSERT INTO fine VALUES (1);");
    mkdir(path("out").c_str(), 0777);
    mkdir(path("out/folder.csv").c_str(), 0777);
    write("elsewhere", "theirs");
    ASSERT_EQ(symlink(path("elsewhere").c_str(), path("out/link.csv").c_str()), 0);
    write("out/locked.csv", "mine");
    chmod(path("out/locked.csv").c_str(), 0444);
    Outcome r = run({db, path("out"), "--overwrite=yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("table folder: folder.csv is a folder; not replaced"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("table link: link.csv is a symbolic link; not replaced"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("table locked: locked.csv is read-only; not replaced"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("cancelled"), std::string::npos) << r.err;
    EXPECT_EQ(fileHex("elsewhere"), hex("theirs"));
    EXPECT_EQ(fileHex("out/locked.csv"), hex("mine"));
    EXPECT_EQ(fileHex("out/fine.csv"), "310d0a");
    EXPECT_NE(r.out.find("1 tables"), std::string::npos) << r.out;
}

TEST_F(AsciiExport, AReplacedFileKeepsItsModeAndANewOneTakesTheUmasks)
{
    std::string db = model("CREATE TABLE old (x); CREATE TABLE new (x);");
    mkdir(path("out").c_str(), 0777);
    write("out/old.csv", "old");
    chmod(path("out/old.csv").c_str(), 0640);
    Outcome r = run({db, path("out"), "--overwrite=yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat info;
    ASSERT_EQ(stat(path("out/old.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    mode_t mask = umask(0);
    umask(mask);
    ASSERT_EQ(stat(path("out/new.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
}

// Stopped while a table is being written: the temporary and its private
// folder go, the old file stays; killed, the temporary stays in its private
// folder, which no table file is read from, and the next run names it and
// leaves it alone.
TEST_F(AsciiExport, AStoppedRunLeavesThePreviousFileAsItWas)
{
    std::string db = model(bigTable("t", 1500000));
    mkdir(path("out").c_str(), 0777);
    for (int signalNumber : {SIGINT, SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signalNumber);
        write("out/t.csv", "old\r\n");
        int null = open("/dev/null", O_RDWR);
        pid_t child = startProgram(ASCII_EXPORT, {db, path("out"), "--overwrite=yes"}, null, null, null);
        close(null);
        // Stopped once its temporary holds rows.
        bool writing = false;
        for (int i = 0; i < 20000 && !writing; i++) {
            for (const std::string &name : temporariesIn(path("out"))) {
                struct stat info;
                writing = writing || (stat(path("out/" + name).c_str(), &info) == 0 && info.st_size > 65536);
            }
            if (!writing)
                pause(1);
        }
        ASSERT_TRUE(writing);
        kill(child, signalNumber);
        EXPECT_EQ(statusOf(child), 128 + signalNumber);
        EXPECT_EQ(fileHex("out/t.csv"), "6f6c640d0a");
        std::vector<std::string> left = temporariesIn(path("out"));
        if (signalNumber != SIGKILL) {
            EXPECT_TRUE(left.empty());
            continue;
        }
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].compare(0, 5, ".tmp-"), 0) << left[0];
        EXPECT_EQ(left[0].substr(11), "/t.csv") << left[0];
        Outcome r = run({db, path("out"), "--overwrite=yes"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("left by an earlier run that was stopped, not touched: " + left[0]), std::string::npos)
            << r.out;
        EXPECT_EQ(temporariesIn(path("out")), left);
    }
}

// A terminal for the child: it asks there, and the test answers.
struct Terminal {
    int master = -1, slave = -1;
    Terminal()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    }
    ~Terminal()
    {
        close(slave);
        close(master);
    }
    // What the child wrote, up to and including text; false after 20 s.
    bool waitFor(const std::string &text, std::string *seen)
    {
        for (int i = 0; i < 2000 && seen->find(text) == std::string::npos; i++) {
            struct pollfd ready = {master, POLLIN, 0};
            if (poll(&ready, 1, 10) == 1) {
                char bytes[512];
                ssize_t got = read(master, bytes, sizeof bytes);
                if (got > 0)
                    seen->append(bytes, got);
            }
        }
        return seen->find(text) != std::string::npos;
    }
};

// Whether the child has the file open, within 20 s.
bool hasOpen(pid_t child, const std::string &file)
{
    std::string fds = "/proc/" + std::to_string(child) + "/fd";
    for (int i = 0; i < 20000; i++, pause(1)) {
        DIR *dir = opendir(fds.c_str());
        if (!dir)
            continue;
        bool found = false;
        while (struct dirent *entry = readdir(dir)) {
            char target[4096];
            ssize_t length = readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
            found = found || (length > 0 && std::string(target, length) == file);
        }
        closedir(dir);
        if (found)
            return true;
    }
    return false;
}

void execute(const std::string &file, const char *sql)
{
    sqlite3 *db = 0;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char *message = 0;
    EXPECT_EQ(sqlite3_exec(db, sql, 0, 0, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// A writer commits an order and its line while the export waits at its
// question between the two tables: neither file has them.
TEST_F(AsciiExport, AllTablesAreReadAsOfOneMoment)
{
    std::string db = model("PRAGMA journal_mode = WAL;"
                           "CREATE TABLE orders (id); INSERT INTO orders VALUES (1);"
                           "CREATE TABLE order_lines (order_id); INSERT INTO order_lines VALUES (1);");
    mkdir(path("out").c_str(), 0777);
    write("out/order_lines.csv", "old");
    Terminal terminal;
    ASSERT_GE(terminal.slave, 0);
    pid_t child = startProgram(ASCII_EXPORT, {db, path("out")}, terminal.slave, terminal.slave, terminal.slave);
    std::string seen;
    ASSERT_TRUE(terminal.waitFor("order_lines.csv exists; replace it? [y]es, [n]o, [a]ll: yes to every later file too, "
                                 "[s]kip all: no to every later file too, [c]ancel: ", &seen)) << seen;
    execute(db, "INSERT INTO orders VALUES (2); INSERT INTO order_lines VALUES (2);");
    ASSERT_EQ(::write(terminal.master, "y\n", 2), 2);
    terminal.waitFor("in ", &seen);
    EXPECT_EQ(statusOf(child), 0) << seen;
    EXPECT_EQ(fileHex("out/orders.csv"), "310d0a");
    EXPECT_EQ(fileHex("out/order_lines.csv"), "310d0a");
}

// "a" and "s" answer for the file asked about and every later one: the
// question is not asked again, and a later file gets the same answer.
TEST_F(AsciiExport, AllAndSkipAllAnswerForEveryLaterFile)
{
    std::string db = model("CREATE TABLE a (x); INSERT INTO a VALUES (1);"
                           "CREATE TABLE b (x); INSERT INTO b VALUES (2);"
                           "CREATE TABLE c (x); INSERT INTO c VALUES (3);");
    struct Case {
        const char *answer, *folder;
        const char *a, *b, *c; // the files' hex after the run
    } cases[] = {
        {"a\n", "yes", "310d0a", "320d0a", "330d0a"},
        {"s\n", "no", "6f6c64", "6f6c64", "330d0a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        std::string out = c.folder;
        mkdir(path(out).c_str(), 0777);
        write(out + "/a.csv", "old");
        write(out + "/b.csv", "old");
        Terminal terminal;
        ASSERT_GE(terminal.slave, 0);
        pid_t child = startProgram(ASCII_EXPORT, {db, path(out)}, terminal.slave, terminal.slave, terminal.slave);
        std::string seen;
        ASSERT_TRUE(terminal.waitFor("a.csv exists; replace it?", &seen)) << seen;
        ASSERT_EQ(::write(terminal.master, c.answer, 2), 2);
        terminal.waitFor(" in ", &seen);
        EXPECT_EQ(statusOf(child), 0) << seen;
        EXPECT_EQ(seen.find("b.csv exists"), std::string::npos) << seen;
        EXPECT_EQ(fileHex(out + "/a.csv"), c.a);
        EXPECT_EQ(fileHex(out + "/b.csv"), c.b);
        EXPECT_EQ(fileHex(out + "/c.csv"), c.c);
    }
}

// The import cannot know a file's rows before its end (a text may hold
// line breaks), but it knows the file's bytes: its progress line counts
// them "of N".
TEST_F(AsciiExport, ImportProgressCountsTheFilesBytesOfItsSize)
{
    mkdir(path("out").c_str(), 0777);
    std::string rows;
    for (int i = 0; i < 3000; i++)
        rows += std::to_string(i) + ",\"row\"\r\n";
    write("out/t.csv", rows);
    Terminal terminal;
    ASSERT_GE(terminal.slave, 0);
    pid_t child = startProgram(ASCII_IMPORT, {path("out"), path("new.db")}, terminal.slave, terminal.slave,
                               terminal.slave);
    std::string seen;
    terminal.waitFor(" s\n", &seen);
    terminal.waitFor("ascii-import: 1 tables", &seen);
    EXPECT_EQ(statusOf(child), 0) << seen;
    EXPECT_NE(seen.find("t.csv: 0 rows, 0 of " + std::to_string(rows.size()) + " bytes (0%)"), std::string::npos)
        << seen;
}

// A writer holds the lock of a rollback-journal model: the export waits
// for it, and names the wait; past the timeout it gives up, naming it too.
TEST_F(AsciiExport, AWritersLockIsWaitedForUpToTheTimeout)
{
    std::string db = model("CREATE TABLE t (x); INSERT INTO t VALUES (1);");
    sqlite3 *writer = 0;
    ASSERT_EQ(sqlite3_open(db.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; INSERT INTO t VALUES (2);", 0, 0, 0), SQLITE_OK);

    Outcome r = run({db, path("out"), "--busy-timeout=100"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("stayed locked by a writer for 100 ms (--busy-timeout=MS waits longer)"), std::string::npos)
        << r.err;
    EXPECT_FALSE(exists("out"));

    // The lock goes once the export has had the model open for a while.
    std::string outFile = path("summary");
    int null = open("/dev/null", O_RDWR), out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = startProgram(ASCII_EXPORT, {db, path("out")}, null, out, null);
    close(null);
    close(out);
    EXPECT_TRUE(hasOpen(child, db));
    pause(200);
    sqlite3_exec(writer, "COMMIT", 0, 0, 0);
    sqlite3_close(writer);
    r.status = statusOf(child);
    readWholeFile(outFile, &r.out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileHex("out/t.csv"), "310d0a320d0a");
    EXPECT_NE(r.out.find("s for a writer's lock"), std::string::npos) << r.out;
}

// A writer killed in the middle of a transaction, after its small cache
// spilled changed pages into the model: its journal is hot, and only a
// connection that may write can roll it back. The export says so and how,
// and leaves the model and the journal as they were.
TEST_F(AsciiExport, AHotJournalIsNamedAndLeftAlone)
{
    std::string db = model(bigTable("t", 3000));
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        sqlite3 *handle = 0;
        if (sqlite3_open(db.c_str(), &handle) != SQLITE_OK ||
            sqlite3_exec(handle, "PRAGMA cache_size = 2; BEGIN; UPDATE t SET b = b || b;", 0, 0, 0) != SQLITE_OK)
            _exit(1);
        kill(getpid(), SIGKILL);
    }
    ASSERT_EQ(statusOf(writer), 128 + SIGKILL);
    std::string model = fileHex("model.db"), journal = fileHex("model.db-journal");
    ASSERT_NE(journal, "(no file)");

    Outcome r = run({db, path("out")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ascii-export: the model " + db + " has a journal left by a writer that stopped in the middle "
                     "of a transaction (" + db + "-journal); it needs that journal rolled back before it can be "
                     "read: open it once with sqlite3 as a user who may write it and its folder (sqlite3 " + db +
                     " 'PRAGMA schema_version'); nothing was changed\n");
    EXPECT_FALSE(exists("out"));
    EXPECT_EQ(fileHex("model.db"), model);
    EXPECT_EQ(fileHex("model.db-journal"), journal);
}

TEST_F(AsciiExport, OutsideBytesInNamesReachTheTerminalEscaped)
{
    // Each name beside the one its escaped file name is: both are refused
    // and named.
    std::string db = model("CREATE TABLE \"\x1b[2Jx\nascii-export: 9 tables\" (a);"
                           "CREATE TABLE \"%1B[2Jx%0Aascii-export: 9 tables\" (a);"
                           "CREATE TABLE \"bad\xff/\" (a); CREATE TABLE \"bad\xff%2F\" (a);");
    Outcome r = run({db, path("out")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\xff"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("table \\x1B[2Jx\\x0Aascii-export: 9 tables: its file name %1B[2Jx%0Aascii-export: 9 "
                         "tables.csv is also the table %1B[2Jx%0Aascii-export: 9 tables's"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("table bad\\xFF/: its file name bad\\xFF%2F.csv is also the table bad\\xFF%2F's"),
              std::string::npos)
        << r.err;
}

// Standard output closed, or a pipe whose reader has gone: the files are
// written all the same and the status says how the tables went.
TEST_F(AsciiExport, AClosedStandardOutputChangesNothing)
{
    std::string db = model("CREATE TABLE t (x); INSERT INTO t VALUES (1);");
    std::string command = std::string("'") + ASCII_EXPORT + "' '" + db + "' '" + path("out") + "' --overwrite=yes";
    EXPECT_EQ(system((command + " >&- 2>/dev/null").c_str()), 0);
    EXPECT_EQ(fileHex("out/t.csv"), "310d0a");
    EXPECT_EQ(fileHex("model.db").substr(0, 8), "53514c69"); // "SQLi": the model is untouched
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[0]);
    int null = open("/dev/null", O_RDWR);
    pid_t child = startProgram(ASCII_EXPORT, {db, path("out"), "--overwrite=yes"}, null, pipeEnds[1], null);
    close(pipeEnds[1]);
    close(null);
    EXPECT_EQ(statusOf(child), 0);
}

} // namespace
