// The two text checks of ascii-export, and the list they choose, held to
// what the library writes: every text, written through the escaped column
// with the list checkTextEscapes chooses, reads back exactly for a reader
// that walks the file by the pairs. With today's short list, that reader
// gets the text back exactly when needsListedLeads is clear (and the bytes
// are then the ones written), and a reader that knows no pairs exactly
// when pairedBackslash is clear.
#include "ascii_server.h"
#include "format/double_byte.h"
#include "format/text_escapes.h"
#include "tests/runner/case_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

TextEscapes check(const std::string &text)
{
    return checkTextEscapes(text.data(), text.size());
}

// The bytes that pair with a backslash, as ranges a reader can check.
bool pairsWithBackslashByRange(unsigned byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// A reader of one quoted value and its row end: at a backslash the next
// byte, t as TAB, r as CR and any other as itself; CR LF as LF; the value
// ends at a quote that no backslash escapes. One that walks the pairs
// takes a pair's two bytes whole before anything else. False when the file
// is not one quoted value and a row end.
bool readBack(const std::string &file, bool walksPairs, std::string *text)
{
    text->clear();
    size_t n = file.size();
    if (n == 0 || file[0] != '"')
        return false;
    size_t i = 1;
    while (i < n) {
        unsigned char byte = (unsigned char)file[i];
        unsigned char next = i + 1 < n ? (unsigned char)file[i + 1] : 0;
        if (walksPairs && i + 1 < n && isPairOf(byte, next)) {
            *text += file.substr(i, 2);
            i += 2;
        } else if (byte == '"') {
            return file.compare(i + 1, std::string::npos, "\r\n") == 0;
        } else if (byte == '\\' && i + 1 < n) {
            *text += next == 't' ? '\t' : next == 'r' ? '\r' : (char)next;
            i += 2;
        } else if (byte == '\r' && next == '\n') {
            *text += '\n';
            i += 2;
        } else {
            *text += (char)byte;
            i++;
        }
    }
    return false;
}

bool readsBack(const std::string &file, bool walksPairs, const std::string &text)
{
    std::string read;
    return readBack(file, walksPairs, &read) && read == text;
}

// Texts written one to a table file by the library, in full mode.
class TextEscapesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/text-escapes-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        file_ = dir_ + "/t.csv";
        db_ = ascii_serverOpenDatabase(0, 0, 0, 0);
        ASSERT_NE(db_, 0u);
    }
    void TearDown() override
    {
        ascii_serverCloseDatabase(db_);
        rmdir(dir_.c_str());
    }

    // The file of one row holding text, quoted, through the escaped column.
    std::string written(const std::string &text, const char *fromChars, const char *toChars)
    {
        unlink(file_.c_str());
        EXPECT_EQ(ascii_serverCreateTable(db_, file_.c_str(), 0, 1), SERVER_OK);
        ascii_serverSetStrReplaceColumn(db_, text.c_str(), 1, fromChars, toChars);
        EXPECT_EQ(ascii_serverSendRow(db_), SERVER_OK);
        EXPECT_EQ(ascii_serverCloseTable(db_), SERVER_OK);
        std::string bytes;
        FILE *f = fopen(file_.c_str(), "rb");
        EXPECT_NE(f, nullptr);
        if (f) {
            char block[4096];
            size_t got;
            while ((got = fread(block, 1, sizeof block, f)) > 0)
                bytes.append(block, got);
            fclose(f);
        }
        unlink(file_.c_str());
        return bytes;
    }

    // The file of text with the list the checks choose for it.
    std::string writtenAsChosen(const std::string &text)
    {
        if (check(text).needsListedLeads)
            return written(text, textReplaceLeadsFrom, textReplaceLeadsTo);
        return written(text, TEXT_REPLACE_FROM, TEXT_REPLACE_TO);
    }

    // Everything the checks promise about one text; false, with the
    // failures added, when a promise is broken.
    bool keepsItsPromises(const std::string &text)
    {
        SCOPED_TRACE("text " + hex(text));
        TextEscapes found = check(text);
        std::string chosen = writtenAsChosen(text);
        std::string today = written(text, "\t\r", "tr");
        bool readsChosen = readsBack(chosen, true, text);
        bool readsToday = readsBack(today, true, text);
        bool plainReadsChosen = readsBack(chosen, false, text);
        bool plainReadsToday = readsBack(today, false, text);
        EXPECT_TRUE(readsChosen) << "file " << hex(chosen);
        EXPECT_EQ(readsToday, !found.needsListedLeads) << "today's file " << hex(today);
        EXPECT_EQ(plainReadsToday, !found.pairedBackslash) << "today's file " << hex(today);
        // (With the listed leads, a paired backslash right before an
        // escaped lone lead can read right by chance: 5C 5C 5C E9.)
        if (!found.pairedBackslash) {
            EXPECT_TRUE(plainReadsChosen) << "file " << hex(chosen);
        }
        bool kept = readsChosen && readsToday == !found.needsListedLeads &&
                    plainReadsToday == !found.pairedBackslash && (found.pairedBackslash || plainReadsChosen);
        if (!found.needsListedLeads) {
            EXPECT_EQ(hex(chosen), hex(today));
            kept &= chosen == today;
        }
        return kept;
    }

    std::string dir_, file_;
    DatabaseHandle db_ = 0;
};

