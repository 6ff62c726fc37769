// Memory while a table is written: no allocation per value or row, the same
// allocations for a table of 10 rows as for one of 1,000,000, and the same
// peak. Every allocation of the process is counted by wrappers around the C
// library's allocator, so this program is not built with the sanitizers,
// which bring their own.
#include "ascii_server.h"

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void __libc_free(void *block);
}

namespace {

struct Counts {
    size_t allocations = 0;
    size_t live = 0; // usable bytes held
    size_t peak = 0;
};
Counts counts;

void took(void *block)
{
    if (!block)
        return;
    counts.allocations++;
    counts.live += malloc_usable_size(block);
    if (counts.live > counts.peak)
        counts.peak = counts.live;
}

void gave(void *block)
{
    if (block)
        counts.live -= malloc_usable_size(block);
}

} // namespace

extern "C" void *malloc(size_t size)
{
    void *block = __libc_malloc(size);
    took(block);
    return block;
}

extern "C" void *calloc(size_t count, size_t size)
{
    void *block = __libc_calloc(count, size);
    took(block);
    return block;
}

extern "C" void *realloc(void *block, size_t size)
{
    gave(block);
    void *moved = __libc_realloc(block, size);
    took(moved ? moved : (size ? nullptr : nullptr));
    if (!moved && size && block)
        counts.live += malloc_usable_size(block); // the old block stays
    return moved;
}

extern "C" void free(void *block)
{
    gave(block);
    __libc_free(block);
}

namespace {

struct TableMemory {
    size_t allocations;     // from create to close
    size_t rowAllocations;  // while the rows were written
    size_t peakAboveStart;  // highest bytes held above those at the create
};

TableMemory exportTable(DatabaseHandle db, const char *path, long rows)
{
    unlink(path);
    Counts start = counts;
    counts.peak = counts.live;
    ascii_serverCreateTable(db, path, 0, 6);
    ascii_serverAppendExportInit(db, 13);
    size_t beforeRows = counts.allocations;
    for (long row = 0; row < rows; row++) {
        ascii_serverSetNumColumn(db, (int32_t)row);
        ascii_serverSetStrColumn(db, "a quoted text\r\nwith a line end", 1);
        ascii_serverSetLongColumn(db, "unquoted");
        ascii_serverSetStrReplaceColumn(db, "escaped \"text\" \\ \t tab and \x83\x5c pair", 1, "\t\r", "tr");
        ascii_serverSetStrReplaceColumn(db, "a text longer than the short ones, long enough to go a word at a time", 1,
                                        "\t", "t");
        ascii_serverSetNumColumn(db, -(int32_t)row);
        ascii_serverSendRow(db);
    }
    size_t rowAllocations = counts.allocations - beforeRows;
    ascii_serverCloseTable(db);
    TableMemory memory = {counts.allocations - start.allocations, rowAllocations, counts.peak - start.live};
    unlink(path);
    return memory;
}

TEST(Memory, ATableOfAMillionRowsTakesWhatATableOfTenTakes)
{
    size_t before = counts.allocations;
    void *volatile probe = malloc(1);
    free(probe);
    if (counts.allocations == before)
        GTEST_SKIP() << "another allocator replaced the counting wrappers (valgrind?)";
    std::string path = "/tmp/ascii-memory-" + std::to_string(getpid()) + ".csv";
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "full mode" : "bare mode");
        DatabaseHandle db = ascii_serverOpenDatabase(0, 0, 0, mode);
        ASSERT_NE(db, 0u);
        // In bare mode a table's file stays open until the next create
        // closes it: a first table makes the tables measured alike.
        exportTable(db, path.c_str(), 1);
        TableMemory small = exportTable(db, path.c_str(), 10);
        TableMemory large = exportTable(db, path.c_str(), 1000000);
        EXPECT_EQ(small.rowAllocations, 0u);
        EXPECT_EQ(large.rowAllocations, 0u);
        EXPECT_EQ(small.allocations, large.allocations);
        EXPECT_EQ(small.peakAboveStart, large.peakAboveStart);
        ascii_serverCloseDatabase(db);
    }
}

} // namespace
