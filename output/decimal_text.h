// A number column's text: a signed 32-bit value in decimal, a minus sign
// before a negative one, no leading zeros. Worked out without a branch on
// the value: the numbers of a table come in every size, and a mispredicted
// branch costs more than the digits.
#ifndef OUTPUT_DECIMAL_TEXT_H
#define OUTPUT_DECIMAL_TEXT_H

#include "output/byte_words.h"

#include <stdint.h>
#include <string.h>

// The digit count of value, from its bit length to within one and a table.
static inline unsigned decimalDigits(uint32_t value)
{
    static const uint32_t powers[10] = {1u,      10u,      100u,      1000u,      10000u,
                                        100000u, 1000000u, 10000000u, 100000000u, 1000000000u};
    value |= 1; // 0 has one digit; an odd neighbour never has more digits
    unsigned estimate = (unsigned)(32 - __builtin_clz(value)) * 1233 >> 12; // log10 of the bit length's power of two
    return estimate + (value >= powers[estimate]);
}

// The eight decimal digits of value (below 10^8), zero-filled, as the
// bytes of a little-endian word, the first digit lowest: halves, then
// quarters, then single digits, each split in every lane at once by
// multiplying with a reciprocal.
#if WORD_PATH
// In 32-bit words, four digits each: 64-bit products cost several
// instructions where the registers are 32 bits wide.
static inline uint32_t fourDigits(uint32_t value)
{
    uint32_t high = (value * 5243) >> 19;               // value / 100
    uint32_t lanes = high | (value - 100 * high) << 16; // two lanes below 100
    high = ((lanes * 103) >> 10) & 0x000F000Fu;         // each lane / 10
    lanes = high | (lanes - 10 * high) << 8;            // four digits
    return lanes + 0x30303030u;
}

static inline uint64_t eightDigits(uint32_t value)
{
    return (uint64_t)fourDigits(value % 10000) << 32 | fourDigits(value / 10000);
}
#else
static inline uint64_t eightDigits(uint32_t value)
{
    uint64_t lanes = (value / 10000) | (uint64_t)(value % 10000) << 32; // two lanes below 10^4
    uint64_t high = ((lanes * 10486) >> 20) & 0x0000007F0000007Full;     // each lane / 100
    lanes = high | (lanes - 100 * high) << 16;                           // four lanes below 100
    high = ((lanes * 103) >> 10) & 0x000F000F000F000Full;                // each lane / 10
    lanes = high | (lanes - 10 * high) << 8;                             // eight digits
    return lanes + 0x3030303030303030ull;
}
#endif

// Writes the text of value at out and returns its end; no NUL follows.
// Whole pieces are stored: up to eleven bytes from out are written, the
// ones past the end to be overwritten by what follows.
#if WORD_PATH
static inline char *putDecimal(char *out, int32_t value)
{
    uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    *out = '-'; // kept only before a negative value: the digits overwrite it
    out += value < 0;
    unsigned count = decimalDigits(magnitude);
    // The ten digits, zero-filled: the first two (the value's top, below
    // 43) and the last eight. Of the first two, only those past the
    // leading zeros are written (shifted in from the right); the last
    // eight follow them, shifted the same way when fewer are wanted.
    uint32_t top = magnitude / 100000000;
    uint32_t firstTwo = ('0' + top / 10) | ('0' + top % 10) << 8;
    uint64_t lastEight = eightDigits(magnitude % 100000000);
    unsigned ofFirstTwo = count > 8 ? count - 8 : 0;
    uint16_t lead = (uint16_t)(firstTwo >> (8 * (2 - ofFirstTwo)));
    uint64_t rest = lastEight >> (8 * (8 - (count - ofFirstTwo)));
    memcpy(out, &lead, sizeof lead);
    memcpy(out + ofFirstTwo, &rest, sizeof rest);
    return out + count;
}
#else
// The two digits of each value below 100, for the digits in pairs: four
// loads side by side instead of a chain of multiplies.
struct DigitPairs {
    uint16_t pair[100];
};

static constexpr DigitPairs digitPairTable()
{
    DigitPairs table = {};
    for (unsigned i = 0; i < 100; i++)
        table.pair[i] = (uint16_t)(('0' + i / 10) | ('0' + i % 10) << 8);
    return table;
}

inline constexpr DigitPairs digitPairs = digitPairTable();

static inline char *putDecimal(char *out, int32_t value)
{
    uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    *out = '-'; // kept only before a negative value: the digits overwrite it
    out += value < 0;
    unsigned count = decimalDigits(magnitude);
    // All ten digits, zero-filled, as one 80-bit number, the first digit
    // lowest: five pairs, the top one below 43. The leading zeros are
    // shifted out, and the rest stored at once.
    uint32_t top = magnitude / 100000000;
    uint32_t rest = magnitude - 100000000 * top;
    uint32_t high = rest / 10000, low = rest - 10000 * high;
    uint32_t highHundreds = (high * 5243) >> 19, lowHundreds = (low * 5243) >> 19; // each / 100
    uint64_t lastEight = (uint64_t)digitPairs.pair[highHundreds] |
                         (uint64_t)digitPairs.pair[high - 100 * highHundreds] << 16 |
                         (uint64_t)digitPairs.pair[lowHundreds] << 32 |
                         (uint64_t)digitPairs.pair[low - 100 * lowHundreds] << 48;
    unsigned __int128 digits =
        ((unsigned __int128)lastEight << 16 | digitPairs.pair[top]) >> (8 * (10 - count));
    uint64_t first = (uint64_t)digits;
    uint16_t last = (uint16_t)(digits >> 64);
    memcpy(out, &first, sizeof first);
    memcpy(out + 8, &last, sizeof last);
    return out + count;
}
#endif

#endif