const char escapedBytes[] = {'"', '\t', '\r'};

TEST_F(TextEscapesTest, ALoneByteThatPairsWithABackslashBeforeAQuoteTabOrCrNeedsTheListedLeads)
{
    // Alone at the start, after ASCII, after a pair (A1 A1); every byte but
    // NUL, so 0x80, 0xA0 to 0xDF and 0xFD to 0xFF are among the negatives.
    for (const char *before : {"", "ab", "\xA1\xA1"}) {
        for (unsigned byte = 0x01; byte <= 0xFF; byte++) {
            for (char escaped : escapedBytes) {
                std::string text = std::string(before) + (char)byte + escaped + "z";
                TextEscapes found = check(text);
                EXPECT_EQ(found.needsListedLeads, pairsWithBackslashByRange(byte)) << hex(text);
                EXPECT_FALSE(found.pairedBackslash) << hex(text);
            }
        }
    }
}

TEST_F(TextEscapesTest, AByteThatEndsAPairIsNotAlone)
{
    // 81 is a Shift_JIS lead: 81 X is a pair for every X that pairs with a backslash.
    for (unsigned byte = 0x81; byte <= 0xFC; byte++) {
        if (!pairsWithBackslashByRange(byte))
            continue;
        for (char escaped : escapedBytes) {
            std::string text = std::string("\x81") + (char)byte + escaped;
            EXPECT_FALSE(check(text).needsListedLeads) << hex(text);
        }
    }
}

TEST_F(TextEscapesTest, ACharacterEndingInALeadBeforeABackslashIsPairedWithIt)
{
    for (unsigned last = 0x80; last <= 0xBF; last++) {
        // A three-byte UTF-8 character: the walk pairs its first two bytes,
        // so its last byte meets the backslash.
        std::string text = std::string("\xE3\x80") + (char)last + "\\n";
        TextEscapes found = check(text);
        EXPECT_EQ(found.pairedBackslash, pairsWithBackslashByRange(last)) << hex(text);
        EXPECT_FALSE(found.needsListedLeads) << hex(text);
    }
}

TEST_F(TextEscapesTest, TheWalkDecidesNotTheCharacters)
{
    // “”\: E2 80, 9C E2, then 80 alone, then 9D 5C is a pair.
    EXPECT_TRUE(check("\xE2\x80\x9C\xE2\x80\x9D\\").pairedBackslash);
    // ぁ\ pairs 81 5C; in ぁぁ\ the pairs shift (E3 81, 81 E3, 81 81) and the backslash stands alone.
    EXPECT_TRUE(check("\xE3\x81\x81\\").pairedBackslash);
    EXPECT_FALSE(check("\xE3\x81\x81\xE3\x81\x81\\").pairedBackslash);
    // “" leaves 9C alone before the quote; 。" leaves 82 alone; UTF-8 é" is a pair and a quote.
    EXPECT_TRUE(check("\xE2\x80\x9C\"").needsListedLeads);
    EXPECT_TRUE(check("\xE3\x80\x82\"").needsListedLeads);
    EXPECT_FALSE(check("\xC3\xA9\"").needsListedLeads);
}

TEST_F(TextEscapesTest, ClearWithoutABackslashQuoteTabOrCrAndFoundAtAnyOffset)
{
    // High bytes, LF and letters at every length and offset of a word.
    const std::string plain = "\xE2\x80\x9C\xE9\n\xE3\x80\x82 a\x83\xFF\x81\x9F\xE0";
    std::string text;
    for (size_t length = 0; length <= 48; length++) {
        TextEscapes found = check(text);
        EXPECT_FALSE(found.pairedBackslash || found.needsListedLeads) << hex(text);
        // E9 and an escaped byte, or 83 5C, after as many letters: found
        // wherever the scan meets them.
        for (char escaped : escapedBytes)
            EXPECT_TRUE(check(std::string(length, 'a') + "\xE9" + escaped).needsListedLeads) << length;
        EXPECT_TRUE(check(std::string(length, 'a') + "\x83\\").pairedBackslash) << length;
        text += plain[length % plain.size()];
    }
    // Nothing past the length is read: the quote after the E9 is outside.
    const char buffer[] = "abcdefgh\xE9\"";
    EXPECT_FALSE(check(std::string(buffer, 9)).needsListedLeads);
    EXPECT_FALSE(checkTextEscapes(buffer, 9).needsListedLeads);
    EXPECT_TRUE(checkTextEscapes(buffer, 10).needsListedLeads);
}

