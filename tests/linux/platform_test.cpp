// The Linux platform layer, measured against what the library expects of
// each Win32 operation it stands in for.
#include "ascii_server.h"
#include "output/table_stream.h"
#include "platform.h"
#include "platform/linux/faults.h"
#include "platform/linux/handles.h"
#include "tests/runner/case_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

TEST(MemoryHandles, AreSmallNonZeroValuesAndRecogniseWhatIsNotLive)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, 24);
    ASSERT_NE(block, nullptr);
    EXPECT_LE((uintptr_t)block, 0xFFFFFFFFu);
    unsigned char *bytes = (unsigned char *)GlobalLock(block);
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 24; i++)
        EXPECT_EQ(bytes[i], 0) << "byte " << i;
    EXPECT_NE(bytes, (void *)block) << "a handle is not the address";
    EXPECT_EQ(GlobalLock(block), bytes) << "the block does not move while it lives";
    EXPECT_TRUE(GlobalUnlock(block)) << "one lock is still held";
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block)) << "nothing left to undo";
    EXPECT_EQ(GlobalFree(block), nullptr);

    // Freed, never issued, zero: all recognised.
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalFree(block), block);
    EXPECT_EQ(GlobalLock((HGLOBAL)0), nullptr);
    EXPECT_EQ(GlobalLock((HGLOBAL)(uintptr_t)0x000FFFFF), nullptr);
    EXPECT_EQ(GlobalLock((HGLOBAL)(uintptr_t)0x123456789ull), nullptr);
}

TEST(MemoryHandles, AReusedSlotGetsANewHandle)
{
    HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 8);
    GlobalFree(first);
    HGLOBAL second = GlobalAlloc(GMEM_MOVEABLE, 8);
    EXPECT_NE(first, second);
    EXPECT_EQ(GlobalLock(first), nullptr) << "the old handle stays dead";
    EXPECT_NE(GlobalLock(second), nullptr);
    GlobalUnlock(second);
    GlobalFree(second);
}

// The table has room for every slot the 20 bits name and refuses the next;
// the last slot's handle is found like the first's.
TEST(MemoryHandles, TheTableHoldsEverySlotTheEncodingAllowsAndNoMore)
{
    std::vector<uint32_t> issued;
    while (uint32_t handle = issueHandle(HANDLE_MEMORY, &issued, 1))
        issued.push_back(handle);
    EXPECT_EQ(handleTable.used.load(), SLOT_MASK);
    ASSERT_FALSE(issued.empty());
    uint32_t last = issued.back();
    EXPECT_EQ(last & SLOT_MASK, SLOT_MASK) << "the last slot is number 2^20 - 2";
    HandleEntry *entry = findHandle(last, HANDLE_MEMORY);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->data, &issued);
    EXPECT_EQ(findHandle(last, HANDLE_RESOURCE), nullptr);

    // A slot freed in a full table is the one reused.
    retireHandle(last);
    issued.pop_back();
    uint32_t again = issueHandle(HANDLE_MEMORY, &issued, 1);
    EXPECT_EQ(again & SLOT_MASK, last & SLOT_MASK);
    EXPECT_NE(again, last);
    EXPECT_EQ(findHandle(last, HANDLE_MEMORY), nullptr);
    issued.push_back(again);

    for (uint32_t handle : issued)
        retireHandle(handle);
}

TEST(MemoryHandles, NotZeroedBlocksAreFilledAndFixedBlocksRefused)
{
    HLOCAL block = LocalAlloc(LMEM_MOVEABLE, 4);
    unsigned char *bytes = (unsigned char *)LocalLock(block);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], 0xA5) << "a reliance on zeros must show";
    LocalUnlock(block);
    EXPECT_EQ(LocalFree(block), nullptr);
    EXPECT_EQ(GlobalAlloc(0, 4), nullptr) << "the library asks for moveable blocks only";
}

TEST(MemoryHandles, AllocationFaultRefusesTheNthBlockOnce)
{
    platformFaults.failAllocation = 2;
    HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 4);
    HGLOBAL second = GlobalAlloc(GMEM_MOVEABLE, 4);
    HGLOBAL third = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    GlobalFree(first);
    GlobalFree(third);
    resetPlatformFaults();
}

