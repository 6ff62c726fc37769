// Copying a text's ordinary bytes into the stream's buffer eight at a time,
// in one pass, up to the first byte that needs a step of its own (the
// text's NUL among them).
//
// The text is read in whole aligned words. The word that holds the NUL may
// go past it, never past itself, and an aligned word never crosses a page:
// the read cannot fault. It is, though, outside the bytes that
// AddressSanitizer lets a program touch, so the copier is exempt from its
// checks (the behaviour cases, the oracle and the fuzzer check its bytes);
// valgrind follows such reads exactly and stays quiet.
#ifndef OUTPUT_BYTE_RUNS_H
#define OUTPUT_BYTE_RUNS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first byte is its lowest");

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WHOLE_WORD_READS __attribute__((no_sanitize("address")))
#endif
#endif
#if !defined(WHOLE_WORD_READS) && defined(__SANITIZE_ADDRESS__)
#define WHOLE_WORD_READS __attribute__((no_sanitize_address))
#endif
#ifndef WHOLE_WORD_READS
#define WHOLE_WORD_READS
#endif

#define WORD_LOWS 0x7F7F7F7F7F7F7F7Full
#define WORD_ONES 0x0101010101010101ull
#define WORD_HIGHS 0x8080808080808080ull

// The bytes at which a run stops, one by one.
struct ByteStops {
    bool at[256];
};

WHOLE_WORD_READS inline uint64_t loadWord(const void *bytes)
{
    uint64_t word;
    memcpy(&word, bytes, sizeof word);
    return word;
}

inline void storeWord(char *to, uint64_t word)
{
    memcpy(to, &word, sizeof word);
}

// The high bit of each byte of word that is 0, and of no other byte.
inline uint64_t zeroBytes(uint64_t word)
{
    return ~(((word & WORD_LOWS) + WORD_LOWS) | word | WORD_LOWS);
}

// The high bit of each byte of word that is byte, and of no other byte.
inline uint64_t bytesEqual(uint64_t word, unsigned char byte)
{
    return zeroBytes(word ^ (WORD_ONES * byte));
}

// Where a copy stopped: in the buffer and in the text; at a stop byte, or
// for want of room when roomLeft.
struct Copied {
    char *out;
    const unsigned char *p;
    bool roomLeft;
};

#if defined(__SSE2__)
#include <emmintrin.h>
#define COPY_BLOCKS 1 // sixteen bytes at a time where the processor has SSE2
#else
#define COPY_BLOCKS 0
#endif

// Copies the bytes of the text at p to out until the first byte whose high
// bit stopsIn(word) sets (or whose bit blockStopsIn(block) sets, sixteen
// bytes at a time where SSE2 is there), or until fewer than sixteen bytes
// of room are left before end. Whole words and blocks are stored: up to
// fifteen bytes past the copied ones are written, and overwritten by what
// follows.
template <typename StopsIn, typename BlockStopsIn>
WHOLE_WORD_READS inline Copied copyRun(char *out, const char *end, const unsigned char *p, StopsIn stopsIn,
                                       BlockStopsIn blockStopsIn)
{
    if (end - out < 16)
        return {out, p, false};
    // The first word from its aligned start; the bytes before p shifted out.
    unsigned offset = (unsigned)((uintptr_t)p & 7);
    uint64_t word = loadWord(p - offset);
    uint64_t stops = stopsIn(word) >> (8 * offset);
    storeWord(out, word >> (8 * offset));
    if (stops) {
        unsigned at = (unsigned)__builtin_ctzll(stops) / 8;
        return {out + at, p + at, true};
    }
    out += 8 - offset;
    p += 8 - offset;
#if COPY_BLOCKS
    // One more word to a block's aligned start, then whole aligned blocks.
    if ((uintptr_t)p & 15) {
        word = loadWord(p);
        stops = stopsIn(word);
        storeWord(out, word);
        if (stops) {
            unsigned at = (unsigned)__builtin_ctzll(stops) / 8;
            return {out + at, p + at, true};
        }
        out += 8;
        p += 8;
    }
    while (end - out >= 16) {
        __m128i block = _mm_load_si128((const __m128i *)p);
        unsigned blockStops = blockStopsIn(block);
        _mm_storeu_si128((__m128i *)out, block);
        if (blockStops) {
            unsigned at = (unsigned)__builtin_ctz(blockStops);
            return {out + at, p + at, true};
        }
        out += 16;
        p += 16;
    }
#else
    (void)blockStopsIn;
#endif
    while (end - out >= 16) {
        word = loadWord(p);
        stops = stopsIn(word);
        storeWord(out, word);
        if (stops) {
            unsigned at = (unsigned)__builtin_ctzll(stops) / 8;
            return {out + at, p + at, true};
        }
        out += 8;
        p += 8;
    }
    return {out, p, false};
}

#endif
