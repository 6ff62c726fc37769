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

TEST(Strings, LtoaGivesSignedDecimalAndTheBitsInOtherRadixes)
{
    struct {
        int32_t value;
        int radix;
        const char *text;
    } cases[] = {
        {0, 10, "0"},          {7, 10, "7"},           {-7, 10, "-7"},
        {INT32_MAX, 10, "2147483647"}, {INT32_MIN, 10, "-2147483648"}, {1000000, 10, "1000000"},
        {-1, 16, "ffffffff"},  {255, 16, "ff"},        {5, 2, "101"},
    };
    for (const auto &c : cases) {
        char text[40];
        EXPECT_STREQ(_ltoa(c.value, text, c.radix), c.text) << c.value << " in radix " << c.radix;
    }
}

// The decimal text is worked out without a branch on the value, lane by
// lane: every digit count, both sides of every power of ten, and a stride
// through the whole range against the C library's own text.
TEST(Strings, LtoaDecimalMatchesPrintfOverTheWholeRange)
{
    auto check = [](int32_t value) {
        char expected[16], text[40];
        snprintf(expected, sizeof expected, "%d", (int)value);
        ASSERT_STREQ(_ltoa(value, text, 10), expected);
    };
    for (int64_t power = 1; power <= 1000000000; power *= 10)
        for (int64_t near = power - 2; near <= power + 2; near++) {
            check((int32_t)near);
            check((int32_t)-near);
        }
    check(INT32_MAX);
    check(INT32_MIN);
    for (int64_t value = INT32_MIN; value <= INT32_MAX; value += 2654435) // about 1,600 values
        check((int32_t)value);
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

// The table stream, written to a scratch file and read back.
class TableStreamTest : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/ascii-stream-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
    }
    void TearDown() override
    {
        resetPlatformFaults();
        unlink(path_.c_str());
    }
    std::string disk()
    {
        std::string bytes;
        EXPECT_TRUE(readWholeFile(path_, &bytes));
        return bytes;
    }
    std::string path_;
};

TEST_F(TableStreamTest, WritesEveryLfAsCrLfAndNoOtherByteChanged)
{
    TableStream *stream = tableStreamOpen(path_.c_str());
    ASSERT_NE(stream, nullptr);
    std::string all;
    for (int b = 0; b < 256; b++)
        all += (char)b;
    tableStreamWrite(stream, all.data(), all.size());
    tableStreamPut(stream, '\n');
    tableStreamPut(stream, '\r');
    EXPECT_EQ(tableStreamClose(stream), 0);
    std::string expected = all.substr(0, 10) + "\r" + all.substr(10) + "\r\n\r";
    EXPECT_EQ(disk(), expected);
}

TEST_F(TableStreamTest, ACrLfIsNeverSplitAcrossTheBuffer)
{
    // Enough line ends to fill the buffer several times over, at every offset.
    TableStream *stream = tableStreamOpen(path_.c_str());
    std::string expected;
    for (int i = 0; i < 100000; i++) {
        tableStreamPut(stream, 'a' + i % 26);
        tableStreamPut(stream, '\n');
        expected += (char)('a' + i % 26);
        expected += "\r\n";
    }
    EXPECT_EQ(tableStreamClose(stream), 0);
    EXPECT_EQ(disk(), expected);
}

TEST_F(TableStreamTest, TruncatesAnExistingFile)
{
    FILE *file = fopen(path_.c_str(), "wb");
    fputs("old contents", file);
    fclose(file);
    TableStream *stream = tableStreamOpen(path_.c_str());
    tableStreamPut(stream, 'x');
    EXPECT_EQ(tableStreamClose(stream), 0);
    EXPECT_EQ(disk(), "x");
}

TEST_F(TableStreamTest, AFailedWriteIsStickyAndReportedByFlushAndClose)
{
    platformFaults.failWriteAtByte = 5;
    TableStream *stream = tableStreamOpen(path_.c_str());
    tableStreamWrite(stream, "abc\n", 4); // 5 bytes on disk: still fits
    EXPECT_EQ(tableStreamFlush(stream), 0);
    EXPECT_FALSE(tableStreamFailed(stream));
    tableStreamWrite(stream, "def", 3);
    EXPECT_NE(tableStreamFlush(stream), 0);
    EXPECT_TRUE(tableStreamFailed(stream));
    tableStreamWrite(stream, "ghi", 3);
    EXPECT_TRUE(tableStreamFailed(stream));
    EXPECT_NE(tableStreamClose(stream), 0);
    EXPECT_EQ(disk(), "abc\r\n");
}

TEST_F(TableStreamTest, ARealFullDiskIsReported)
{
    TableStream *stream = tableStreamOpen("/dev/full");
    ASSERT_NE(stream, nullptr);
    tableStreamWrite(stream, "row\n", 4);
    EXPECT_NE(tableStreamFlush(stream), 0);
    EXPECT_TRUE(tableStreamFailed(stream));
    EXPECT_NE(tableStreamClose(stream), 0);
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

TEST(LoadNotification, GaveTheLibraryItsOwnModule)
{
    EXPECT_EQ(liveHandleCount(HANDLE_LIBRARY), 1u);
}

} // namespace
