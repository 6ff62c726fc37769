// Copying a text's ordinary bytes into the stream's buffer a piece at a
// time: the pieces, their loads and stores, and the tests that find a
// column kind's stops (output/stop_bytes.h) in them.
//
// The text is read in whole aligned pieces. The one that holds the NUL may
// go past it, never past itself, and an aligned piece never crosses a
// page: the read cannot fault. It is, though, outside the bytes that
// AddressSanitizer lets a program touch, and may take in bytes past the
// text that another thread is writing, which ThreadSanitizer would report
// as a race although no byte read there is used. So the copier
// (WHOLE_WORD_READS) is exempt from both (the behaviour cases, the oracle
// and the fuzzer check its bytes); valgrind follows such reads exactly and
// stays quiet.
#ifndef OUTPUT_BYTE_RUNS_H
#define OUTPUT_BYTE_RUNS_H

#include "format/byte_words.h"
#include "output/stop_bytes.h"
#include "output/table_stream.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#if !WORD_PATH
#include <emmintrin.h>
#endif

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first byte is its lowest");


// Where the output and the text are: the next byte of the buffer and of
// the text. Passed and returned by value, so that the callers' loops keep
// both in registers.
struct Place {
    char *out;
    const unsigned char *text;
};

#if !WORD_PATH
// The bytes of an SSE2 block from the offset-th on, stored at out: the
// block put in a window of its own and read back from the offset, with no
// branch on the offset. The reload waits for the store, but nothing that
// carries the output pointer waits for it; a 128-bit shift took a dozen
// instructions. The window's second half is zero, so no byte stored is
// undefined.
static inline void storeBlockFrom(char *out, __m128i block, unsigned offset)
{
    alignas(16) unsigned char window[32];
    _mm_store_si128((__m128i *)window, block);
    _mm_store_si128((__m128i *)(window + 16), _mm_setzero_si128());
    _mm_storeu_si128((__m128i *)out, _mm_loadu_si128((const __m128i *)(window + offset)));
}
#endif

// A piece is what the copier reads, tests and stores at once. Its width is
// the code path's: a file that includes this header may set PIECE_BYTES
// first (32 with AVX2, 64 with AVX-512 BW), and is then compiled with that
// instruction set; else it is sixteen bytes with SSE2, or eight in a
// 64-bit word on the 32-bit DLL's path. Every function here has internal
// linkage, so that each path's file keeps its own copies: one compiled for
// a wider set must never stand in for a narrower path's.
#ifndef PIECE_BYTES
#if !WORD_PATH
#define PIECE_BYTES 16
#else
#define PIECE_BYTES 8
#endif
#endif

#if PIECE_BYTES == 64 || PIECE_BYTES == 32
#include <immintrin.h>
#endif

#if PIECE_BYTES == 64
// Sixty-four bytes, a stop a bit of a mask register.
#define BITS_PER_STOP 1
typedef __m512i Piece;
typedef uint64_t PieceStops;

static inline unsigned firstStop(PieceStops found)
{
    return (unsigned)__builtin_ctzll(found);
}

WHOLE_WORD_READS static inline Piece loadPiece(const unsigned char *aligned)
{
    return _mm512_load_si512((const void *)aligned);
}

static inline void storePiece(char *out, Piece piece)
{
    _mm512_storeu_si512((void *)out, piece);
}

// The bytes of piece from the offset-th on, stored at out: a masked store
// from offset bytes before out, which writes none of the bytes before out.
static inline void storePieceFrom(char *out, Piece piece, unsigned offset)
{
    _mm512_mask_storeu_epi8((void *)(out - offset), ~0ull << offset, piece);
}

static inline Piece pieceOf(unsigned char byte)
{
    return _mm512_set1_epi8((char)byte);
}

static inline Piece loadLine(const unsigned char *line)
{
    return _mm512_loadu_si512((const void *)line);
}

// Flags: bytes found, before they become stops; a mask register here.
typedef __mmask64 Flags;

static inline Flags equalBytes(Piece piece, Piece bytes)
{
    return _mm512_cmpeq_epi8_mask(piece, bytes);
}

static inline Flags highBytes(Piece piece)
{
    return _mm512_movepi8_mask(piece);
}

// The bytes below 0x20 and from 0x80: below 0x20 as signed bytes.
static inline Flags controlOrHighBytes(Piece piece)
{
    return _mm512_cmplt_epi8_mask(piece, _mm512_set1_epi8(0x20));
}

static inline Flags eitherFlags(Flags a, Flags b)
{
    return a | b;
}

static inline PieceStops stopsOf(Flags flags)
{
    return flags;
}
#elif PIECE_BYTES == 32
// Thirty-two bytes with AVX2, a stop a bit.
#define BITS_PER_STOP 1
typedef __m256i Piece;
typedef unsigned PieceStops;

static inline unsigned firstStop(PieceStops found)
{
    return (unsigned)__builtin_ctz(found);
}

WHOLE_WORD_READS static inline Piece loadPiece(const unsigned char *aligned)
{
    return _mm256_load_si256((const __m256i *)aligned);
}

static inline void storePiece(char *out, Piece piece)
{
    _mm256_storeu_si256((__m256i *)out, piece);
}

// Byte shuffles that move a block down by 0 to 15 bytes: line shift,
// read from shift on, takes byte k + shift to place k and zero past the
// block's end.
struct ShiftLines {
    unsigned char bytes[32];
};

static constexpr ShiftLines shiftLinesOf()
{
    ShiftLines lines = {};
    for (unsigned k = 0; k < 32; k++)
        lines.bytes[k] = (unsigned char)(k < 16 ? k : 0x80);
    return lines;
}

