// A number column's text: a signed 32-bit value in decimal, a minus sign
// before a negative one, no leading zeros. Worked out without a branch on
// the value: the numbers of a table come in every size, and a mispredicted
// branch costs more than the digits.
#ifndef OUTPUT_DECIMAL_TEXT_H
#define OUTPUT_DECIMAL_TEXT_H

#include "format/byte_words.h"

#include <stdint.h>
#include <string.h>
#if !WORD_PATH
#include <emmintrin.h>
#endif

#if WORD_PATH
// The digit count of value, from its bit length to within one and a table.
static inline unsigned decimalDigits(uint32_t value)
{
    static const uint32_t powers[10] = {1u,      10u,      100u,      1000u,      10000u,
                                        100000u, 1000000u, 10000000u, 100000000u, 1000000000u};
    value |= 1; // 0 has one digit; an odd neighbour never has more digits
    unsigned estimate = (unsigned)(32 - __builtin_clz(value)) * 1233 >> 12; // log10 of the bit length's power of two
    return estimate + (value >= powers[estimate]);
}
#else
// The digit count of value, by one addition: each bit length's entry holds
// the count of its smallest value in the high word, less the power of ten
// inside its range (if one is), so that the value carries into the high
// word exactly from that power on. A load and an add in place of a
// multiply, a load and a compare: the count is on the way to the shift of
// the last digits.
struct DigitCounts {
    uint64_t ofBitLength[32]; // by the index of the highest bit set
};

static constexpr DigitCounts digitCountTable()
{
    DigitCounts table = {};
    for (unsigned bit = 0; bit < 32; bit++) {
        uint64_t smallest = 1ull << bit, largest = (2ull << bit) - 1;
        uint64_t count = 1, power = 10;
        while (power <= smallest) {
            count++;
            power *= 10;
        }
        table.ofBitLength[bit] = power <= largest ? ((count + 1) << 32) - power : count << 32;
    }
    return table;
}

inline constexpr DigitCounts digitCounts = digitCountTable();

static inline unsigned decimalDigits(uint32_t value)
{
    value |= 1; // 0 has one digit; an odd neighbour never has more digits
    return (unsigned)((value + digitCounts.ofBitLength[31 - __builtin_clz(value)]) >> 32);
}
#endif

// The eight decimal digits of a value below 10^8, zero-filled, as the
// bytes of a little-endian word, the first digit lowest: halves, then
// quarters, then single digits, each split in every lane at once by
// multiplying with a reciprocal (SSE2's from the halves, divided out
// before).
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
// In the 16-bit lanes of an SSE2 register, from the two halves of four
// digits (high first): each split by 100 (x * 5243 >> 19 is x / 100 below
// 10^4), then each pair by 10 (y * 6554 >> 16 is y / 10 below 10^3). Few
// instructions and no general register beyond the value's: the digits are
// off the path that carries the buffer's pointer from call to call, so
// their latency hides.
static inline uint64_t eightDigits(uint32_t high, uint32_t low)
{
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
// The two digits of each value below 100, zero-filled.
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

// The digits of a value's top (below 43), without a leading zero: one
// digit below 10 (the byte after it is overwritten), else the pair.
struct TopDigits {
    uint16_t of[43];
};

static constexpr TopDigits topDigitTable()
{
    TopDigits table = {};
    for (unsigned i = 0; i < 43; i++)
        table.of[i] = i < 10 ? (uint16_t)('0' + i) : digitPairs.pair[i];
    return table;
}

inline constexpr TopDigits topDigits = topDigitTable();

static inline char *putDecimal(char *out, int32_t value)
{
    uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    *out = '-'; // kept only before a negative value: the digits overwrite it
    out += value < 0;
    unsigned count = decimalDigits(magnitude);
    // The top (below 43) and the two halves of the last eight digits, each
    // divided out of the magnitude itself, side by side rather than one
    // after the other: the digits' chain is the call's longest.
    uint32_t top = magnitude / 100000000, upper = magnitude / 10000;
    uint64_t lastEight = eightDigits(upper - 10000 * top, magnitude - 10000 * upper);
    // The top's digits first (none kept when the count is 8 or less: the
    // last eight overwrite them), then the last eight, their leading zeros
    // shifted out when fewer are wanted.
    unsigned ofLast = count < 8 ? count : 8;
    uint64_t tail = lastEight >> (64 - 8 * ofLast);
    memcpy(out, &topDigits.of[top], 2);
    memcpy(out + (count - ofLast), &tail, sizeof tail);
    return out + count;
}
#endif

#endif
