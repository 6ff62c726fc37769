// Double-byte characters, recognised by fixed lead and trail byte ranges
// whatever code page the host uses. The one definition of the pair walk:
// the escaped text column writes by it, and whatever checks or reads that
// column's bytes walks them by it too. Constant data and inline functions
// only, so it adds nothing to the library's exports.
#ifndef FORMAT_DOUBLE_BYTE_H
#define FORMAT_DOUBLE_BYTE_H

#include <stddef.h>

// The three tests, each a lead range and a trail range, all bounds
// inclusive; two bytes are a pair when any test holds for both.
#define PAIR_TEST_SHIFT_JIS 1 // test 1: the lead and trail ranges of Shift_JIS (code page 932)
#define PAIR_TEST_EUC 2       // test 2: the two-byte range of the EUC encodings
#define PAIR_TEST_WIDE 4      // test 3: digits, letters and high bytes after a lead byte 0x81 to 0xFD

static constexpr bool pairByteIn(unsigned byte, unsigned low, unsigned high)
{
    return byte >= low && byte <= high;
}

// The tests a byte can lead.
static constexpr unsigned pairLeadTests(unsigned lead)
{
    return (pairByteIn(lead, 0x81, 0x9F) || pairByteIn(lead, 0xE0, 0xFC) ? PAIR_TEST_SHIFT_JIS : 0) |
           (pairByteIn(lead, 0xA1, 0xFE) ? PAIR_TEST_EUC : 0) | (pairByteIn(lead, 0x81, 0xFD) ? PAIR_TEST_WIDE : 0);
}

// The tests a byte can complete as a trail. None takes 0x00 to 0x2F, so a
// NUL, a quote, a TAB, a CR or an LF never completes a pair.
static constexpr unsigned pairTrailTests(unsigned trail)
{
    return (pairByteIn(trail, 0x40, 0x7E) || pairByteIn(trail, 0x80, 0xFC) ? PAIR_TEST_SHIFT_JIS : 0) |
           (pairByteIn(trail, 0xA1, 0xFE) ? PAIR_TEST_EUC : 0) |
           (pairByteIn(trail, 0x30, 0x39) || pairByteIn(trail, 0x41, 0x5A) || pairByteIn(trail, 0x61, 0x7A) ||
                    pairByteIn(trail, 0x80, 0xFD)
                ? PAIR_TEST_WIDE
                : 0);
}

// The tests of each byte value, looked up instead of worked out per byte.
struct PairTests {
    unsigned char lead[256];
    unsigned char trail[256];
};

static constexpr PairTests pairTestTables()
{
    PairTests tables = {};
    for (unsigned byte = 0; byte < 256; byte++) {
        tables.lead[byte] = (unsigned char)pairLeadTests(byte);
        tables.trail[byte] = (unsigned char)pairTrailTests(byte);
    }
    return tables;
}

// One copy in the whole program, whichever files include this.
inline constexpr PairTests pairTests = pairTestTables();

// True when some trail completes a pair after byte. The walk starts a step
// right after any other byte, which stands alone or ends a pair: a check
// may start walking there instead of at the text's start.
static constexpr bool isLeadByte(unsigned char byte)
{
    return pairTests.lead[byte] != 0;
}

// True when lead and trail, in that order, form a double-byte character.
static constexpr bool isPairOf(unsigned char lead, unsigned char trail)
{
    return (pairTests.lead[lead] & pairTests.trail[trail]) != 0;
}

// True when the byte at position and the byte after it form a double-byte
// character. Reads exactly those two bytes; position must not point at the
// terminating NUL, and a NUL never completes a pair.
static inline bool isDoubleBytePair(const char *position)
{
    return isPairOf((unsigned char)position[0], (unsigned char)position[1]);
}

// How many bytes the walk takes at position, in bytes that end before end:
// 2 at a pair, else 1. Reads no byte from end on; position is before end.
static inline size_t pairWalkStep(const char *position, const char *end)
{
    return end - position >= 2 && isDoubleBytePair(position) ? 2 : 1;
}

// True when a backslash after byte completes a pair with it: such a byte,
// standing alone before a byte the column escapes, pairs with the
// backslash written in between for anyone who walks the file.
static constexpr bool pairsWithBackslash(unsigned char byte)
{
    return isPairOf(byte, '\\');
}

#endif