TEST_F(TextEscapesTest, TheListedLeadsAreTheShortListAndTheSixtyBytes)
{
    std::string from = textReplaceLeadsFrom, to = textReplaceLeadsTo;
    std::string expected = "\t\r";
    for (unsigned byte = 0x01; byte <= 0xFF; byte++)
        if (pairsWithBackslashByRange(byte))
            expected += (char)byte;
    EXPECT_EQ(hex(from), hex(expected));
    EXPECT_EQ(hex(to), hex("tr" + expected.substr(2)));
}

struct FixedCase {
    const char *name;
    std::string text;
    bool pairedBackslash, needsListedLeads;
    const char *fileHex; // written with the chosen list
};

TEST_F(TextEscapesTest, FixedCasesOnDisk)
{
    const FixedCase cases[] = {
        {"Latin-1 e-acute, quote", "\xE9\"", false, true, "225ce95c22220d0a"},
        {"UTF-8 e-acute, quote", "\xC3\xA9\"", false, false, "22c3a95c22220d0a"},
        {"left double quote, TAB", "\xE2\x80\x9C\t", false, true, "22e2805c9c5c74220d0a"},
        {"left double quote, backslash, t", "\xE2\x80\x9C\\t", true, false, "22e2809c5c74220d0a"},
        {"ideographic full stop, CR LF", "\xE3\x80\x82\r\n", false, true, "22e3805c825c720d0a220d0a"},
        {"ideographic full stop, backslash, r, LF", "\xE3\x80\x82\\r\n", true, false, "22e380825c720d0a220d0a"},
        {"both quotes, backslash", "\xE2\x80\x9C\xE2\x80\x9D\\", true, false, "22e2809ce2809d5c220d0a"},
        {"two small a, backslash", "\xE3\x81\x81\xE3\x81\x81\\", false, false, "22e38181e381815c5c220d0a"},
        {"Shift_JIS so", "\x83\x5C", true, false, "22835c220d0a"},
        {"both faults", "\x83\x5C\xE9\"", true, true, "22835c5ce95c22220d0a"},
        {"A0 quote", "\xA0\"", false, false, "22a05c22220d0a"},
    };
    for (const FixedCase &c : cases) {
        SCOPED_TRACE(c.name);
        TextEscapes found = check(c.text);
        EXPECT_EQ(found.pairedBackslash, c.pairedBackslash);
        EXPECT_EQ(found.needsListedLeads, c.needsListedLeads);
        EXPECT_EQ(hex(writtenAsChosen(c.text)), c.fileHex);
    }
    // Today's list gives the two texts that cannot be told apart the same bytes.
    EXPECT_EQ(hex(written("\xE2\x80\x9C\t", TEXT_REPLACE_FROM, TEXT_REPLACE_TO)), "22e2809c5c74220d0a");
    EXPECT_EQ(hex(written("\xE3\x80\x82\r\n", TEXT_REPLACE_FROM, TEXT_REPLACE_TO)), "22e380825c720d0a220d0a");
}

TEST_F(TextEscapesTest, EveryLeadBeforeEveryEscapedByteReadsBack)
{
    int broken = 0;
    for (unsigned byte = 0x81; byte <= 0xFC && broken < 10; byte++) {
        if (!pairsWithBackslashByRange(byte))
            continue;
        for (char escaped : {'"', '\t', '\r', '\\'}) {
            std::string lead(1, (char)byte);
            for (const std::string &text : {lead + escaped, "x" + lead + escaped + "y", "\xA1\xA1" + lead + escaped,
                                            lead + escaped + lead, lead + lead + escaped})
                broken += !keepsItsPromises(text);
        }
    }
    EXPECT_EQ(broken, 0);
}

TEST_F(TextEscapesTest, RandomTextsReadBack)
{
    // Pieces biased toward the bytes that matter: high bytes, the escaped
    // bytes, LF, the letters t and r, and real characters.
    const char *const pieces[] = {
        "\"", "\\", "\t", "\r", "\n", "t", "r", "a", " ",
        "\xE2\x80\x9C", "\xE2\x80\x9D", "\xE3\x80\x82", "\xE3\x81\x81", "\xC3\xA9", "\xE9", "\x83\x5C",
    };
    const size_t pieceCount = sizeof pieces / sizeof pieces[0];
    std::mt19937 numbers(20240611);
    int broken = 0, needing = 0, paired = 0;
    for (int round = 0; round < 3000 && broken < 10; round++) {
        std::string text;
        size_t length = numbers() % 24;
        for (size_t i = 0; i < length; i++) {
            uint32_t n = numbers();
            if (n % 3 == 0)
                text += (char)(0x80 + (n >> 8) % 0x80);
            else
                text += pieces[(n >> 8) % pieceCount];
        }
        TextEscapes found = check(text);
        needing += found.needsListedLeads;
        paired += found.pairedBackslash;
        broken += !keepsItsPromises(text);
    }
    EXPECT_EQ(broken, 0);
    // The mix reaches both faults often enough to mean something.
    EXPECT_GT(needing, 300);
    EXPECT_GT(paired, 300);
}

} // namespace
