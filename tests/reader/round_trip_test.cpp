// What the export library writes, read back by the reader, over seeded
// random values (deterministic, thousands of rows):
//   - texts of the escaped column, quoted, with a list the reader can undo
//     (substitutes distinct, and none a quote, a backslash or a listed
//     byte) read back as exactly those texts;
//   - a lone lead byte right before a byte that gets a backslash (the
//     format's one ambiguity) gives a defined result: the lead and the
//     backslash come back as a pair;
//   - everything else (plain texts quoted or not, numbers, dropped bytes,
//     lists that cannot be undone, escaped texts unquoted) gives rows or a
//     defined error, and writing again what was read, by the same calls,
//     gives the same bytes.
#include "ascii_reader.h"
#include "ascii_server.h"
#include "format/double_byte.h"
#include "tests/runner/case_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::mt19937 Random;

size_t below(Random &random, size_t n)
{
    return (size_t)(random() % n);
}

// A replacement list as the writer and the reader are given it.
struct List {
    std::string from, to;
};

#define NOT_LISTED (-1)

// The writer's substitute for byte: the one at its first position in the
// list, REPLACE_DROP, or NOT_LISTED.
int substituteFor(const List &list, unsigned char byte)
{
    size_t at = list.from.find((char)byte);
    if (at == std::string::npos || at >= list.to.size())
        return NOT_LISTED;
    return (unsigned char)list.to[at];
}

// True when the reader's pair walk, started at from, stands at the last
// byte of bytes and that byte pairs with a backslash after it.
bool lastStepPairsWithBackslash(const std::string &bytes, size_t from)
{
    if (bytes.size() == from)
        return false;
    size_t walk = from;
    while (walk < bytes.size() - 1)
        walk += isPairOf((unsigned char)bytes[walk], (unsigned char)bytes[walk + 1]) ? 2 : 1;
    return walk == bytes.size() - 1 && isPairOf((unsigned char)bytes.back(), '\\');
}

// The bytes the escaped column writes for a text (without quotes), by the
// writer's walk: pairs whole, a backslash before a quote or backslash, a
// listed byte as a backslash and its substitute or left out, LF as CR LF.
// ambiguous: the reader, walking the written bytes from the last escape,
// would take one of the escape's backslashes as a pair's trail.
struct Escaped {
    std::string bytes;
    bool ambiguous = false;
};

Escaped escapedBytes(const std::string &text, const List &list)
{
    Escaped e;
    size_t walkFrom = 0; // the reader's walk starts again after each escape
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char byte = (unsigned char)text[i];
        if (i + 1 < text.size() && isPairOf(byte, (unsigned char)text[i + 1])) {
            e.bytes += text.substr(i++, 2);
            continue;
        }
        int escaped = byte == '"' || byte == '\\' ? byte : substituteFor(list, byte);
        if (escaped == NOT_LISTED) {
            e.bytes += byte == '\n' ? std::string("\r\n") : std::string(1, (char)byte);
        } else if (escaped != REPLACE_DROP) {
            e.ambiguous = e.ambiguous || lastStepPairsWithBackslash(e.bytes, walkFrom);
            e.bytes += '\\';
            e.bytes += escaped == '\n' ? std::string("\r\n") : std::string(1, (char)escaped);
            walkFrom = e.bytes.size();
        }
    }
    return e;
}

// ---- values, rows and tables

enum ValueKind { NUMBER, PLAIN, ESCAPED };

struct Value {
    ValueKind kind = PLAIN;
    std::string text;
    int32_t number = 0;
    bool quoted = false;
};

typedef std::vector<std::vector<Value>> Rows;

// A field as the reader gave it.
struct Field {
    std::string bytes;
    bool quoted;
    int form;
};

