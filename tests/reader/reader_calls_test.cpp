// The reader's calls given what they cannot use: null arguments, a file
// that is not there, a refused list, a stream that breaks its promise.
// (What the reader makes of its input is in the reader cases.)
#include "ascii_reader.h"

#include <errno.h>
#include <string.h>

#include <gtest/gtest.h>

namespace {

// One row of one field, a, ended by CR LF. The tests pass its length as 3, which leaves out the
// terminating NUL.
const char someBytes[] = "a\r\n";

TEST(ReaderCalls, AnOpenThatCannotBeDoneLeavesNoReader)
{
    // The pointer starts as its own address, a value that is not null and is never followed, so
    // the null check below proves that the failed open wrote to it. It is set again before each
    // open, because the check before has just found it null.
    ascii_reader *reader = (ascii_reader *)&reader;
    EXPECT_EQ(ascii_readerOpenFile(nullptr, &reader), ASCII_READER_ERR_ARGUMENT);
    EXPECT_EQ(reader, nullptr);
    reader = (ascii_reader *)&reader;
    // Cleared first, so that the ENOENT checked below must have been set during this open and is
    // not left from an earlier call.
    errno = 0;
    EXPECT_EQ(ascii_readerOpenFile("/nonexistent/folder/t.csv", &reader), ASCII_READER_ERR_INPUT);
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(errno, ENOENT);
    reader = (ascii_reader *)&reader;
    // Null bytes are refused here because the length is 1; with length 0 the same null is an empty
    // input, as the next test shows.
    EXPECT_EQ(ascii_readerOpenBuffer(nullptr, 1, &reader), ASCII_READER_ERR_ARGUMENT);
    EXPECT_EQ(reader, nullptr);
    reader = (ascii_reader *)&reader;
    EXPECT_EQ(ascii_readerOpenStream(nullptr, nullptr, &reader), ASCII_READER_ERR_ARGUMENT);
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(ascii_readerOpenFile("t.csv", nullptr), ASCII_READER_ERR_ARGUMENT);
    EXPECT_EQ(ascii_readerOpenBuffer(someBytes, 3, nullptr), ASCII_READER_ERR_ARGUMENT);
}

TEST(ReaderCalls, NoBytesAtAllAreAnEmptyInput)
{
    ascii_reader *reader = nullptr;
    ASSERT_EQ(ascii_readerOpenBuffer(nullptr, 0, &reader), ASCII_READER_OK);
    const ascii_field *fields = nullptr;
    // Starts at 1 so that the 0 expected below has to be written by the call.
    size_t count = 1;
    EXPECT_EQ(ascii_readerNextRow(reader, &fields, &count), ASCII_READER_END);
    EXPECT_EQ(count, 0u);
    ascii_readerClose(reader);
}

TEST(ReaderCalls, ANullReaderOrOutArgumentIsRefused)
{
    const ascii_field *fields = nullptr;
    size_t count = 1;
    EXPECT_EQ(ascii_readerSetFlags(nullptr, 0), ASCII_READER_ERR_ARGUMENT);
    EXPECT_EQ(ascii_readerSetReplacements(nullptr, "", ""), ASCII_READER_ERR_ARGUMENT);
    EXPECT_EQ(ascii_readerSetRowLimit(nullptr, 0), ASCII_READER_ERR_ARGUMENT);
    EXPECT_EQ(ascii_readerSetFieldLimit(nullptr, 0), ASCII_READER_ERR_ARGUMENT);
    EXPECT_EQ(ascii_readerHeader(nullptr), nullptr);
    EXPECT_EQ(ascii_readerNextRow(nullptr, &fields, &count), ASCII_READER_ERR_ARGUMENT);
    EXPECT_EQ(count, 0u);
    // Even without a reader the result is dereferenced at once, so this call has to give a
    // readable error record and not null.
    EXPECT_EQ(ascii_readerError(nullptr)->code, ASCII_READER_ERR_ARGUMENT);
    EXPECT_STRNE(ascii_readerError(nullptr)->message, "");
    ascii_reader_position at;
    // Every byte is set, so the zeros below can only come from the call.
    memset(&at, 0xFF, sizeof at);
    ascii_readerRowPosition(nullptr, &at);
    EXPECT_EQ(at.offset, 0u);
    EXPECT_EQ(at.line, 0u);
    ascii_readerClose(nullptr);

    // From here the reader is a real one with a row to give, so each refusal can only be due to
    // the null out argument.
    ascii_reader *reader = nullptr;
    ASSERT_EQ(ascii_readerOpenBuffer(someBytes, 3, &reader), ASCII_READER_OK);
    EXPECT_EQ(ascii_readerNextRow(reader, nullptr, &count), ASCII_READER_ERR_ARGUMENT);
    EXPECT_EQ(ascii_readerNextRow(reader, &fields, nullptr), ASCII_READER_ERR_ARGUMENT);
    ascii_readerRowPosition(reader, nullptr);
    // The refused calls began nothing: the row is still there.
    ASSERT_EQ(ascii_readerNextRow(reader, &fields, &count), ASCII_READER_ROW);
    EXPECT_EQ(std::string(fields[0].bytes, fields[0].length), "a");
    ascii_readerClose(reader);

    // Values to be overwritten or kept: a refused integer or real leaves its 5 alone, while a
    // refused blob sets the size from 9 to 0.
    int64_t integer = 5;
    double real = 5;
    size_t size = 9;
    EXPECT_EQ(ascii_readerFieldForm(nullptr), ASCII_FORM_TEXT);
    EXPECT_EQ(ascii_readerFieldInteger(nullptr, &integer), ASCII_READER_ERR_ARGUMENT);
    EXPECT_EQ(ascii_readerFieldReal(nullptr, &real), ASCII_READER_ERR_ARGUMENT);
    EXPECT_EQ(ascii_readerFieldBlob(nullptr, nullptr, 0, &size), ASCII_READER_ERR_ARGUMENT);
    EXPECT_EQ(size, 0u);
    // Two unquoted digits, a readable integer, so the refusal comes from the missing out argument
    // and not from the field.
    ascii_field number = {"12", 2, 0};
    EXPECT_EQ(ascii_readerFieldInteger(&number, nullptr), ASCII_READER_ERR_ARGUMENT);
    EXPECT_EQ(ascii_readerFieldBlob(&number, nullptr, 0, nullptr), ASCII_READER_ERR_ARGUMENT);
    EXPECT_EQ(integer, 5);
    EXPECT_EQ(real, 5);
}

// A list refused, whatever the reason, leaves the one given before.
TEST(ReaderCalls, ARefusedListLeavesTheListBefore)
{
    // The six bytes are a quote, a backslash, t, a quote, CR and LF. With the list in force the
    // escaped t reads as TAB; had one of the refused calls cleared or changed that list, it would
    // read as a plain t and the last check would fail.
    static const char tab[] = "\"\\t\"\r\n";
    ascii_reader *reader = nullptr;
    ASSERT_EQ(ascii_readerOpenBuffer(tab, sizeof tab - 1, &reader), ASCII_READER_OK);
    EXPECT_EQ(ascii_readerSetReplacements(reader, "\t", "t"), ASCII_READER_OK);
    EXPECT_EQ(ascii_readerSetReplacements(reader, nullptr, "x"), ASCII_READER_ERR_ARGUMENT);
    EXPECT_EQ(ascii_readerSetReplacements(reader, "x", nullptr), ASCII_READER_ERR_ARGUMENT);
    // Two bytes with one substitute: y would have nothing to turn into.
    EXPECT_EQ(ascii_readerSetReplacements(reader, "xy", "z"), ASCII_READER_ERR_ARGUMENT);
    const ascii_field *fields = nullptr;
    size_t count = 0;
    ASSERT_EQ(ascii_readerNextRow(reader, &fields, &count), ASCII_READER_ROW);
    EXPECT_EQ(std::string(fields[0].bytes, fields[0].length), "\t");
    ascii_readerClose(reader);
}

// Fills exactly the room it was given and lies only in its result: asked for 100 bytes, it writes
// 100 and reports 101. The buffer itself is never overrun.
ptrdiff_t ASCII_SERVER_CALL moreThanAsked(void *, void *buffer, size_t size)
{
    memset(buffer, 'x', size);
    return (ptrdiff_t)size + 1;
}

// A read callback that claims more bytes than there was room for is an
// input that cannot be read, not a reason to trust it.
TEST(ReaderCalls, AStreamThatGivesMoreThanAskedFails)
{
    ascii_reader *reader = nullptr;
    // Opening still succeeds; the false count has to come out as an error from the first row asked
    // for.
    ASSERT_EQ(ascii_readerOpenStream(moreThanAsked, nullptr, &reader), ASCII_READER_OK);
    const ascii_field *fields = nullptr;
    size_t count = 1;
    EXPECT_EQ(ascii_readerNextRow(reader, &fields, &count), ASCII_READER_ERR_INPUT);
    EXPECT_EQ(count, 0u);
    // The error stands at the very start of the input, although the callback did put bytes in the
    // buffer.
    EXPECT_EQ(ascii_readerError(reader)->at.offset, 0u);
    ascii_readerClose(reader);
}

} // namespace
