// The reader's scan (64-byte masks, in-place decoding, refills) against a
// plain reader of the same rules that goes byte by byte, over random inputs
// thick with the bytes the scan stops at.
#include "include/ascii_reader.h"
#include "format/double_byte.h"

#include <gtest/gtest.h>

#include <random>
#include <string.h>
#include <string>
#include <vector>

namespace {

struct Field {
    std::string bytes;
    int quoted;
    bool operator==(const Field &o) const { return bytes == o.bytes && quoted == o.quoted; }
};

struct Reading {
    std::vector<std::vector<Field>> rows;
    int code = 0;         // the error that ended it, or 0
    uint64_t offset = 0;  // where
    bool operator==(const Reading &o) const { return rows == o.rows && code == o.code && offset == o.offset; }
};

// The rules, one byte at a time: a pair is taken whole; a backslash (where
// it escapes) and the byte after it are that byte through the list t -> TAB,
// r -> CR, CR LF after it an escaped LF; CR LF inside quotes is LF; a quote
// closes only before a comma, a line end or the end.
Reading plainRead(const std::string &in, unsigned flags)
{
    Reading reading;
    bool escapes = !(flags & ASCII_READER_NO_ESCAPES);
    bool unquotedEscapes = escapes && !(flags & ASCII_READER_UNQUOTED_LITERAL);
    size_t i = 0, n = in.size();
    auto at = [&](size_t k) { return (unsigned char)in[k]; };
    auto fail = [&](int code, size_t offset) {
        reading.code = code;
        reading.offset = offset;
        return reading;
    };
    while (i < n) {
        std::vector<Field> row;
        bool rowEnds = false;
        while (!rowEnds) {
            Field f = {"", 0};
            size_t quoteAt = i;
            if (i < n && at(i) == '"') {
                f.quoted = 1;
                i++;
            }
            for (;;) {
                if (i >= n) {
                    if (f.quoted)
                        return fail(ASCII_READER_ERR_QUOTE, quoteAt);
                    rowEnds = true;
                    break;
                }
                unsigned char c = at(i);
                if (c == 0)
                    return fail(ASCII_READER_ERR_NUL, i);
                if (i + 1 < n && at(i + 1) != 0 && isPairOf(c, at(i + 1))) {
                    f.bytes += in.substr(i, 2);
                    i += 2;
                    continue;
                }
                if (c == '\\' && (f.quoted ? escapes : unquotedEscapes)) {
                    if (i + 1 >= n)
                        return fail(ASCII_READER_ERR_BACKSLASH, i);
                    unsigned char e = at(i + 1);
                    if (e == 0)
                        return fail(ASCII_READER_ERR_NUL, i + 1);
                    size_t taken = 2;
                    if (e == '\r' && i + 2 < n && at(i + 2) == '\n') {
                        e = '\n';
                        taken = 3;
                    }
                    f.bytes += e == 't' ? '\t' : e == 'r' ? '\r' : (char)e;
                    i += taken;
                    continue;
                }
                bool crlf = c == '\r' && i + 1 < n && at(i + 1) == '\n';
                if (f.quoted) {
                    if (crlf) {
                        f.bytes += '\n';
                        i += 2;
                        continue;
                    }
                    if (c == '"') {
                        if (i + 1 >= n) {
                            i++;
                            rowEnds = true;
                            break;
                        }
                        unsigned char next = at(i + 1);
                        if (next == ',') {
                            i += 2;
                            break;
                        }
                        if (next == '\n' || (next == '\r' && i + 2 < n && at(i + 2) == '\n')) {
                            i += next == '\n' ? 2 : 3;
                            rowEnds = true;
                            break;
                        }
                    }
                } else {
                    if (c == ',') {
                        i++;
                        break;
                    }
                    if (c == '\n' || crlf) {
                        i += crlf ? 2 : 1;
                        rowEnds = true;
                        break;
                    }
                }
                f.bytes += (char)c;
                i++;
            }
            row.push_back(f);
        }
        reading.rows.push_back(row);
    }
    return reading;
}

// A stream that hands the input over in pieces of 1 to 9 bytes, so that
// rows move in the window and refills fall everywhere.
struct Pieces {
    const std::string *input;
    size_t taken;
    std::mt19937 random;
};

ptrdiff_t ASCII_SERVER_CALL readPiece(void *context, void *buffer, size_t size)
{
    Pieces *pieces = (Pieces *)context;
    size_t left = pieces->input->size() - pieces->taken;
    size_t take = 1 + pieces->random() % 9;
    take = take < size ? take : size;
    take = take < left ? take : left;
    memcpy(buffer, pieces->input->data() + pieces->taken, take);
    pieces->taken += take;
    return (ptrdiff_t)take;
}

Reading libraryRead(const std::string &in, unsigned flags, bool inPieces)
{
    Reading reading;
    ascii_reader *reader = 0;
    Pieces pieces = {&in, 0, std::mt19937((unsigned)in.size())};
    if (inPieces)
        EXPECT_EQ(ascii_readerOpenStream(readPiece, &pieces, &reader), ASCII_READER_OK);
    else
        EXPECT_EQ(ascii_readerOpenBuffer(in.data(), in.size(), &reader), ASCII_READER_OK);
    ascii_readerSetFlags(reader, flags | ASCII_READER_NO_HEADER | ASCII_READER_ANY_FIELD_COUNT);
    ascii_readerSetReplacements(reader, "\t\r", "tr");
    const ascii_field *fields;
    size_t count;
    int result;
    while ((result = ascii_readerNextRow(reader, &fields, &count)) == ASCII_READER_ROW) {
        std::vector<Field> row;
        for (size_t k = 0; k < count; k++)
            row.push_back({std::string(fields[k].bytes, fields[k].length), fields[k].quoted});
        reading.rows.push_back(row);
    }
    if (result != ASCII_READER_END) {
        reading.code = result;
        reading.offset = ascii_readerError(reader)->at.offset;
    }
    ascii_readerClose(reader);
    return reading;
}

std::string shownHex(const std::string &bytes)
{
    std::string text;
    char two[4];
    for (unsigned char c : bytes) {
        snprintf(two, sizeof two, "%02X ", c);
        text += two;
    }
    return text;
}

// Runs of letters, so that fields cross the 64-byte blocks and runs are
// moved down over escapes, between the bytes the scan stops at; lead bytes
// before backslashes and quotes; now and then a NUL.
std::string randomInput(std::mt19937 &random)
{
    static const char stops[] = "\",\\\r\n\t\x95\x81\xe0\xa1\x5c\x22tr\x01";
    std::string in;
    size_t length = random() % 400;
    int letters = random() % 4;
    while (in.size() < length) {
        if (letters && random() % 5) {
            in.append(random() % 40, "abcdefgh"[random() % 8]);
        } else {
            in += stops[random() % (sizeof stops - 1)];
        }
    }
    if (random() % 50 == 0)
        in[random() % (in.size() + 1 == 1 ? 1 : in.size())] = '\0';
    return in;
}

TEST(PlainReader, EveryRandomInputReadsAsTheByteByByteRulesSay)
{
    static const unsigned flagSets[] = {0, ASCII_READER_UNQUOTED_LITERAL, ASCII_READER_NO_ESCAPES};
    std::mt19937 random(20261224);
    for (int round = 0; round < 30000; round++) {
        std::string in = randomInput(random);
        unsigned flags = flagSets[round % 3];
        bool inPieces = round % 2;
        Reading want = plainRead(in, flags), got = libraryRead(in, flags, inPieces);
        ASSERT_TRUE(got == want) << "flags " << flags << (inPieces ? ", in pieces" : "") << ", input " << shownHex(in) << "\nerror " << got.code
                                 << " at " << got.offset << ", the plain reader's " << want.code << " at "
                                 << want.offset << "; rows " << got.rows.size() << " and " << want.rows.size();
    }
}

} // namespace
