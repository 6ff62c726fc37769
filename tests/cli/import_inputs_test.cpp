// Inputs that are not what they seem: a FIFO, a device or a link to one
// where a file is expected, a schema file too large to read whole, a row
// far wider than any table. Each gives a defined error at once (no wait
// for a writer, no memory in proportion to the input); a link to a regular
// file is read as the file.
#include "tests/cli/import_fixture.h"
#include "tools/common/input_file.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class InputFile : public AsciiImport {};

TEST_F(InputFile, OnlyRegularFilesAreReadAndNothingWaits)
{
    write("file", "abc");
    ASSERT_EQ(symlink(path("file").c_str(), path("link").c_str()), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0); // no writer: a blocking open would wait for ever
    ASSERT_EQ(symlink(path("fifo").c_str(), path("link-to-fifo").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", path("zero").c_str()), 0);
    ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink(path("nowhere").c_str(), path("dangling").c_str()), 0);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string socketPath = path("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(listener, (struct sockaddr *)&address, sizeof address), 0);

    struct Case {
        const char *name;
        bool found;
        const char *why; // "" when the file is read
    };
    const Case cases[] = {
        {"file", true, ""},
        {"link", true, ""},
        {"missing", false, ""},
        {"dangling", false, ""},
        {"fifo", true, "it is a FIFO, not a regular file"},
        {"link-to-fifo", true, "it is a FIFO, not a regular file"},
        {"zero", true, "it is a character device, not a regular file"},
        {"folder", true, "it is a folder, not a regular file"},
        {"socket", true, "it is a socket, not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "left", why;
        bool found = !c.found;
        bool good = readInputFile(path(c.name), 1024, &text, &found, &why);
        EXPECT_EQ(found, c.found);
        if (!*c.why) {
            EXPECT_TRUE(good) << why;
            EXPECT_EQ(text, c.found ? "abc" : "");
        } else {
            EXPECT_FALSE(good);
            EXPECT_EQ(why, "cannot read " + path(c.name) + ": " + c.why);
            EXPECT_EQ(openInputFile(path(c.name), &why), -1);
            EXPECT_EQ(why, c.why);
        }
    }
    close(listener);
}

TEST_F(InputFile, AFileIsReadUpToItsCap)
{
    write("ten", "0123456789");
    std::string text, why;
    bool found;
    EXPECT_TRUE(readInputFile(path("ten"), 10, &text, &found, &why)) << why;
    EXPECT_EQ(text, "0123456789");
    EXPECT_FALSE(readInputFile(path("ten"), 9, &text, &found, &why));
    EXPECT_EQ(why, "cannot read " + path("ten") + ": it holds more than 9 bytes, the most it may");
    EXPECT_EQ(text, "");
    // A sparse file past the schema file's cap is refused before a byte is read.
    ASSERT_EQ(truncate(path("ten").c_str(), (off_t)SCHEMA_FILE_CAP + 1), 0);
    EXPECT_FALSE(readInputFile(path("ten"), SCHEMA_FILE_CAP, &text, &found, &why));
    EXPECT_EQ(why, "cannot read " + path("ten") + ": it holds more than 64 MiB, the most it may");
}

class ImportInputs : public AsciiImport {
protected:
    void SetUp() override
    {
        AsciiImport::SetUp();
        ASSERT_EQ(mkdir(path("out").c_str(), 0777), 0);
    }

    // The importer, killed after 60 s: a run that waits on a FIFO fails
    // here (status 124) instead of holding the test.
    Outcome importBounded(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"60", ASCII_IMPORT});
        return runProgram("/usr/bin/timeout", args);
    }
    Outcome exportBounded(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"60", ASCII_EXPORT});
        return runProgram("/usr/bin/timeout", args);
    }
};