TEST(Strings, AccessTellsFilesAndFoldersFromNothing)
{
    char folder[] = "/tmp/ascii-access-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string file = std::string(folder) + "/f";
    close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    EXPECT_EQ(_access(folder, 0), 0);
    EXPECT_EQ(_access(file.c_str(), 0), 0);
    EXPECT_LT(_access((file + "x").c_str(), 0), 0);
    EXPECT_LT(_access("", 0), 0);
    EXPECT_LT(_access(nullptr, 0), 0);
    unlink(file.c_str());
    rmdir(folder);
}

TEST(Strings, LoadStringCutsToTheBufferAndKeepsModulesApart)
{
    std::string longText(300, 'x');
    AsciiHostString first[] = {{2999, "first"}, {1, longText.c_str()}};
    AsciiHostString second[] = {{2999, "second"}};
    ModuleHandle a = ascii_hostCreateStringModule(first, 2);
    ModuleHandle b = ascii_hostCreateStringModule(second, 1);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    char buffer[256];
    EXPECT_EQ(LoadStringA((HINSTANCE)a, 2999, buffer, 256), 5);
    EXPECT_STREQ(buffer, "first");
    EXPECT_EQ(LoadStringA((HINSTANCE)b, 2999, buffer, 256), 6);
    EXPECT_STREQ(buffer, "second");
    EXPECT_EQ(LoadStringA((HINSTANCE)a, 1, buffer, 256), 255);
    EXPECT_EQ(std::string(buffer), longText.substr(0, 255));
    EXPECT_EQ(LoadStringA((HINSTANCE)a, 2, buffer, 256), 0) << "a missing string";
    EXPECT_STREQ(buffer, "");
    ascii_hostDestroyStringModule(a);
    EXPECT_EQ(LoadStringA((HINSTANCE)a, 2999, buffer, 256), 0) << "a destroyed module";
    EXPECT_EQ(LoadStringA((HINSTANCE)0, 2999, buffer, 256), 0);
    ascii_hostDestroyStringModule(b);
    EXPECT_EQ(ascii_hostCreateStringModule(nullptr, 1), 0u);
}

int32_t answerYes(void *userData, const char *, const char *, uint32_t style)
{
    *(uint32_t *)userData = style;
    return ASCII_ANSWER_YES;
}

TEST(MessageBoxes, GoToTheInstalledHandlerOrCannotBeShown)
{
    EXPECT_EQ(MessageBoxA(0, "text", "caption", MB_OK), ASCII_ANSWER_UNSHOWN) << "no handler: the box cannot be shown";
    uint32_t style = 0;
    ascii_hostSetMessageHandler(answerYes, &style);
    EXPECT_EQ(MessageBoxA(0, "text", 0, ASCII_BOX_OVERWRITE), ASCII_ANSWER_YES);
    EXPECT_EQ(style, ASCII_BOX_OVERWRITE);
    ascii_hostSetMessageHandler(nullptr, nullptr);
}

TEST(Resources, OnlyTheLibraryModuleHasThemAndUnknownIdsAreNotFound)
{
    HGLOBAL anyBlock = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_EQ(FindResourceA((HMODULE)anyBlock, MAKEINTRESOURCEA(1), RT_RCDATA), nullptr);
    EXPECT_EQ(FindResourceA((HMODULE)0, MAKEINTRESOURCEA(1), RT_RCDATA), nullptr);
    EXPECT_EQ(LockResource((HGLOBAL)0), nullptr);
    EXPECT_FALSE(FreeResource(anyBlock)) << "a memory block is not a resource";
    GlobalFree(anyBlock);
}

// The table stream, written to a scratch file and read back: the layer's
// open, hand-over and close on their own, and the bytes the exports put in
// its buffer, which reach the disk as they stand.
class TableStreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/ascii-stream-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
        path_ = folder_ + "/t.csv";
    }
    void TearDown() override
    {
        resetPlatformFaults();
        ascii_hostSetMessageHandler(nullptr, nullptr);
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }
    std::string disk()
    {
        std::string bytes;
        EXPECT_TRUE(readWholeFile(path_, &bytes));
        return bytes;
    }
    // A bare-mode database (no catalogue) with a table file open at name.
    DatabaseHandle bareTable(const char *name)
    {
        DatabaseHandle db = ascii_serverOpenDatabase(0, 0, 0, 1);
        EXPECT_NE(db, 0u);
        EXPECT_EQ(ascii_serverCreateTable(db, name, 0, 0), SERVER_OK);
        return db;
    }
    std::string folder_;
    std::string path_;
};

