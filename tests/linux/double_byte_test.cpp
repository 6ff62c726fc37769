// isDoubleBytePair over all 65,536 byte pairs, against the table of which
// trail bytes complete a pair after each lead byte; the walk step and the
// bytes that pair with a backslash, which come from the same tables.
#include "format/double_byte.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct ByteRange {
    unsigned low, high;
};

struct LeadRow {
    unsigned leadLow, leadHigh;
    std::vector<ByteRange> trails; // the trail bytes that complete a pair
};

const LeadRow leadTable[] = {
    {0x00, 0x80, {}},
    {0x81, 0x9F, {{0x30, 0x39}, {0x40, 0x7E}, {0x80, 0xFD}}},
    {0xA0, 0xA0, {{0x30, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}, {0x80, 0xFD}}},
    {0xA1, 0xDF, {{0x30, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}, {0x80, 0xFE}}},
    {0xE0, 0xFC, {{0x30, 0x39}, {0x40, 0x7E}, {0x80, 0xFE}}},
    {0xFD, 0xFD, {{0x30, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}, {0x80, 0xFE}}},
    {0xFE, 0xFE, {{0xA1, 0xFE}}},
    {0xFF, 0xFF, {}},
};

bool pairsByTable(unsigned lead, unsigned trail)
{
    for (const LeadRow &row : leadTable) {
        if (lead < row.leadLow || lead > row.leadHigh)
            continue;
        for (const ByteRange &range : row.trails)
            if (trail >= range.low && trail <= range.high)
                return true;
        return false;
    }
    ADD_FAILURE() << "the table misses lead byte " << lead;
    return false;
}

TEST(DoubleBytePairs, EveryPairAgreesWithTheLeadByteTable)
{
    int disagreements = 0;
    int pairs = 0;
    for (unsigned lead = 0x01; lead <= 0xFF; lead++) {
        for (unsigned trail = 0x00; trail <= 0xFF; trail++) {
            const char text[3] = {(char)lead, (char)trail, 0};
            bool expected = pairsByTable(lead, trail);
            pairs += expected;
            if (isDoubleBytePair(text) != expected && ++disagreements <= 10)
                ADD_FAILURE() << std::hex << "lead " << lead << " trail " << trail << ": expected "
                              << (expected ? "a pair" : "no pair");
        }
    }
    EXPECT_EQ(disagreements, 0);
    // The table's own size, so that a table gone wrong cannot agree by accident.
    EXPECT_EQ(pairs, 31 * 199 + 1 * 188 + 63 * 189 + 29 * 200 + 1 * 189 + 1 * 94);
}

TEST(DoubleBytePairs, TheLeadBytesAndTheBytesThatPairWithABackslash)
{
    for (unsigned byte = 0x00; byte <= 0xFF; byte++) {
        EXPECT_EQ(isLeadByte((unsigned char)byte), byte >= 0x81 && byte <= 0xFE) << std::hex << "byte " << byte;
        // The Shift_JIS leads, the only test whose trails hold 0x5C.
        bool expected = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        EXPECT_EQ(pairsWithBackslash((unsigned char)byte), expected) << std::hex << "byte " << byte;
    }
}

TEST(DoubleBytePairs, TheWalkStepTakesAPairWholeAndNeverReadsPastTheEnd)
{
    // "\x83\x5C" is a pair; the walk takes it whole, then the lone bytes one by one.
    const char text[] = "\x83\x5C\x83\x22\xE0";
    const char *end = text + 5;
    EXPECT_EQ(pairWalkStep(text, end), 2u);
    EXPECT_EQ(pairWalkStep(text + 2, end), 1u);
    EXPECT_EQ(pairWalkStep(text + 3, end), 1u);
    EXPECT_EQ(pairWalkStep(text + 4, end), 1u);
    // A lead as the last byte before end stays alone, whatever follows it.
    EXPECT_EQ(pairWalkStep(text, text + 1), 1u);
}

} // namespace
