// Finding the end of a run of bytes that go to the file as they are, eight
// bytes at a time, so that the run can be copied into the stream's buffer
// at once. Only bytes inside the text are read.
#ifndef OUTPUT_BYTE_RUNS_H
#define OUTPUT_BYTE_RUNS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

// Values up to this long are copied byte by byte in one pass; longer ones
// have their length taken and go a word at a time.
#define SHORT_TEXT 32

#define WORD_ONES 0x0101010101010101ull
#define WORD_HIGHS 0x8080808080808080ull

// The bytes at which a run stops.
struct ByteStops {
    bool at[256];
};

inline uint64_t loadWord(const unsigned char *bytes)
{
    uint64_t word;
    memcpy(&word, bytes, sizeof word);
    return word;
}

// Nonzero when some byte of word is byte.
inline uint64_t wordHas(uint64_t word, unsigned char byte)
{
    uint64_t x = word ^ (WORD_ONES * byte);
    return (x - WORD_ONES) & ~x & WORD_HIGHS;
}

// The length of the run at bytes, at most count long, before the first
// byte that byteStops(byte) holds for; wordStops(word) tells whether a
// word may hold one, so that only that word is looked at byte by byte.
template <typename WordStops, typename ByteStop>
inline size_t runLength(const unsigned char *bytes, size_t count, WordStops wordStops, ByteStop byteStops)
{
    size_t i = 0;
    while (i + 8 <= count && !wordStops(loadWord(bytes + i)))
        i += 8;
    while (i < count && !byteStops(bytes[i]))
        i++;
    return i;
}

#endif
