// Copying a text's ordinary bytes into the stream's buffer sixteen at a
// time with SSE2, else eight, in one pass, up to the first byte of the
// column kind's stop list (output/stop_bytes.h), which needs a step of its
// own (the text's NUL among them).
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
#include "output/stop_bytes.h"
#include "output/table_stream.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#if !WORD_PATH
#include <emmintrin.h>
#endif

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

// Where the output and the text are: the next byte of the buffer and of
// the text. Passed and returned by value, so that the callers' loops keep
// both in registers.
struct Place {
    char *out;
    const unsigned char *text;
};

// A piece is what the copier reads, tests and stores at once: an SSE2
// block of sixteen bytes, a stop a bit each; else (the 32-bit DLL's path,
// or ASCII_SERVER_WORD_PATH) a 64-bit word of eight, a stop a byte's high bit.
#if !WORD_PATH
#define PIECE_BYTES 16
#define BITS_PER_STOP 1
typedef __m128i Piece;
typedef unsigned PieceStops;

// The place of the first stop found.
inline unsigned firstStop(PieceStops found)
{
    return (unsigned)__builtin_ctz(found);
}

WHOLE_WORD_READS inline Piece loadPiece(const unsigned char *aligned)
{
    return _mm_load_si128((const __m128i *)aligned);
}

inline void storePiece(char *out, Piece piece)
{
    _mm_storeu_si128((__m128i *)out, piece);
}

// The bytes of piece from the offset-th on, stored at out: shifted out as
// one 128-bit number, with no branch on the offset.
inline void storePieceFrom(char *out, Piece piece, unsigned offset)
{
    unsigned __int128 bytes = ((unsigned __int128)(uint64_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(piece, piece)) << 64 |
                               (uint64_t)_mm_cvtsi128_si64(piece)) >> (8 * offset);
    uint64_t low = (uint64_t)bytes, high = (uint64_t)(bytes >> 64);
    memcpy(out, &low, sizeof low);
    memcpy(out + 8, &high, sizeof high);
}

template <unsigned N>
inline PieceStops stopsInPiece(const StopBytes<N> &stops, Piece piece)
{
    return stopsInBlock(stops, piece);
}
#else
#define PIECE_BYTES 8
#define BITS_PER_STOP 8
typedef uint64_t Piece;
typedef uint64_t PieceStops;

inline unsigned firstStop(PieceStops found)
{
    return (unsigned)__builtin_ctzll(found) / 8;
}

WHOLE_WORD_READS inline Piece loadPiece(const unsigned char *aligned)
{
    uint64_t word;
    memcpy(&word, aligned, sizeof word);
    return word;
}

inline void storePiece(char *out, Piece piece)
{
    memcpy(out, &piece, sizeof piece);
}

inline void storePieceFrom(char *out, Piece piece, unsigned offset)
{
    storePiece(out, piece >> (8 * offset));
}

template <unsigned N>
inline PieceStops stopsInPiece(const StopBytes<N> &stops, Piece piece)
{
    return stopsInWord(stops, piece);
}
#endif

// What a caller may write at a stop: a step's three bytes and a quote.
#define STOP_ROOM 4

// Copies the bytes of the text from at into the stream's buffer until the
// first byte of the stop list, handing the buffer over whenever less than
// a piece's room is left. Whole pieces are stored: up to PIECE_BYTES - 1
// bytes past the copied ones are written, and overwritten by what follows.
// Returns at the stop, with room for at least STOP_ROOM more bytes.
template <unsigned N>
WHOLE_WORD_READS inline Place copyRun(TableStream *stream, Place at, const StopBytes<N> &stops)
{
    char *out = tableStreamRoomAt(stream, at.out, PIECE_BYTES);
    const unsigned char *p = at.text;
    // The first piece from its aligned start, the stops and bytes before p
    // shifted out: no branch on where the text starts. An aligned piece
    // never crosses a page.
    unsigned offset = (unsigned)((uintptr_t)p % PIECE_BYTES);
    Piece piece = loadPiece(p - offset);
    PieceStops found = stopsInPiece(stops, piece) >> (BITS_PER_STOP * offset);
    storePieceFrom(out, piece, offset);
    unsigned step = found ? firstStop(found) : PIECE_BYTES - offset;
    out += step;
    p += step;
    while (!found) {
        out = tableStreamRoomAt(stream, out, PIECE_BYTES);
        piece = loadPiece(p);
        found = stopsInPiece(stops, piece);
        storePiece(out, piece);
        step = found ? firstStop(found) : PIECE_BYTES;
        out += step;
        p += step;
    }
    return {tableStreamRoomAt(stream, out, STOP_ROOM), p};
}

#endif
