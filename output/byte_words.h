// Bytes eight at a time in a 64-bit word: the tests that find the bytes of
// some value among eight without a branch per byte. Shared by the
// library's copier and by the exporter's text check.
#ifndef OUTPUT_BYTE_WORDS_H
#define OUTPUT_BYTE_WORDS_H

#include <stdint.h>

// The path of the 32-bit DLL: eight bytes at a time in 64-bit words where
// the processor has no SSE2 or no 128-bit integers, and digits four to a
// 32-bit word. ASCII_SERVER_WORD_PATH (the CMake option of that name)
// forces it on any processor, so that native builds and tests take it too.
#if defined(ASCII_SERVER_WORD_PATH) || !defined(__SSE2__) || !defined(__SIZEOF_INT128__)
#define WORD_PATH 1
#else
#define WORD_PATH 0
#endif

#define WORD_LOWS 0x7F7F7F7F7F7F7F7Full
#define WORD_ONES 0x0101010101010101ull
#define WORD_HIGHS 0x8080808080808080ull

// The high bit of each byte of word that is 0, and of no other byte.
static inline uint64_t zeroBytes(uint64_t word)
{
    return ~(((word & WORD_LOWS) + WORD_LOWS) | word | WORD_LOWS);
}

// The high bit of each byte of word that is byte, and of no other byte.
static inline uint64_t bytesEqual(uint64_t word, unsigned char byte)
{
    return zeroBytes(word ^ (WORD_ONES * byte));
}

#endif