inline constexpr ShiftLines shiftLines = shiftLinesOf();

// The bytes of piece from the offset-th on, stored at out: by halves, with
// no branch on the offset (a text's start is anywhere). The half the
// offset falls in is shifted by a byte shuffle; the high half follows it,
// which past an offset of 16 only writes bytes past the copied ones.
static inline void storePieceFrom(char *out, Piece piece, unsigned offset)
{
    __m128i low = _mm256_castsi256_si128(piece), high = _mm256_extracti128_si256(piece, 1);
    __m128i inLow = _mm_set1_epi8((char)-(offset < 16));
    unsigned shift = offset & 15;
    __m128i line = _mm_loadu_si128((const __m128i *)(shiftLines.bytes + shift));
    _mm_storeu_si128((__m128i *)out, _mm_shuffle_epi8(_mm_blendv_epi8(high, low, inLow), line));
    _mm_storeu_si128((__m128i *)(out + 16 - shift), high);
}

static inline Piece pieceOf(unsigned char byte)
{
    return _mm256_set1_epi8((char)byte);
}

static inline Piece loadLine(const unsigned char *line)
{
    return _mm256_loadu_si256((const __m256i *)line);
}

// Flags: bytes found, before they become stops; a byte's high bit here.
typedef __m256i Flags;

static inline Flags equalBytes(Piece piece, Piece bytes)
{
    return _mm256_cmpeq_epi8(piece, bytes);
}

static inline Flags highBytes(Piece piece)
{
    return piece;
}

static inline Flags controlOrHighBytes(Piece piece)
{
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), piece);
}

static inline Flags eitherFlags(Flags a, Flags b)
{
    return _mm256_or_si256(a, b);
}

static inline PieceStops stopsOf(Flags flags)
{
    return (unsigned)_mm256_movemask_epi8(flags);
}
#elif PIECE_BYTES == 16
// Sixteen bytes with SSE2, a stop a bit.
#define BITS_PER_STOP 1
typedef __m128i Piece;
typedef unsigned PieceStops;

static inline unsigned firstStop(PieceStops found)
{
    return (unsigned)__builtin_ctz(found);
}

WHOLE_WORD_READS static inline Piece loadPiece(const unsigned char *aligned)
{
    return _mm_load_si128((const __m128i *)aligned);
}

static inline void storePiece(char *out, Piece piece)
{
    _mm_storeu_si128((__m128i *)out, piece);
}

static inline void storePieceFrom(char *out, Piece piece, unsigned offset)
{
    storeBlockFrom(out, piece, offset);
}

static inline Piece pieceOf(unsigned char byte)
{
    return _mm_set1_epi8((char)byte);
}

static inline Piece loadLine(const unsigned char *line)
{
    return _mm_loadu_si128((const __m128i *)line);
}

// Flags: bytes found, before they become stops; a byte's high bit here.
typedef __m128i Flags;

static inline Flags equalBytes(Piece piece, Piece bytes)
{
    return _mm_cmpeq_epi8(piece, bytes);
}

static inline Flags highBytes(Piece piece)
{
    return piece;
}

static inline Flags controlOrHighBytes(Piece piece)
{
    return _mm_cmplt_epi8(piece, _mm_set1_epi8(0x20));
}

static inline Flags eitherFlags(Flags a, Flags b)
{
    return _mm_or_si128(a, b);
}

static inline PieceStops stopsOf(Flags flags)
{
    return (unsigned)_mm_movemask_epi8(flags);
}
#else
// Eight bytes in a 64-bit word (the 32-bit DLL's path), a stop a byte's
// high bit.
#define BITS_PER_STOP 8
typedef uint64_t Piece;
typedef uint64_t PieceStops;

static inline unsigned firstStop(PieceStops found)
{
    return (unsigned)__builtin_ctzll(found) / 8;
}

WHOLE_WORD_READS static inline Piece loadPiece(const unsigned char *aligned)
{
    uint64_t word;
    memcpy(&word, aligned, sizeof word);
    return word;
}

static inline void storePiece(char *out, Piece piece)
{
    memcpy(out, &piece, sizeof piece);
}

static inline void storePieceFrom(char *out, Piece piece, unsigned offset)
{
    storePiece(out, piece >> (8 * offset));
}

static inline Piece pieceOf(unsigned char byte)
{
    return WORD_ONES * byte;
}

static inline Piece loadLine(const unsigned char *line)
{
    return loadPiece(line);
}

// Flags: bytes found, a byte's high bit, as the stops are.
typedef uint64_t Flags;

static inline Flags equalBytes(Piece piece, Piece bytes)
{
    return zeroBytes(piece ^ bytes);
}

static inline Flags highBytes(Piece piece)
{
    return piece & WORD_HIGHS;
}

// A byte's low seven bits plus 0x60 reach its high bit from 0x20 on, with
// no carry into the next byte.
static inline Flags controlOrHighBytes(Piece piece)
{
    return (piece | ~((piece & WORD_LOWS) + 0x6060606060606060ull)) & WORD_HIGHS;
}

static inline Flags eitherFlags(Flags a, Flags b)
{
    return a | b;
}

static inline PieceStops stopsOf(Flags flags)
{
    return flags;
}
#endif

// The stops of a plain text in piece: its NUL, a CR and an LF.
WHOLE_WORD_READS static inline PieceStops plainStopsIn(Piece piece)
{
    return stopsOf(eitherFlags(equalBytes(piece, pieceOf('\0')),
                               eitherFlags(equalBytes(piece, pieceOf('\r')), equalBytes(piece, pieceOf('\n')))));
}

// What a caller may write at a stop: a step's three bytes and a quote.
#define STOP_ROOM 4

#endif