// schema.sql that is no regular file, or too large: both ways of the
// importer refuse it at once, naming it, exit 2, and write nothing; so does
// ascii-export, which would merge its blocks into it, before any table.
TEST_F(ImportInputs, ASchemaFileThatIsNoFileOrTooLargeIsRefused)
{
    write("out/a.csv", "1\r\n");
    struct Case {
        const char *what;
        std::function<void()> make;
        std::string why;
    };
    std::string schema = path("out/schema.sql");
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(schema.c_str(), 0600), 0); }, "it is a FIFO, not a regular file"},
        {"a link to /dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", schema.c_str()), 0); },
         "it is a character device, not a regular file"},
        {"past the cap",
         [&] {
             write("out/schema.sql", "-- table a\n");
             ASSERT_EQ(truncate(schema.c_str(), (off_t)SCHEMA_FILE_CAP + 1), 0);
         },
         "it holds more than 64 MiB, the most it may"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(schema.c_str());
        c.make();
        for (bool csv : {false, true}) {
            Outcome result = csv ? importBounded({"--csv=" + path("csv"), path("out")})
                                 : importBounded({path("out"), path("new.db")});
            EXPECT_EQ(result.status, 2) << result.err;
            EXPECT_EQ(result.err, "ascii-import: cannot read " + schema + ": " + c.why + "\n");
            EXPECT_FALSE(exists("new.db"));
            EXPECT_FALSE(exists("csv"));
        }
        Outcome result = exportBounded({"--sample", "--table=COLOR", path("out")});
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(result.err, "ascii-export: cannot read " + schema + ": " + c.why + "\n");
        EXPECT_FALSE(exists("out/COLOR.csv"));
    }
}

// A table file that is a link to a regular file elsewhere is loaded as the
// file; a FIFO under a table file's name makes nothing wait.
TEST_F(ImportInputs, ALinkedTableFileLoadsAndAFifoWaitsForNothing)
{
    ASSERT_EQ(mkdir(path("elsewhere").c_str(), 0700), 0);
    write("elsewhere/linked.csv", "1,2\r\n");
    ASSERT_EQ(symlink(path("elsewhere/linked.csv").c_str(), path("out/linked.csv").c_str()), 0);
    ASSERT_EQ(mkfifo(path("out/fifo.csv").c_str(), 0600), 0);
    Outcome result = importBounded({path("out"), path("new.db")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(query(path("new.db"), "SELECT * FROM linked"), "i:1 | i:2\n");
    EXPECT_EQ(dataTables(path("new.db")), std::vector<std::string>{"linked"});

    result = importBounded({"--csv=" + path("csv"), path("out")});
    EXPECT_EQ(result.status, 0) << result.err;
    std::string csv;
    EXPECT_TRUE(readWholeFile(path("csv/linked.csv"), &csv));
    EXPECT_EQ(hex(csv), hex("column1,column2\r\n1,2\r\n"));
    EXPECT_FALSE(exists("csv/fifo.csv"));
}

// A row with more values than SQLite's column limit (2,000 by default)
// fails its table at the first value past it, naming the row and the
// field; a row at the limit loads. The rest of the row is never read, so
// 16 MB of commas costs no more memory than a short row.
TEST_F(ImportInputs, ARowWiderThanATableFailsAtTheFieldPastTheLimit)
{
    write("out/wide.csv", "1\r\n" + std::string(2000, ',') + "\r\n");
    write("out/widest.csv", std::string(1999, ',') + "\r\n");
    write("out/commas.csv", std::string(16 << 20, ','));
    std::string failure = ": a row has more values than the limit of 2000, the most columns a table may have";
    std::string wide = "ascii-import: wide.csv: line 2, offset 2003, row 2, field 2001" + failure;
    std::string commas = "ascii-import: commas.csv: line 1, offset 2000, row 1, field 2001" + failure;

    Outcome result = importBounded({path("out"), path("new.db")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, commas + "; nothing of it was loaded\n" + wide + "; nothing of it was loaded\n");
    EXPECT_EQ(dataTables(path("new.db")), std::vector<std::string>{"widest"});
    EXPECT_EQ(scalar(path("new.db"), "SELECT count(*) FROM pragma_table_info('widest')"), "2000");

    result = importBounded({"--csv=" + path("csv"), path("out")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, commas + "\n" + wide + "\n");
    EXPECT_TRUE(exists("csv/widest.csv"));
    EXPECT_FALSE(exists("csv/wide.csv"));
    EXPECT_FALSE(exists("csv/commas.csv"));
}

} // namespace
