// The number column on the AVX-512 path: the last eight digits at once, one
// to a 64-bit lane, by 52-bit multiply-adds (IFMA), and put in order past
// the leading zeros by one byte permute (VBMI). Built with AVX-512 F, BW,
// VL, VBMI and IFMA (Linux builds with the wide paths only).
#include "output/decimal_text.h"
#include "output/number_column.h"

#include <immintrin.h>

namespace {

// Lane i takes the digit of 10^(7 - i): the low 52 bits of x * m, with m
// about 2^52 / 10^(8 - i), are the fraction x / 10^(8 - i) mod 1 in 52 bits,
// and the high part of ten times that fraction is the digit. Rounded up,
// m is close enough for every x below 10^8 in all lanes but the first,
// where the error would reach a digit's step for a few values (69999999):
// that lane's m is rounded down and a bias added, which keeps its error
// above zero and below the step.
alignas(64) const uint64_t laneMultipliers[8] = {0x2af31dc,     0x1ad7f29b,     0x10c6f7a0c,     0xa7c5ac472,
                                                 0x68db8bac72,  0x4189374bc6b,  0x28f5c28f5c29,  0x199999999999a};
alignas(64) const uint64_t laneBiases[8] = {1u << 25, 0, 0, 0, 0, 0, 0, 0};

// For each digit count, the bytes of the text from the permute's two
// sources: bytes 0 and 1 the top's pair, 16 to 23 the last eight digits;
// the leading zeros of the ten skipped. Past the text, any byte will do.
struct TextPlaces {
    unsigned char ofCount[11][16];
};

constexpr TextPlaces textPlaceTable()
{
    TextPlaces table = {};
    for (unsigned count = 1; count <= 10; count++)
        for (unsigned i = 0; i < 16; i++) {
            unsigned digit = 10 - count + i < 10 ? 10 - count + i : 9;
            table.ofCount[count][i] = (unsigned char)(digit < 2 ? digit : 16 + digit - 2);
        }
    return table;
}

alignas(16) constexpr TextPlaces textPlaces = textPlaceTable();

} // namespace

// Sixteen bytes are stored from out (after the minus sign): room the value
// calls make.
char *putDecimalAvx512(char *out, int32_t value)
{
    uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    *out = '-'; // kept only before a negative value: the digits overwrite it
    out += value < 0;
    unsigned count = decimalDigits(magnitude);
    uint32_t top = magnitude / 100000000;
    __m512i last = _mm512_set1_epi64((long long)(magnitude - 100000000 * top));
    __m512i fractions = _mm512_madd52lo_epu64(_mm512_load_si512(laneBiases), last, _mm512_load_si512(laneMultipliers));
    __m512i digits = _mm512_madd52hi_epu64(_mm512_set1_epi64('0'), fractions, _mm512_set1_epi64(10));
    __m128i text = _mm_permutex2var_epi8(_mm_cvtsi32_si128(digitPairs.pair[top]),
                                         _mm_load_si128((const __m128i *)textPlaces.ofCount[count]),
                                         _mm512_cvtepi64_epi8(digits));
    _mm_storeu_si128((__m128i *)out, text);
    return out + count;
}

int32_t setNumColumnAvx512(DatabaseHandle db, int32_t value)
{
    return setNumColumnWith<putDecimalAvx512>(db, value);
}
