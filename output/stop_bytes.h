// The bytes that stop a text column's run of ordinary bytes: one list per
// column kind, and the tests built from it. A run stops where the column
// must do more than copy a byte; the column's step handles every byte the
// list names. The list is plain data: the byte at a time test (stopsAt),
// the eight at a time test on a 64-bit word and the sixteen at a time test
// on an SSE2 block are all made from it, and so can a table of 256 byte
// classes or a pair of nibble tables for wider blocks.
#ifndef OUTPUT_STOP_BYTES_H
#define OUTPUT_STOP_BYTES_H

#include "format/byte_words.h"

#include <stdint.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// N bytes that stop a run, and two ranges that may: the bytes from 0x80,
// and all of them. The first byte is the text's NUL; places a kind leaves
// unused hold the NUL too, so that every test takes all N without a count,
// unrolled: the bytes are then constants or registers made once per text,
// not loads.
template <unsigned N>
struct StopBytes {
    unsigned char bytes[N];
    bool fromHigh; // every byte from 0x80 stops as well
    bool every;    // every byte stops: the step sorts them out
};

template <unsigned N>
static constexpr bool stopsAt(const StopBytes<N> &stops, unsigned char byte)
{
    bool listed = stops.every || (stops.fromHigh && byte >= 0x80);
    for (unsigned i = 0; i < N; i++)
        listed = listed || stops.bytes[i] == byte;
    return listed;
}

// The high bit of each byte of word that stops a run, and of no other.
template <unsigned N>
static inline uint64_t stopsInWord(const StopBytes<N> &stops, uint64_t word)
{
    uint64_t found = (stops.fromHigh ? word & WORD_HIGHS : 0) | (stops.every ? WORD_HIGHS : 0);
#pragma GCC unroll 16
    for (unsigned i = 0; i < N; i++)
        found |= bytesEqual(word, stops.bytes[i]);
    return found;
}

#ifdef __SSE2__
// Bit i set when byte i of block stops a run, and no other bit.
template <unsigned N>
static inline unsigned stopsInBlock(const StopBytes<N> &stops, __m128i block)
{
    // High bytes by their own high bit.
    __m128i found = stops.fromHigh ? block : _mm_setzero_si128();
#pragma GCC unroll 16
    for (unsigned i = 0; i < N; i++)
        found = _mm_or_si128(found, _mm_cmpeq_epi8(block, _mm_set1_epi8((char)stops.bytes[i])));
    return (unsigned)_mm_movemask_epi8(found) | (stops.every ? 0xFFFFu : 0);
}
#endif

// ---- the column kinds

// A plain text: its NUL, and a CR (left out) and an LF (written as CR LF).
typedef StopBytes<3> PlainStops;
constexpr PlainStops PLAIN_STOPS = {{'\0', '\r', '\n'}, false, false};

// An escaped text: its NUL, a quote and a backslash (each gets a
// backslash), an LF (written as CR LF), every byte from 0x80 (a double-byte
// pair may begin there), and the bytes of the replacement list (their
// substitutes). A list of more than LISTED_STOPS bytes makes every byte a
// stop.
#define LISTED_STOPS 4
typedef StopBytes<4 + LISTED_STOPS> EscapedStops;

// The list for a text with replacement lists fromChars and toChars (null:
// none). Only a byte in both lists can have a substitute; the step decides.
// The listed bytes are taken one by one up to the first NUL (each place
// named, none indexed, so that the list stays in registers).
static inline EscapedStops escapedStops(const char *fromChars, const char *toChars)
{
    static_assert(LISTED_STOPS == 4, "the places below");
    const unsigned char *f = (const unsigned char *)(fromChars && toChars ? fromChars : "");
    unsigned char b0 = f[0], b1 = b0 ? f[1] : 0, b2 = b1 ? f[2] : 0, b3 = b2 ? f[3] : 0;
    bool more = b3 && f[4];
    return {{'\0', '"', '\\', '\n', b0, b1, b2, b3}, true, more};
}

#endif