// Every byte value in one text of each kind: the plain column leaves the CR
// out, the escaped one puts a backslash before the quote and the backslash;
// both write the LF as CR LF. Nothing else changes on the way to the disk.
TEST_F(TableStreamTest, EveryByteOfATextReachesTheDiskAsTheColumnWritesIt)
{
    std::string all;
    for (int b = 1; b < 256; b++)
        all += (char)b;
    DatabaseHandle db = bareTable(path_.c_str());
    EXPECT_EQ(ascii_serverSetStrColumn(db, all.c_str(), 0), SERVER_OK);
    EXPECT_EQ(ascii_serverSetStrReplaceColumn(db, all.c_str(), 0, "", ""), SERVER_OK);
    EXPECT_EQ(ascii_serverSendRow(db), SERVER_OK);
    EXPECT_EQ(ascii_serverCloseDatabase(db), SERVER_OK);
    // 01 to ff in order, but for the bytes each column changes.
    auto through = [](const std::map<int, std::string> &changed) {
        std::string h;
        for (int b = 1; b < 256; b++) {
            auto c = changed.find(b);
            h += c != changed.end() ? c->second : hex(std::string(1, (char)b));
        }
        return h;
    };
    std::string plain = through({{0x0a, "0d0a"}, {0x0d, ""}});
    std::string escaped = through({{0x0a, "0d0a"}, {0x22, "5c22"}, {0x5c, "5c5c"}});
    EXPECT_EQ(hex(disk()), plain + "2c" + escaped + "0d0a");
}

// Rows of one byte each fill the buffer many times over, so that a row's
// CR LF falls at every place of it, the buffer's end among them.
TEST_F(TableStreamTest, RowEndsAtEveryPlaceOfTheBufferReachTheDiskWhole)
{
    DatabaseHandle db = bareTable(path_.c_str());
    std::string expected;
    for (int i = 0; i < 100000; i++) {
        char value[2] = {(char)('a' + i % 26), 0};
        ascii_serverSetStrColumn(db, value, 0);
        ASSERT_EQ(ascii_serverSendRow(db), SERVER_OK);
        expected += value;
        expected += "\r\n";
    }
    EXPECT_EQ(ascii_serverCloseDatabase(db), SERVER_OK);
    EXPECT_EQ(disk(), expected);
}

TEST_F(TableStreamTest, TruncatesAnExistingFile)
{
    FILE *file = fopen(path_.c_str(), "wb");
    fputs("old contents", file);
    fclose(file);
    TableStream *stream = tableStreamOpen(path_.c_str());
    ASSERT_NE(stream, nullptr);
    *stream->next++ = 'x';
    EXPECT_EQ(tableStreamClose(stream), 0);
    EXPECT_EQ(disk(), "x");
}

// A bare-mode CloseTable writes out what the stream holds; once a hand-over
// has failed, the row ends and CloseTable say so, and nothing after the
// failure reaches the disk.
TEST_F(TableStreamTest, AFailedWriteIsStickyAndReportedByTheRowEndAndCloseTable)
{
    platformFaults.failWriteAtByte = 5;
    DatabaseHandle db = bareTable(path_.c_str());
    ascii_serverSetStrColumn(db, "abc", 0); // 5 bytes on disk: still fits
    EXPECT_EQ(ascii_serverSendRow(db), SERVER_OK);
    EXPECT_EQ(ascii_serverCloseTable(db), SERVER_OK);
    ascii_serverSetStrColumn(db, "def", 0);
    EXPECT_EQ(ascii_serverSendRow(db), SERVER_OK) << "not handed over yet";
    EXPECT_EQ(ascii_serverCloseTable(db), SERVER_FAILED);
    ascii_serverSetStrColumn(db, "ghi", 0);
    EXPECT_EQ(ascii_serverSendRow(db), SERVER_FAILED);
    EXPECT_EQ(ascii_serverCloseTable(db), SERVER_FAILED);
    EXPECT_EQ(ascii_serverCloseDatabase(db), SERVER_OK);
    EXPECT_EQ(hex(disk()), "6162630d0a");
}

