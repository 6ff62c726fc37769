// Long tables against the oracle: thousands of values of every length, with
// the bytes that stop a run (CR, LF, quotes, backslashes, high bytes, listed
// bytes) at every position, so that runs, short and long texts and the
// stream's buffer boundaries all meet them. The library's file must be the
// oracle's, byte for byte.
#include "ascii_server.h"
#include "tests/oracle/format_oracle.h"
#include "tests/oracle/library_table.h"
#include "tests/runner/case_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A fixed sequence of pseudo-random numbers.
struct Numbers {
    uint32_t state = 12345;
    uint32_t next()
    {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
};

// A text of the given length: mostly letters, with stop bytes sprinkled in.
std::string textOf(Numbers *numbers, size_t length)
{
    static const char special[] = "\r\n\"\\\t,\x81\x5c\x83\xa1\xfe\xff\x7f";
    std::string text;
    for (size_t i = 0; i < length; i++) {
        uint32_t n = numbers->next();
        text += n % 9 == 0 ? special[n / 9 % (sizeof special - 1)] : (char)('a' + n % 26);
    }
    return text;
}

std::vector<OracleCall> longTable(uint32_t rows)
{
    Numbers numbers;
    std::vector<OracleCall> calls;
    OracleCall c;
    c.kind = ORACLE_OPEN;
    calls.push_back(c);
    c = OracleCall();
    c.kind = ORACLE_CREATE_TABLE;
    c.file = "t.csv";
    c.number = 5;
    calls.push_back(c);
    c = OracleCall();
    c.kind = ORACLE_HEADER;
    c.number = 7;
    calls.push_back(c);
    for (uint32_t row = 0; row < rows; row++) {
        // Lengths sweep 0 to 299, so each sits at every offset of a word and of the buffer.
        size_t length = (row * 7) % 300;
        OracleCall v;
        v.kind = ORACLE_NUM_COLUMN;
        v.number = (int32_t)numbers.next() - (1 << 23);
        calls.push_back(v);
        v = OracleCall();
        v.kind = ORACLE_STR_COLUMN;
        v.text.bytes = textOf(&numbers, length);
        v.number = (int32_t)(row & 1);
        calls.push_back(v);
        v = OracleCall();
        v.kind = ORACLE_LONG_COLUMN;
        v.text.bytes = textOf(&numbers, 300 - length);
        calls.push_back(v);
        v = OracleCall();
        v.kind = ORACLE_REPLACE_COLUMN;
        v.text.bytes = textOf(&numbers, length);
        v.number = 1;
        // Short and long lists, a drop, an LF substitute.
        static const char *const froms[] = {"\t\r", "", "\t", "abcde\n", "\r\n\t,x"};
        static const char *const tos[] = {"tr", "", "\x01", "ABCDEn", "rn\x01;"};
        v.from.bytes = froms[row % 5];
        v.to.bytes = tos[row % 5];
        calls.push_back(v);
        v = OracleCall();
        v.kind = ORACLE_REPLACE_COLUMN;
        v.text.bytes = textOf(&numbers, 300 - length);
        v.number = 0;
        v.from.bytes = "\t";
        v.to.bytes = "t";
        calls.push_back(v);
        v = OracleCall();
        v.kind = ORACLE_SEND_ROW;
        calls.push_back(v);
    }
    return calls;
}

TEST(LongValues, AThousandRowsOfEveryLengthAreTheOraclesBytes)
{
    std::vector<OracleCall> calls = longTable(1000);
    OracleSetup setup;
    setup.message = "exists: %s";
    OracleOutcome expected = runOracle(setup, calls);
    ASSERT_GT(expected.files["t.csv"].size(), 4u * 65536) << "the table must cross the buffer several times";

    char folder[] = "/tmp/ascii-long-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string bytes, error;
    ASSERT_TRUE(libraryTable(calls, folder, &bytes, &error)) << error;
    rmdir(folder);
    EXPECT_EQ(differenceFrom(expected.files["t.csv"], bytes), "");
}

// Values whose stop bytes fall on the last bytes of the stream's buffer,
// at every alignment of the output: each step, quote and line end must
// find its room, and never write past the buffer.
TEST(LongValues, StopsOnTheLastBytesOfTheBuffer)
{
    char folder[] = "/tmp/ascii-edge-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    OracleSetup setup;
    setup.message = "exists: %s";
    for (size_t shift = 0; shift < 16; shift++) {
        for (size_t fill = 65490; fill < 65540; fill++) {
            SCOPED_TRACE(std::to_string(shift) + " then " + std::to_string(fill));
            std::vector<OracleCall> calls(5);
            calls[0].kind = ORACLE_OPEN;
            calls[1].kind = ORACLE_CREATE_TABLE;
            calls[1].file = "t.csv";
            calls[2].kind = ORACLE_LONG_COLUMN; // moves the rest by shift bytes
            calls[2].text.bytes = std::string(shift, 'c');
            calls[3].kind = ORACLE_REPLACE_COLUMN;
            calls[3].text.bytes = std::string(fill, 'a') + "\"\\\n\x83\x5c\t\n\"";
            calls[3].number = 1;
            calls[3].from.bytes = "\t\n";
            calls[3].to.bytes = "tn";
            calls[4].kind = ORACLE_STR_COLUMN;
            calls[4].text.bytes = std::string(fill % 7, 'b') + "\r\n";
            calls[4].number = 1;

            std::string bytes, error;
            ASSERT_TRUE(libraryTable(calls, folder, &bytes, &error)) << error;
            ASSERT_EQ(bytes, runOracle(setup, calls).files["t.csv"]);
        }
    }
    rmdir(folder);
}

// Texts made mostly of bytes that lead or complete double-byte pairs, in
// runs of every length across the places where a path takes its pieces,
// between bytes the column escapes, drops or writes as three bytes, with
// lists that give high bytes and trail bytes substitutes: which byte of a
// run leads a pair depends on every byte before it in the run.
TEST(LongValues, RunsOfDoubleBytesAreTheOraclesBytes)
{
    static const char dense[] = "\x81\x81\x83\x83\xa1\xfe\xff\x80\x5c\x40\x7e\x30" "a\"\\\n\r\t";
    static const char *const froms[] = {"\t\r", "", "\x83", "@a\r", "\x81\n"};
    static const char *const tos[] = {"tr", "", "h", "\nA\x01", "\x01n"};
    Numbers numbers;
    std::vector<OracleCall> calls(2);
    calls[0].kind = ORACLE_OPEN;
    calls[1].kind = ORACLE_CREATE_TABLE;
    calls[1].file = "t.csv";
    for (uint32_t row = 0; row < 2000; row++) {
        // A shift of 0 to 63 bytes before each text, then the text.
        OracleCall shift;
        shift.kind = ORACLE_LONG_COLUMN;
        shift.text.bytes = std::string(row % 64, 's');
        calls.push_back(shift);
        OracleCall v;
        v.kind = row % 3 ? ORACLE_REPLACE_COLUMN : ORACLE_STR_COLUMN;
        size_t length = numbers.next() % 300;
        for (size_t i = 0; i < length; i++) {
            uint32_t n = numbers.next();
            v.text.bytes += n % 5 ? dense[n / 5 % (sizeof dense - 1)] : (char)('a' + n % 26);
        }
        v.number = (int32_t)(row & 1);
        v.from.bytes = froms[row % 5];
        v.to.bytes = tos[row % 5];
        calls.push_back(v);
        OracleCall end;
        end.kind = ORACLE_SEND_ROW;
        calls.push_back(end);
    }
    OracleSetup setup;
    setup.message = "exists: %s";
    const std::string want = runOracle(setup, calls).files["t.csv"];
    char folder[] = "/tmp/ascii-pairs-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string bytes, error;
    ASSERT_TRUE(libraryTable(calls, folder, &bytes, &error)) << error;
    rmdir(folder);
    EXPECT_EQ(differenceFrom(want, bytes), "");
}

} // namespace
