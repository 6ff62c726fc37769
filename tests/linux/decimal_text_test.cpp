// A number column's text against the C library's own, over the whole range.
#include "output/decimal_text.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <gtest/gtest.h>
#include <string>

namespace {

// The text is worked out without a branch on the value, lane by lane:
// every digit count, both sides of every power of ten, both ends of the
// range and a stride through it. Nothing may be written before the text's
// start or more than eleven bytes from it (the room a value call makes).
TEST(DecimalText, MatchesPrintfOverTheWholeRangeAndStaysInItsRoom)
{
    auto check = [](int32_t value) {
        char expected[16];
        snprintf(expected, sizeof expected, "%d", (int)value);
        char buffer[32];
        memset(buffer, '#', sizeof buffer);
        char *end = putDecimal(buffer + 1, value);
        ASSERT_EQ(std::string(buffer + 1, end), expected);
        ASSERT_EQ(buffer[0], '#') << value;
        for (size_t i = 1 + 11; i < sizeof buffer; i++)
            ASSERT_EQ(buffer[i], '#') << value << ": byte " << i - 1 << " written";
    };
    for (int64_t power = 1; power <= 1000000000; power *= 10)
        for (int64_t near = power - 2; near <= power + 2; near++) {
            check((int32_t)near);
            check((int32_t)-near);
        }
    check(INT32_MAX);
    check(INT32_MIN);
    for (int64_t value = INT32_MIN; value <= INT32_MAX; value += 2654435) // about 1,600 values
        check((int32_t)value);
}

} // namespace
