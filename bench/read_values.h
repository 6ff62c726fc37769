// What the library's file of the workload holds, read back by the format's
// rules: each pool value's bytes decoded once by a plain walk of its own
// (not the reader's scanner), the rows they make, and the same rows written
// as standard comma-separated text (RFC 4180) for the other parsers.
#ifndef BENCH_READ_VALUES_H
#define BENCH_READ_VALUES_H

#include "bench/workload.h"

#include <stdint.h>
#include <string>
#include <vector>

// The replacement list that undoes the workload's escapes: its escaped
// columns write TAB as \t and CR as \r (or leave CR out).
#define READ_FROM_CHARS "\t\r"
#define READ_TO_CHARS "tr"

// One pool value as a reader gets it back: usually one piece; more where an
// unquoted value holds a line end, which ends the row there (the next
// piece starts the next row).
struct ReadValue {
    std::vector<std::string> pieces;
    bool quoted; // it stands in quotes in the library's file
};

struct ReadValues {
    std::vector<ReadValue> pool[VALUES_PER_ROW];
};

// Decodes every pool value of work. False, with why, when a value's bytes
// hold something this plain walk does not follow (a quote or comma that
// would end the value early, a backslash at its end).
bool readBackPools(const Workload &work, ReadValues &values, std::string &why);

// What a pass saw: the rows, the fields, their bytes and a sum of their
// bytes (which ones, by the touch); two passes over the same values with
// the same touch agree on all four.
struct ReadSums {
    uint64_t rows = 0, fields = 0, bytes = 0, byteSum = 0;
};

inline bool operator==(const ReadSums &a, const ReadSums &b)
{
    return a.rows == b.rows && a.fields == b.fields && a.bytes == b.bytes && a.byteSum == b.byteSum;
}

// How a pass touches each field it gets: its length added, and its first
// and last bytes summed (what any use of a value does; a few instructions)
// or every byte of it summed (as a use that looks at every byte would).
enum Touch { TOUCH_ENDS, TOUCH_ALL };

inline void touchEnds(ReadSums &sums, const void *bytes, size_t length)
{
    const unsigned char *p = (const unsigned char *)bytes;
    sums.byteSum += length ? (uint64_t)p[0] + p[length - 1] : 0;
    sums.bytes += length;
    sums.fields++;
}

// The sum of a word's eight bytes.
inline uint64_t wordByteSum(uint64_t w)
{
    uint64_t pairs = (w & 0x00FF00FF00FF00FFull) + ((w >> 8) & 0x00FF00FF00FF00FFull);
    return (pairs * 0x0001000100010001ull) >> 48;
}

inline uint64_t loadWord(const unsigned char *p, size_t size)
{
    uint64_t w = 0;
    __builtin_memcpy(&w, p, size); // size is a constant at every call
    return w;
}

// Every byte summed, with few branches: words, then the last word again
// with the bytes already summed shifted out (the bytes of a word load in
// order from its low end, as on every machine the benchmark runs on).
inline void touchAll(ReadSums &sums, const void *bytes, size_t length)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the tail shifts assume little-endian words");
    const unsigned char *p = (const unsigned char *)bytes;
    uint64_t total = 0;
    if (length >= 8) {
        size_t i = 0;
        for (; i + 8 <= length; i += 8)
            total += wordByteSum(loadWord(p + i, 8));
        size_t tail = length - i; // 0 to 7 bytes not yet summed, at the end
        total += wordByteSum((loadWord(p + length - 8, 8) >> (63 - 8 * tail)) >> 1);
    } else if (length >= 4) {
        total = wordByteSum(loadWord(p, 4)) + wordByteSum(loadWord(p + length - 4, 4) >> (8 * (8 - length)));
    } else if (length) {
        total = p[0] + (length > 1 ? p[1] : 0) + (length > 2 ? p[2] : 0);
    }
    sums.byteSum += total;
    sums.bytes += length;
    sums.fields++;
}

inline void touchField(Touch touch, ReadSums &sums, const void *bytes, size_t length)
{
    if (touch == TOUCH_ALL)
        touchAll(sums, bytes, length);
    else
        touchEnds(sums, bytes, length);
}

// The rows of the workload as read back, one at a time, in file order.
struct ReadRows {
    const Workload *work;
    const ReadValues *values;
    size_t nextRow;   // the workload row the next value comes from
    int nextColumn;   // and its column
    size_t nextPiece; // the piece of that value
};

void startRows(ReadRows &rows, const Workload &work, const ReadValues &values);

// The next row's fields (pointers into the pools) and whether each stood
// in quotes; false after the last row.
bool nextRow(ReadRows &rows, std::vector<const std::string *> &fields, std::vector<bool> &quoted);

// The sums of every row, as a pass over the whole file must find them.
ReadSums expectedSums(const Workload &work, const ReadValues &values, Touch touch);

// Writes the rows as RFC 4180 text: CR LF after every row, a field quoted
// when it stood in quotes in the library's file or holds a comma, quote,
// CR or LF, or starts or ends with a space or TAB (which parsers may trim
// from a bare field), a quote inside doubled. Returns the file's size, or
// -1 when it cannot be written.
int64_t writeStandardCsv(const Workload &work, const ReadValues &values, const std::string &path);

#endif
