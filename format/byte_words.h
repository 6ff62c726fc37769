// Bytes eight at a time in a 64-bit word: the tests that find the bytes of
// some value among eight without a branch per byte. Shared by the
// library's copier and by the exporter's text check.
#ifndef FORMAT_BYTE_WORDS_H
#define FORMAT_BYTE_WORDS_H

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

// Whole aligned words and blocks may be read where a text or list ends
// inside them: see output/byte_runs.h. The functions that do are exempt
// from the sanitizers' read checks.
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
