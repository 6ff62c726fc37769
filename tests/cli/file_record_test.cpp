// The hash that schema.sql's records hold, and the record line itself: the
// hash's values are fixed by its definition (content_hash.h), so a folder
// written by one build is checked by every later one.
#include "tools/common/content_hash.h"
#include "tools/common/file_record.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <string>

namespace {

std::string bytesUpTo(int count)
{
    std::string bytes;
    for (int i = 0; i < count; i++)
        bytes += (char)i;
    return bytes;
}

// Values worked out from the definition alone, by a separate program: every
// stripe length around 32, a NUL (the padding's byte), a table file's row.
TEST(ContentHash, GivesTheValuesItsDefinitionGives)
{
    std::string kilobyte;
    for (int i = 0; i < 4; i++)
        kilobyte += bytesUpTo(256);
    kilobyte += "tail";
    const struct {
        std::string bytes;
        uint64_t hash;
    } cases[] = {
        {"", 0xa886af88fe147b3aull},
        {"a", 0x4f7fde3da35bd8aaull},
        {std::string(1, '\0'), 0x8858ccdcf82c1b47ull},
        {"abc", 0x3103a71217f3966dull},
        {bytesUpTo(31), 0x1f8f90390c991042ull},
        {bytesUpTo(32), 0xafcd266efaba1530ull},
        {bytesUpTo(33), 0xeef89e67909010d8ull},
        {"1,\"x\"\r\n", 0x383cc4c1fbfc5e12ull},
        {kilobyte, 0x9c25eb79bfadee09ull},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(contentHashOf(c.bytes.data(), c.bytes.size()), c.hash) << c.bytes.size() << " bytes";
        // Any split into pieces gives the same value: the file is read in
        // pieces whose ends fall anywhere in a stripe.
        for (size_t first = 0; first <= c.bytes.size(); first += 1 + first / 7)
            for (size_t second = first; second <= c.bytes.size(); second += 5 + second / 3) {
                ContentHash hash;
                contentHashStart(&hash);
                contentHashAdd(&hash, c.bytes.data(), first);
                contentHashAdd(&hash, c.bytes.data() + first, second - first);
                contentHashAdd(&hash, c.bytes.data() + second, c.bytes.size() - second);
                ASSERT_EQ(contentHashEnd(&hash), c.hash) << c.bytes.size() << " bytes cut at " << first << ", "
                                                         << second;
            }
    }
}

// Every byte of every lane counts, and so does a NUL added at the end (the
// padding is zeros: only the length tells the two apart).
TEST(ContentHash, EveryBitAndTheLengthCount)
{
    std::string bytes = bytesUpTo(70);
    uint64_t plain = contentHashOf(bytes.data(), bytes.size());
    for (size_t i = 0; i < bytes.size(); i++)
        for (int bit = 0; bit < 8; bit++) {
            std::string changed = bytes;
            changed[i] = (char)(changed[i] ^ (1 << bit));
            EXPECT_NE(contentHashOf(changed.data(), changed.size()), plain) << "byte " << i << ", bit " << bit;
        }
    std::string longer = bytes + '\0';
    EXPECT_NE(contentHashOf(longer.data(), longer.size()), plain);
}

TEST(FileRecord, ItsLineIsReadBackAndNothingElseIs)
{
    FileRecord record;
    record.known = true;
    record.bytes = 1234567;
    record.hash = 0x00ab00cd00ef0012ull;
    std::string line = fileRecordLine(record);
    EXPECT_EQ(line, "-- file: 1234567 bytes, hash 00ab00cd00ef0012\n");
    FileRecord back;
    ASSERT_TRUE(readFileRecordLine(line.substr(0, line.size() - 1), &back));
    EXPECT_TRUE(back.known);
    EXPECT_EQ(back.bytes, record.bytes);
    EXPECT_EQ(back.hash, record.hash);

    // Lines that start as a record and are none: a table fails on them
    // rather than load unchecked.
    const char *const bad[] = {
        "-- file: ",
        "-- file: 12 bytes, hash 00ab00cd00ef001",    // 15 digits
        "-- file: 12 bytes, hash 00ab00cd00ef00123",  // 17
        "-- file: 12 bytes, hash 00AB00CD00EF0012",   // upper case
        "-- file: -12 bytes, hash 00ab00cd00ef0012",
        "-- file: 012 bytes, hash 00ab00cd00ef0012",
        "-- file: 12 byte, hash 00ab00cd00ef0012",
        "-- file: 99999999999999999999 bytes, hash 00ab00cd00ef0012",
        "-- file: 12 bytes, hash 00ab00cd00ef0012 ",
    };
    for (const char *text : bad) {
        EXPECT_TRUE(isFileRecordLine(text)) << text;
        EXPECT_FALSE(readFileRecordLine(text, &back)) << text;
    }
    EXPECT_FALSE(isFileRecordLine("-- files are kept"));
    EXPECT_FALSE(isFileRecordLine("--file: 12 bytes, hash 00ab00cd00ef0012"));
}

// The record is taken through a descriptor whose offset is wherever the
// writer left it, and leaves it there.
TEST(FileRecord, IsTakenFromTheWholeFileWhateverTheDescriptorsOffset)
{
    char name[] = "/tmp/file-record-test-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    std::string bytes = bytesUpTo(200);
    for (int i = 0; i < 20000; i++) // more than one piece of the read-back (128 KiB)
        bytes += "1,\"row\"\r\n";
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    FileRecord record;
    std::string why;
    ASSERT_TRUE(recordFile(fd, &record, &why)) << why;
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), (off_t)bytes.size());
    EXPECT_EQ(record.bytes, (int64_t)bytes.size());
    EXPECT_EQ(record.hash, contentHashOf(bytes.data(), bytes.size()));
    EXPECT_TRUE(fileMatchesRecord(fd, record, &why)) << why;

    FileRecord other = record;
    other.hash ^= 1;
    EXPECT_FALSE(fileMatchesRecord(fd, other, &why));
    EXPECT_EQ(why.find("holds " + std::to_string(bytes.size()) + " bytes, hash "), 0u) << why;
    close(fd);
    unlink(name);

    EXPECT_FALSE(recordFile(ReadingFile(name).fd, &record, &why));
    EXPECT_EQ(why, "cannot be read back: No such file or directory");
}

} // namespace