struct Reading {
    std::vector<std::vector<Field>> rows;
    int error = ASCII_READER_OK; // the error that ended the reading, if one did
    ascii_reader_error at = {0, {0, 0, 0, 0}, ""};
};

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/ascii-reader-round-trip-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
        path_ = folder_ + "/t.csv";
        db_ = ascii_serverOpenDatabase(0, 0, 0, 0);
        ASSERT_NE(db_, 0u);
    }
    void TearDown() override
    {
        ascii_serverCloseDatabase(db_);
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }

    // The table file the library writes for rows; texts of the escaped
    // column with list.
    std::string written(const Rows &rows, const List &list)
    {
        unlink(path_.c_str());
        EXPECT_EQ(ascii_serverCreateTable(db_, path_.c_str(), 0, 0), SERVER_OK);
        for (const std::vector<Value> &row : rows) {
            for (const Value &v : row) {
                if (v.kind == NUMBER)
                    ascii_serverSetNumColumn(db_, v.number);
                else if (v.kind == PLAIN)
                    ascii_serverSetStrColumn(db_, v.text.c_str(), v.quoted);
                else
                    ascii_serverSetStrReplaceColumn(db_, v.text.c_str(), v.quoted, list.from.c_str(),
                                                    list.to.c_str());
            }
            EXPECT_EQ(ascii_serverSendRow(db_), SERVER_OK);
        }
        EXPECT_EQ(ascii_serverCloseTable(db_), SERVER_OK);
        std::string bytes;
        EXPECT_TRUE(readWholeFile(path_, &bytes));
        return bytes;
    }

    // The file read to its end, or to an error that stays.
    Reading read(unsigned flags, const List &list)
    {
        Reading reading;
        ascii_reader *reader = 0;
        EXPECT_EQ(ascii_readerOpenFile(path_.c_str(), &reader), ASCII_READER_OK);
        EXPECT_EQ(ascii_readerSetFlags(reader, flags), ASCII_READER_OK);
        EXPECT_EQ(ascii_readerSetReplacements(reader, list.from.c_str(), list.to.c_str()), ASCII_READER_OK);
        for (;;) {
            const ascii_field *fields = 0;
            size_t count = 0;
            int result = ascii_readerNextRow(reader, &fields, &count);
            if (result != ASCII_READER_ROW && result != ASCII_READER_ERR_FIELD_COUNT) {
                reading.error = result;
                reading.at = *ascii_readerError(reader);
                break;
            }
            std::vector<Field> row;
            for (size_t i = 0; i < count; i++)
                row.push_back({std::string(fields[i].bytes, fields[i].length), fields[i].quoted == 1,
                               ascii_readerFieldForm(&fields[i])});
            reading.rows.push_back(row);
        }
        ascii_readerClose(reader);
        return reading;
    }

    std::string folder_, path_;
    DatabaseHandle db_ = 0;
};

// ---- random values

