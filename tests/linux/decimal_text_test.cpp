// A number column's text against the C library's own, over the whole range,
// for each form the library has: the base path's putDecimal and, where the
// build and the processor have it, the AVX-512 path's.
#include "output/decimal_text.h"
#include "output/number_column.h"
#include "output/text_paths.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct DecimalForm {
    const char *name;
    char *(*put)(char *out, int32_t value);
    bool (*runsHere)();
};

void PrintTo(const DecimalForm &form, std::ostream *out)
{
    *out << form.name;
}

bool always()
{
    return true;
}

#if WIDE_PATHS
bool hasAvx512Digits()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512ifma");
}
#endif

const DecimalForm decimalForms[] = {
    {"base", putDecimal, always},
#if WIDE_PATHS
    {"avx512", putDecimalAvx512, hasAvx512Digits},
#endif
};

// The values where a form without branches goes wrong: every digit count,
// both sides of every power of ten and of each digit's step below it
// (d * 10^k - 1 and d * 10^k, where a reciprocal's error shows first), both
// ends of every bit length (the digit count is looked up by it), both ends
// of the range and a stride through it; each with both signs.
std::vector<int32_t> valuesToCheck()
{
    std::vector<int64_t> magnitudes;
    for (int64_t power = 1; power <= 1000000000; power *= 10) {
        for (int64_t near = power - 2; near <= power + 2; near++)
            magnitudes.push_back(near);
        for (int64_t digit = 2; digit <= 9 && digit * power <= INT32_MAX; digit++) {
            magnitudes.push_back(digit * power - 1);
            magnitudes.push_back(digit * power);
        }
    }
    for (int bit = 0; bit < 31; bit++) {
        magnitudes.push_back((int64_t)1 << bit);
        magnitudes.push_back(((int64_t)2 << bit) - 1);
    }
    for (int64_t value = 0; value <= INT32_MAX; value += 2654435) // about 800 values
        magnitudes.push_back(value);
    std::vector<int32_t> values = {INT32_MAX, INT32_MIN};
    for (int64_t magnitude : magnitudes) {
        values.push_back((int32_t)magnitude);
        values.push_back((int32_t)-magnitude);
    }
    return values;
}

class DecimalText : public ::testing::TestWithParam<DecimalForm> {};

// Nothing may be written before the text's start, nor more than sixteen
// bytes past its end or seventeen from its start (a minus sign and one
// 16-byte store: the room a value call makes).
TEST_P(DecimalText, MatchesPrintfOverTheWholeRangeAndStaysInItsRoom)
{
    const DecimalForm &form = GetParam();
    if (!form.runsHere()) {
        GTEST_SKIP() << "this processor has not the " << form.name << " form's instructions";
    }
    for (int32_t value : valuesToCheck()) {
        char expected[16];
        snprintf(expected, sizeof expected, "%d", (int)value);
        char buffer[48];
        memset(buffer, '#', sizeof buffer);
        char *start = buffer + 8;
        char *end = form.put(start, value);
        ASSERT_EQ(std::string(start, end), expected);
        for (char *byte = buffer; byte < buffer + sizeof buffer; byte++) {
            bool mayWrite = byte >= start && byte < start + 17 && byte < end + 16;
            if (!mayWrite) {
                ASSERT_EQ(*byte, '#') << value << ": byte " << byte - start << " from the start written";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, DecimalText, ::testing::ValuesIn(decimalForms),
                         [](const ::testing::TestParamInfo<DecimalForm> &info) { return std::string(info.param.name); });

} // namespace
