// Bytes eight at a time in a 64-bit word: the tests that find the bytes of
// some value among eight without a branch per byte. Shared by the
// library's copier and by the exporter's text check.
#ifndef OUTPUT_BYTE_WORDS_H
#define OUTPUT_BYTE_WORDS_H

#include <stdint.h>

#define WORD_LOWS 0x7F7F7F7F7F7F7F7Full
#define WORD_ONES 0x0101010101010101ull
#define WORD_HIGHS 0x8080808080808080ull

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

#endif
