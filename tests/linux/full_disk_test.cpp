// A real full disk: a 64 KiB tmpfs mounted for each test (as root), filled
// by a table. The failure must be reported by the first row end after the
// stream has failed and at the latest by the close; a close that says OK
// means every byte of the table is on the disk.
#include "ascii_server.h"
#include "tests/linux/probes.h"
#include "tests/runner/case_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <string>

namespace {

// One table written by the test, with the bytes it asked for kept beside it.
struct Table {
    DatabaseHandle db;
    std::string path;
    std::string sent; // what the file holds when every byte reached the disk
};

// One row: a number and a text of width bytes. The row end must say FAILED
// exactly when the stream has failed.
int32_t sendRow(Table *table, int32_t number, size_t width)
{
    std::string text(width, (char)('a' + number % 26));
    EXPECT_EQ(ascii_serverSetNumColumn(table->db, number), SERVER_OK);
    EXPECT_EQ(ascii_serverSetLongColumn(table->db, text.c_str()), SERVER_OK);
    int32_t result = ascii_serverSendRow(table->db);
    table->sent += std::to_string(number) + "," + text + "\r\n";
    EXPECT_EQ(result, streamHasFailed(table->db) ? SERVER_FAILED : SERVER_OK) << "row " << number;
    return result;
}

std::string onDisk(const std::string &path)
{
    std::string bytes;
    EXPECT_TRUE(readWholeFile(path, &bytes)) << path;
    return bytes;
}

// The table's close: OK only with every byte on the disk, and what is on
// the disk is always the start of what was sent.
int32_t closeTable(Table *table)
{
    int32_t result = ascii_serverCloseTable(table->db);
    std::string disk = onDisk(table->path);
    EXPECT_EQ(disk, table->sent.substr(0, disk.size())) << "the disk holds bytes that were never sent";
    if (result == SERVER_OK) {
        EXPECT_EQ(disk.size(), table->sent.size()) << "closed with OK, yet bytes are missing";
    }
    return result;
}

class FullDisk : public testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/ascii-full-disk-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        if (mount("tmpfs", folder, "tmpfs", 0, "size=64k") != 0) {
            int error = errno;
            rmdir(folder);
            folder_.clear();
            GTEST_SKIP() << "a 64 KiB tmpfs cannot be mounted at " << folder << " (" << strerror(error)
                         << "): this test needs root and a system that allows mounts";
        }
    }

    void TearDown() override
    {
        if (folder_.empty())
            return;
        if (umount(folder_.c_str()) != 0)
            umount2(folder_.c_str(), MNT_DETACH);
        rmdir(folder_.c_str());
    }

    Table create(DatabaseHandle db, const char *name)
    {
        Table table = {db, folder_ + "/" + name, ""};
        EXPECT_EQ(ascii_serverCreateTable(db, table.path.c_str(), 0, 2), SERVER_OK) << name;
        return table;
    }

    std::string folder_;
};

std::string modeName(const testing::TestParamInfo<int32_t> &info)
{
    return info.param == 0 ? "FullMode" : "BareMode";
}

// Rows until one fails, then the close: both say FAILED and the disk holds
// the start of the table. The host removes the partial file, as a host
// does, and the next, smaller table fits: every call says OK and the file
// is whole.
TEST_P(FullDisk, FillingATableIsReportedAndTheNextTableThatFitsIsWhole)
{
    Holdings before = holdings();
    DatabaseHandle db = ascii_serverOpenDatabase(0, 0, 0, GetParam());
    ASSERT_NE(db, 0u);

    Table big = create(db, "big.csv");
    int rows = 0;
    while (rows < 1000 && sendRow(&big, rows, 1000) == SERVER_OK)
        rows++;
    ASSERT_LT(rows, 1000) << "1 MB of rows fitted on a 64 KiB disk";
    EXPECT_EQ(sendRow(&big, rows + 1, 10), SERVER_FAILED) << "a failed stream stays failed";
    EXPECT_EQ(closeTable(&big), SERVER_FAILED);
    EXPECT_LT(onDisk(big.path).size(), big.sent.size());
    ASSERT_EQ(unlink(big.path.c_str()), 0);

    // In bare mode the full file is still open; the create closes it, and
    // only then is its space free again.
    Table small = create(db, "small.csv");
    for (int r = 0; r < 20; r++)
        EXPECT_EQ(sendRow(&small, r, 1000), SERVER_OK);
    EXPECT_EQ(closeTable(&small), SERVER_OK);
    EXPECT_EQ(ascii_serverCloseDatabase(db), SERVER_OK);
    EXPECT_TRUE(onDisk(small.path) == small.sent) << "the table that fitted is not whole";
    expectSameHoldings(before, holdings());
}

// A table small enough to wait in the stream's buffer, on a disk that is
// already full: the rows may all say OK, the close may not.
TEST_P(FullDisk, ATableThatNeverReachesTheDiskFailsAtTheLatestAtItsClose)
{
    std::string filler = folder_ + "/filler";
    int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    char block[4096];
    memset(block, 'f', sizeof block);
    while (write(fd, block, sizeof block) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    close(fd);

    Holdings before = holdings();
    DatabaseHandle db = ascii_serverOpenDatabase(0, 0, 0, GetParam());
    ASSERT_NE(db, 0u);
    Table table = create(db, "t.csv");
    for (int r = 0; r < 3; r++)
        sendRow(&table, r, 10);
    EXPECT_EQ(closeTable(&table), SERVER_FAILED);
    EXPECT_EQ(ascii_serverCloseDatabase(db), SERVER_OK);
    expectSameHoldings(before, holdings());
}

INSTANTIATE_TEST_SUITE_P(Modes, FullDisk, testing::Values(0, 1), modeName);

} // namespace