int32_t answerYesToAll(void *, const char *, const char *, uint32_t)
{
    return IDYES;
}

TEST_F(TableStreamTest, ARealFullDiskIsReported)
{
    ascii_hostSetMessageHandler(answerYesToAll, nullptr); // /dev/full exists: replace it
    DatabaseHandle db = bareTable("/dev/full");
    ascii_serverSetStrColumn(db, "row", 0);
    EXPECT_EQ(ascii_serverSendRow(db), SERVER_OK) << "not handed over yet";
    EXPECT_EQ(ascii_serverCloseTable(db), SERVER_FAILED);
    EXPECT_EQ(ascii_serverSendRow(db), SERVER_FAILED);
    EXPECT_EQ(ascii_serverCloseDatabase(db), SERVER_OK);
}

TEST_F(TableStreamTest, OpenAndCloseFaultsHappenOnce)
{
    platformFaults.failOpen = true;
    EXPECT_EQ(tableStreamOpen(path_.c_str()), nullptr);
    TableStream *stream = tableStreamOpen(path_.c_str());
    ASSERT_NE(stream, nullptr);
    platformFaults.failClose = true;
    EXPECT_NE(tableStreamClose(stream), 0);
    stream = tableStreamOpen(path_.c_str());
    EXPECT_EQ(tableStreamClose(stream), 0);
    EXPECT_EQ(tableStreamOpen("/nonexistent-folder/x"), nullptr);
}

std::vector<uint32_t> shownStyles;

int32_t recordStyle(void *, const char *, const char *, uint32_t style)
{
    shownStyles.push_back(style);
    return style == ASCII_BOX_OVERWRITE ? ASCII_ANSWER_YES : ASCII_ANSWER_OK;
}

// Linux only: a symbolic link as the name's last part is never opened
// through. One planted where a new file is to be made (pointing nowhere)
// makes no file where it points; one to a file gets the prompt, then the
// open fails and the file is untouched. A link above the last part is
// followed.
TEST_F(TableStreamTest, ALinkAsTheNamesLastPartIsNeverOpenedThrough)
{
    struct LinkCase {
        const char *what;
        bool targetExists;
        std::vector<uint32_t> boxes;
    };
    const LinkCase cases[] = {
        {"pointing nowhere", false, {ASCII_BOX_OPEN_FAILURE}},
        {"to a file", true, {ASCII_BOX_OVERWRITE, ASCII_BOX_OPEN_FAILURE}},
    };
    std::string target = folder_ + "/target", link = folder_ + "/link.csv", above = folder_ + "/above";
    ascii_hostSetMessageHandler(recordStyle, nullptr);
    for (const LinkCase &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.targetExists) {
            int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_EQ(write(fd, "theirs", 6), 6);
            close(fd);
        }
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        shownStyles.clear();
        DatabaseHandle db = ascii_serverOpenDatabase(0, 0, 0, 1);
        EXPECT_EQ(ascii_serverCreateTable(db, link.c_str(), 0, 0), SERVER_FAILED);
        ascii_serverSetStrColumn(db, "rows", 0);
        ascii_serverSendRow(db);
        EXPECT_EQ(ascii_serverCloseDatabase(db), SERVER_OK);
        EXPECT_EQ(shownStyles, c.boxes);
        struct stat info;
        if (c.targetExists) {
            std::string bytes;
            EXPECT_TRUE(readWholeFile(target, &bytes));
            EXPECT_EQ(bytes, "theirs");
            ASSERT_EQ(stat(target.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u);
        } else {
            EXPECT_NE(lstat(target.c_str(), &info), 0);
        }
        ASSERT_EQ(lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        unlink(link.c_str());
        unlink(target.c_str());
    }
    ASSERT_EQ(symlink(folder_.c_str(), above.c_str()), 0);
    DatabaseHandle db = bareTable((above + "/t.csv").c_str());
    EXPECT_EQ(ascii_serverCloseDatabase(db), SERVER_OK);
    EXPECT_EQ(disk(), "");
    unlink(above.c_str());
}

TEST(LoadNotification, GaveTheLibraryItsOwnModule)
{
    EXPECT_EQ(liveHandleCount(HANDLE_LIBRARY), 1u);
}

} // namespace