bool pairsWithBackslashByRange(unsigned byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// A byte that pairs with a backslash after it: 0x81-0x9F or 0xE0-0xFC.
unsigned char randomLead(Random &random)
{
    unsigned n = (unsigned)below(random, 31 + 29);
    return (unsigned char)(n < 31 ? 0x81 + n : 0xE0 + (n - 31));
}

// The bytes texts and lists are made of: all of 0x01-0xFF, or only those
// below the lead bytes, where no two bytes ever pair.
#define ALL_BYTES 0xFF
#define NO_LEADS 0x80

// A text of bytes 0x01-top that leans to the bytes that matter: quotes,
// backslashes, commas, line ends, the list's bytes and substitutes, lead
// bytes and pairs (some with a backslash trail).
std::string randomText(Random &random, const List &list, unsigned top = ALL_BYTES)
{
    size_t roll = below(random, 100);
    size_t length = roll < 70 ? below(random, 13) : roll < 95 ? 13 + below(random, 48) : 61 + below(random, 340);
    std::string text;
    while (text.size() < length) {
        size_t kind = below(random, 100);
        if (kind < 25) {
            text += (char)(1 + below(random, top));
        } else if (kind < 40) {
            text += "\"\\,\r\n"[below(random, 5)];
        } else if (kind < 52 && !list.from.empty()) {
            text += list.from[below(random, list.from.size())];
        } else if (kind < 60 && !list.to.empty()) {
            char substitute = list.to[below(random, list.to.size())];
            if (substitute != REPLACE_DROP)
                text += substitute;
        } else if (kind < 90 && top < 0x81) {
            text += (char)(1 + below(random, top));
        } else if (kind < 75) {
            text += (char)randomLead(random);
        } else if (kind < 90) {
            text += (char)randomLead(random);
            size_t trail = below(random, 4);
            text += trail == 0 ? '\\' : trail == 1 ? (char)(0x40 + below(random, 0x3F)) : (char)(0x80 + below(random, 0x7D));
        } else {
            text += "abz09AZ"[below(random, 7)];
        }
    }
    return text;
}

// A list the reader can undo: up to five bytes (now and then a quote or a
// backslash, which are never replaced, or a byte listed twice), each with
// a substitute of its own that is no quote, backslash, listed byte or drop.
List invertibleList(Random &random, unsigned top = ALL_BYTES)
{
    List list;
    size_t entries = below(random, 6);
    for (size_t i = 0; i < entries; i++) {
        size_t roll = below(random, 10);
        if (roll == 0)
            list.from += below(random, 2) ? '"' : '\\';
        else if (roll == 1 && !list.from.empty())
            list.from += list.from[below(random, list.from.size())];
        else
            list.from += (char)(1 + below(random, top));
    }
    for (size_t i = 0; i < list.from.size(); i++) {
        unsigned char to;
        do
            to = (unsigned char)(2 + below(random, top - 1));
        while (to == '"' || to == '\\' || list.from.find((char)to) != std::string::npos ||
               list.to.find((char)to) != std::string::npos);
        list.to += (char)to;
    }
    return list;
}

// One or two of the things that make a list impossible to undo.
List uninvertibleList(Random &random, unsigned top)
{
    List list = invertibleList(random, top);
    if (list.from.empty()) {
        list.from = "a";
        list.to = "b";
    }
    size_t breaks = 1 + below(random, 2);
    for (size_t b = 0; b < breaks; b++) {
        size_t at = below(random, list.to.size());
        switch (below(random, 4)) {
        case 0: list.to[at] = REPLACE_DROP; break;
        case 1: list.to[at] = list.to[below(random, list.to.size())]; break; // two bytes, one substitute
        case 2: list.to[at] = below(random, 2) ? '"' : '\\'; break;
        case 3: list.to[at] = list.from[below(random, list.from.size())]; break; // a listed byte
        }
    }
    return list;
}

List listWithDrops(Random &random, unsigned top)
{
    List list = invertibleList(random, top);
    list.from += (char)(1 + below(random, top));
    list.to += (char)REPLACE_DROP;
    for (size_t i = 0; i + 1 < list.to.size(); i++)
        if (below(random, 3) == 0)
            list.to[i] = REPLACE_DROP;
    return list;
}

// A text of the escaped column whose written bytes are not ambiguous.
std::string unambiguousText(Random &random, const List &list, unsigned top = ALL_BYTES)
{
    for (;;) {
        std::string text = randomText(random, list, top);
        if (!escapedBytes(text, list).ambiguous)
            return text;
    }
}

std::string describe(const std::string &bytes)
{
    return "hex(" + hex(bytes) + ")";
}

// ---- the properties

TEST_F(RoundTrip, EscapedTextsReadBackAsWritten)
{
    Random random(20240611);
    size_t rowsRead = 0;
    for (int file = 0; file < 300; file++) {
        List list = invertibleList(random);
        size_t columns = 1 + below(random, 6);
        Rows rows(1 + below(random, 30));
        std::string expected;
        for (std::vector<Value> &row : rows) {
            for (size_t c = 0; c < columns; c++) {
                Value v;
                v.kind = ESCAPED;
                v.quoted = true;
                v.text = unambiguousText(random, list);
                expected += std::string(c ? "," : "") + "\"" + escapedBytes(v.text, list).bytes + "\"";
                row.push_back(v);
            }
            expected += "\r\n";
        }
        std::string bytes = written(rows, list);
        // The model of the writer that told the ambiguous texts apart
        // writes what the library writes.
        ASSERT_EQ(hex(bytes), hex(expected)) << "file " << file;

        Reading reading = read(0, list);
        SCOPED_TRACE("file " + std::to_string(file) + ", list " + describe(list.from) + " -> " + describe(list.to));
        EXPECT_EQ(reading.error, ASCII_READER_END) << reading.at.message << " at offset " << reading.at.at.offset;
        ASSERT_EQ(reading.rows.size(), rows.size());
        for (size_t r = 0; r < rows.size(); r++) {
            ASSERT_EQ(reading.rows[r].size(), columns) << "row " << r + 1;
            for (size_t c = 0; c < columns; c++) {
                EXPECT_TRUE(reading.rows[r][c].quoted);
                EXPECT_EQ(describe(reading.rows[r][c].bytes), describe(rows[r][c].text))
                    << "row " << r + 1 << ", field " << c + 1;
            }
        }
        rowsRead += reading.rows.size();
    }
    EXPECT_GT(rowsRead, 3000u);
}

TEST_F(RoundTrip, ALoneLeadBeforeAnEscapeComesBackPairedWithTheBackslash)
{
    Random random(7041);
    for (int file = 0; file < 500; file++) {
        List list = invertibleList(random);
        // The escaped bytes a lone lead can stand before: a quote, and the
        // listed bytes that no lead takes as a trail.
        std::string escapedAfterALead = "\"";
        for (char c : list.from)
            if (substituteFor(list, (unsigned char)c) != NOT_LISTED &&
                substituteFor(list, (unsigned char)c) != REPLACE_DROP && !pairTests.trail[(unsigned char)c])
                escapedAfterALead += c;
        std::string prefix = unambiguousText(random, list) + "a";
        unsigned char lead;
        do
            lead = randomLead(random); // one the list leaves alone
        while (list.from.find((char)lead) != std::string::npos);
        ASSERT_TRUE(pairsWithBackslashByRange(lead));
        std::string text = prefix + (char)lead + escapedAfterALead[below(random, escapedAfterALead.size())] +
                           randomText(random, list);
        ASSERT_TRUE(escapedBytes(text, list).ambiguous) << describe(text);

        Value v;
        v.kind = ESCAPED;
        v.quoted = true;
        v.text = text;
        written(Rows{{v}}, list);
        Reading reading = read(0, list);
        SCOPED_TRACE("file " + std::to_string(file) + ": " + describe(text) + ", list " + describe(list.from) +
                     " -> " + describe(list.to));
        EXPECT_TRUE(reading.error == ASCII_READER_END || reading.error == ASCII_READER_ERR_QUOTE ||
                    reading.error == ASCII_READER_ERR_BACKSLASH)
            << reading.error;
        // The row may fail as a whole: an escaped quote taken as a byte can
        // close the field before a comma, and a quote then opens the next.
        if (reading.rows.empty()) {
            EXPECT_EQ(reading.error, ASCII_READER_ERR_QUOTE);
            continue;
        }
        std::string pair = prefix + (char)lead + '\\';
        EXPECT_EQ(describe(reading.rows[0][0].bytes.substr(0, pair.size())), describe(pair));
    }
}

// The kinds of tables whose texts need not come back as written. Where
// sameBytes, what was read, written again by the same calls, is what was
// there. It is not where bytes may pair and the list drops bytes or cannot
// be undone: a dropped byte can bring a listed lead byte next to a trail it
// then pairs with (list B4 16 -> L 01: B4 16 62 is written \L 62, read
// B4 62, and written again B4 62), and a byte that comes back as another
// can pair where the first did not (list a -> \: A1 5C is written
// A1 \\, read A1 61, written again A1 61). Those kinds are read for a
// defined result only, and again with no byte above 0x80, where the bytes
// hold.
struct Kind {
    const char *name;
    ValueKind texts;
    int quoting;   // 1 always quoted, 0 never, -1 either
    bool numbers;  // numbers among the texts
    int list;      // 0 none, 1 one the reader can undo, 2 with drops, 3 one it cannot undo
    unsigned top;  // ALL_BYTES or NO_LEADS
    bool sameBytes;
};

const Kind kinds[] = {
    {"plain texts, quoted", PLAIN, 1, false, 0, ALL_BYTES, true},
    {"plain texts, unquoted", PLAIN, 0, false, 0, ALL_BYTES, true},
    {"plain texts and numbers", PLAIN, -1, true, 0, ALL_BYTES, true},
    {"escaped texts, unquoted", ESCAPED, 0, false, 1, ALL_BYTES, true},
    {"escaped texts and numbers", ESCAPED, -1, true, 1, ALL_BYTES, true},
    {"escaped texts with dropped bytes", ESCAPED, -1, false, 2, ALL_BYTES, false},
    {"escaped texts with dropped bytes, no leads", ESCAPED, -1, false, 2, NO_LEADS, true},
    {"escaped texts with lists that cannot be undone", ESCAPED, -1, false, 3, ALL_BYTES, false},
    {"escaped texts with lists that cannot be undone, no leads", ESCAPED, -1, false, 3, NO_LEADS, true},
};

TEST_F(RoundTrip, WhatIsReadWrittenAgainGivesTheSameBytes)
{
    Random random(90210);
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        size_t rowsRead = 0, quoteErrors = 0;
        for (int file = 0; file < 80; file++) {
            List list = kind.list == 1 ? invertibleList(random, kind.top)
                        : kind.list == 2 ? listWithDrops(random, kind.top)
                        : kind.list == 3 ? uninvertibleList(random, kind.top)
                                         : List();
            // Among numbers, a listed digit or minus would be escaped in a
            // text and not in a number: the two would not be told apart.
            for (size_t i = list.from.size(); kind.numbers && i-- > 0;) {
                if ((list.from[i] >= '0' && list.from[i] <= '9') || list.from[i] == '-') {
                    list.from.erase(i, 1);
                    list.to.erase(i, 1);
                }
            }
            size_t columns = 1 + below(random, 5);
            Rows rows(1 + below(random, 40));
            for (std::vector<Value> &row : rows) {
                for (size_t c = 0; c < columns; c++) {
                    Value v;
                    if (kind.numbers && below(random, 3) == 0) {
                        v.kind = NUMBER;
                        v.number = (int32_t)random();
                    } else {
                        v.kind = kind.texts;
                        v.quoted = kind.quoting < 0 ? below(random, 2) == 1 : kind.quoting == 1;
                        v.text = kind.texts == ESCAPED ? unambiguousText(random, list, kind.top)
                                                       : randomText(random, list, kind.top);
                    }
                    row.push_back(v);
                }
            }
            std::string bytes = written(rows, list);
            unsigned flags = ASCII_READER_NO_HEADER | (kind.texts == PLAIN ? ASCII_READER_NO_ESCAPES : 0) |
                             (below(random, 2) ? ASCII_READER_ANY_FIELD_COUNT : 0);
            Reading reading = read(flags, list);
            SCOPED_TRACE("file " + std::to_string(file) + ", list " + describe(list.from) + " -> " +
                         describe(list.to));
            // A plain text that starts with a quote may open a field that
            // nothing closes; no other error can come.
            ASSERT_TRUE(reading.error == ASCII_READER_END || reading.error == ASCII_READER_ERR_QUOTE)
                << reading.error << " at offset " << reading.at.at.offset;
            quoteErrors += reading.error == ASCII_READER_ERR_QUOTE;
            rowsRead += reading.rows.size();
            if (!kind.sameBytes)
                continue;

            Rows again;
            for (const std::vector<Field> &fields : reading.rows) {
                std::vector<Value> row;
                for (const Field &f : fields) {
                    Value v;
                    // A number where there can be one: an escaped text may
                    // read back as digits it was not written as.
                    int64_t number = f.form == ASCII_FORM_INTEGER ? strtoll(f.bytes.c_str(), 0, 10) : 0;
                    if (kind.numbers && f.form == ASCII_FORM_INTEGER && number >= INT32_MIN &&
                        number <= INT32_MAX) {
                        v.kind = NUMBER;
                        v.number = (int32_t)number;
                    } else {
                        v.kind = kind.texts;
                        v.text = f.bytes;
                        v.quoted = f.quoted;
                    }
                    row.push_back(v);
                }
                again.push_back(row);
            }
            std::string rewritten = written(again, list);
            if (reading.error == ASCII_READER_END) {
                ASSERT_EQ(hex(rewritten), hex(bytes));
            } else {
                // The rows before the error, written again, are the file's start.
                ASSERT_LT(rewritten.size(), bytes.size());
                ASSERT_EQ(hex(rewritten), hex(bytes.substr(0, rewritten.size())));
            }
        }
        EXPECT_GT(rowsRead, 1000u);
        if (kind.texts == PLAIN && kind.quoting == 0) {
            EXPECT_GT(quoteErrors, 0u) << "no file left a quote open";
        }
    }
}

} // namespace
