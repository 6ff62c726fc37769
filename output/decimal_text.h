// A number column's text: a signed 32-bit value in decimal, a minus sign
// before a negative one, no leading zeros. Worked out without a branch on
// the value: the numbers of a table come in every size, and a mispredicted
// branch costs more than the digits.
#ifndef OUTPUT_DECIMAL_TEXT_H
#define OUTPUT_DECIMAL_TEXT_H

#include "output/byte_words.h"

#include <stdint.h>
#include <string.h>
#if !WORD_PATH
#include <emmintrin.h>
#endif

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
// In the 16-bit lanes of an SSE2 register: the two halves, each split by
// 100 (x * 5243 >> 19 is x / 100 below 10^4), then each pair by 10
// (y * 6554 >> 16 is y / 10 below 10^3). Few instructions and no general
// register beyond the value's: the digits are off the path that carries
// the buffer's pointer from call to call, so their latency hides.
static inline uint64_t eightDigits(uint32_t value)
{
    uint32_t high = value / 10000, low = value - 10000 * high;
    // The multipliers kept from the compiler, which would turn the two
    // multiplies into five shifts and adds.
    __m128i hundred = _mm_set1_epi16(100), ten = _mm_set1_epi16(10);
    __asm__("" : "+x"(hundred), "+x"(ten));
    __m128i halves = _mm_cvtsi32_si128((int)(high | low << 16));
    __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(halves, _mm_set1_epi16(5243)), 3);
    __m128i rests = _mm_sub_epi16(halves, _mm_mullo_epi16(hundreds, hundred));
    __m128i pairs = _mm_unpacklo_epi16(hundreds, rests); // four lanes below 100, the first lowest
    __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
    __m128i ones = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, ten));
    __m128i digits = _mm_or_si128(tens, _mm_slli_epi16(ones, 8));
    return (uint64_t)_mm_cvtsi128_si64(_mm_add_epi8(digits, _mm_set1_epi8('0')));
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
// The two digits of each value below 100, for the top pair.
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
    // The ten digits, zero-filled, the first digit lowest: the top pair
    // (below 43) and the last eight. Of the top pair only
    // the digits past the leading zeros are stored (shifted in from the
    // right); the last eight follow them, shifted the same way when fewer
    // are wanted. Two stores in place of one 80-bit shift.
    uint32_t top = magnitude / 100000000;
    uint64_t lastEight = eightDigits(magnitude - 100000000 * top);
    unsigned ofTop = count > 8 ? count - 8 : 0;
    uint16_t lead = (uint16_t)((uint32_t)digitPairs.pair[top] >> (8 * (2 - ofTop)));
    uint64_t tail = lastEight >> (8 * (8 - (count - ofTop)));
    memcpy(out, &lead, sizeof lead);
    memcpy(out + ofTop, &tail, sizeof tail);
    return out + count;
}
#endif

#endif
