// Copying a text's ordinary bytes into the stream's buffer sixteen at a
// time with SSE2, else eight, in one pass, up to the first byte that needs a step of its own (the
// text's NUL among them).
//
// The text is read in whole aligned words and blocks. The one that holds
// the NUL may go past it, never past itself, and an aligned word or block
// never crosses a page: the read cannot fault. It is, though, outside the
// bytes that AddressSanitizer lets a program touch, and may take in bytes
// past the text that another thread is writing, which ThreadSanitizer
// would report as a race although no byte read there is used. So the
// copier (WHOLE_WORD_READS) is exempt from both (the behaviour cases, the
// oracle and the fuzzer check its bytes); valgrind follows such reads
// exactly and stays quiet.
#ifndef OUTPUT_BYTE_RUNS_H
#define OUTPUT_BYTE_RUNS_H

#include "output/byte_words.h"
#include "output/table_stream.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first byte is its lowest");

#if defined(__has_feature) // clang, and GCC from 14
#if __has_feature(address_sanitizer)
#define WHOLE_WORD_READS __attribute__((no_sanitize("address")))
#elif __has_feature(thread_sanitizer)
#define WHOLE_WORD_READS __attribute__((no_sanitize("thread")))
#endif
#endif
#if !defined(WHOLE_WORD_READS) && defined(__SANITIZE_ADDRESS__) // GCC
#define WHOLE_WORD_READS __attribute__((no_sanitize_address))
#elif !defined(WHOLE_WORD_READS) && defined(__SANITIZE_THREAD__)
#define WHOLE_WORD_READS __attribute__((no_sanitize_thread))
#endif
#ifndef WHOLE_WORD_READS
#define WHOLE_WORD_READS
#endif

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

// Where a copy stopped: in the buffer and in the text.
struct Copied {
    char *out;
    const unsigned char *p;
};

// One aligned word of the text at p, stored whole at out; true, with both
// moved to the first stop, when it holds one, else both moved past it.
template <typename StopsIn>
WHOLE_WORD_READS inline bool copyWord(char *&out, const unsigned char *&p, StopsIn stopsIn)
{
    uint64_t word = loadWord(p);
    uint64_t stops = stopsIn(word);
    storeWord(out, word);
    unsigned at = stops ? (unsigned)__builtin_ctzll(stops) / 8 : 8;
    out += at;
    p += at;
    return stops != 0;
}

#if !WORD_PATH
#include <emmintrin.h>
#define COPY_BLOCKS 1 // sixteen bytes at a time where the processor has SSE2 (and 64-bit registers)
#else
#define COPY_BLOCKS 0
#endif

// Copies the bytes of the text at p into the stream's buffer from out
// until the first byte whose high bit stopsIn(word) sets (or whose bit
// blockStopsIn(block) sets, sixteen bytes at a time where SSE2 is there),
// handing the buffer over whenever fewer than sixteen bytes of room are
// left. Whole words and blocks are stored: up to fifteen bytes past the
// copied ones are written, and overwritten by what follows. Returns at the
// stop, with room for at least STOP_ROOM more bytes.
// What a caller may write at a stop: a step's three bytes and a quote.
#define STOP_ROOM 4

// The stop, with STOP_ROOM bytes of room made if the run left less.
inline Copied stopAt(TableStream *stream, char *out, const unsigned char *p)
{
    if (stream->end - out < STOP_ROOM) {
        stream->next = out;
        tableStreamHandOver(stream);
        out = stream->next;
    }
    return {out, p};
}

template <typename StopsIn, typename BlockStopsIn>
WHOLE_WORD_READS inline Copied copyRun(TableStream *stream, char *out, const unsigned char *p, StopsIn stopsIn,
                                       BlockStopsIn blockStopsIn)
{
    if (stream->end - out < 16) {
        stream->next = out;
        tableStreamHandOver(stream);
        out = stream->next;
    }
#if COPY_BLOCKS
    // The first block from its aligned start, the bytes before p shifted
    // out as one 128-bit number: no branch on where the text starts.
    (void)stopsIn;
    unsigned offset = (unsigned)((uintptr_t)p & 15);
    __m128i first = _mm_load_si128((const __m128i *)(p - offset));
    unsigned stops = blockStopsIn(first) >> offset;
    unsigned __int128 bytes = ((unsigned __int128)(uint64_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(first, first)) << 64 |
                               (uint64_t)_mm_cvtsi128_si64(first)) >> (8 * offset);
    storeWord(out, (uint64_t)bytes);
    storeWord(out + 8, (uint64_t)(bytes >> 64));
    if (stops) {
        unsigned at = (unsigned)__builtin_ctz(stops);
        return stopAt(stream, out + at, p + at);
    }
    out += 16 - offset;
    p += 16 - offset;
#else
    // The first word from its aligned start; the bytes before p shifted out.
    unsigned offset = (unsigned)((uintptr_t)p & 7);
    uint64_t word = loadWord(p - offset);
    uint64_t stops = stopsIn(word) >> (8 * offset);
    storeWord(out, word >> (8 * offset));
    if (stops) {
        unsigned at = (unsigned)__builtin_ctzll(stops) / 8;
        return stopAt(stream, out + at, p + at);
    }
    out += 8 - offset;
    p += 8 - offset;
#endif
    for (;;) {
        if (stream->end - out < 16) {
            stream->next = out;
            tableStreamHandOver(stream);
            out = stream->next;
        }
#if COPY_BLOCKS
        __m128i block = _mm_load_si128((const __m128i *)p);
        unsigned blockStops = blockStopsIn(block);
        _mm_storeu_si128((__m128i *)out, block);
        unsigned at = blockStops ? (unsigned)__builtin_ctz(blockStops) : 16;
        out += at;
        p += at;
        if (blockStops)
            return stopAt(stream, out, p);
#else
        (void)blockStopsIn;
        if (copyWord(out, p, stopsIn))
            return stopAt(stream, out, p);
#endif
    }
}

#endif
