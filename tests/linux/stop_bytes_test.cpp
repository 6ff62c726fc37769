// The stop lists of the text columns and the tests built from them: the
// word test and the block test must flag exactly the bytes the list names,
// whatever their neighbours. A byte flagged that is no stop would be taken
// for one (a plain column drops it); a stop missed is copied as it stands.
#include "output/stop_bytes.h"

#include <stdint.h>
#include <string.h>

#include <gtest/gtest.h>
#include <string>

namespace {

// Every pair of byte values at every place of a word and of a block, the
// other places holding a byte that is no stop (when there is one).
template <unsigned N>
void expectTestsFollowTheList(const StopBytes<N> &stops, const std::string &name)
{
    unsigned char filler = 0;
    while (filler < 255 && stopsAt(stops, filler))
        filler++;
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++) {
            unsigned char bytes[16];
            for (unsigned at = 0; at + 1 < 16; at++) {
                memset(bytes, filler, sizeof bytes);
                bytes[at] = (unsigned char)a;
                bytes[at + 1] = (unsigned char)b;
                uint64_t wordExpected = 0;
                unsigned blockExpected = 0;
                for (unsigned i = 0; i < 16; i++) {
                    if (!stopsAt(stops, bytes[i]))
                        continue;
                    blockExpected |= 1u << i;
                    if (i < 8)
                        wordExpected |= 0x80ull << (8 * i);
                }
                if (at + 1 < 8) {
                    uint64_t word;
                    memcpy(&word, bytes, sizeof word);
                    ASSERT_EQ(stopsInWord(stops, word), wordExpected)
                        << name << ": bytes " << a << " and " << b << " at " << at << " of a word";
                }
#ifdef __SSE2__
                __m128i block = _mm_loadu_si128((const __m128i *)bytes);
                ASSERT_EQ(stopsInBlock(stops, block), blockExpected)
                    << name << ": bytes " << a << " and " << b << " at " << at << " of a block";
#endif
            }
        }
}

TEST(StopBytes, TheWordAndBlockTestsFlagExactlyTheListedBytes)
{
    expectTestsFollowTheList(PLAIN_STOPS, "plain");
    // Replacement lists up to the four bytes looked for, and one more.
    const char *lists[] = {"", "\t", "\t\r", "x\x01\xff", "abcd", "abcde"};
    for (const char *from : lists)
        expectTestsFollowTheList(escapedStops(from, from), "escaped, list \"" + std::string(from) + "\"");
}

TEST(StopBytes, AnEscapedTextStopsAtItsListedBytesAndAtEveryBytePastFour)
{
    struct {
        const char *from, *to;
        const char *stops;    // ordinary bytes that now stop a run
        const char *ordinary; // bytes that still do not
    } cases[] = {
        {nullptr, "x", "", "abcde\t\r"},
        {"ab", nullptr, "", "abcde\t\r"},
        {"\t\r", "tr", "\t\r", "abcde"},
        {"abcd", "", "abcd", "e\t\r"}, // a byte without a substitute still stops: the step decides
        {"abcde", "vwxyz", "abcde\t\r!", ""},
    };
    for (const auto &c : cases) {
        EscapedStops stops = escapedStops(c.from, c.to);
        for (const char *s = c.stops; *s; s++)
            EXPECT_TRUE(stopsAt(stops, (unsigned char)*s)) << (c.from ? c.from : "(null)") << ": " << (int)*s;
        for (const char *s = c.ordinary; *s; s++)
            EXPECT_FALSE(stopsAt(stops, (unsigned char)*s)) << (c.from ? c.from : "(null)") << ": " << (int)*s;
        for (int always : {0x00, 0x22, 0x5c, 0x0a, 0x80, 0xff}) // NUL, quote, backslash, LF, high bytes
            EXPECT_TRUE(stopsAt(stops, (unsigned char)always)) << always;
    }
}

} // namespace
