// The benchmark's workload: a fixed table of ROWS rows of eight values, each
// value picked from a small pool by a fixed generator, and the bytes the
// library must write for it, as the format oracle gives them.
#ifndef BENCH_WORKLOAD_H
#define BENCH_WORKLOAD_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

#define VALUES_PER_ROW 8
#define HEADER_INDEX 13 // the catalogue text written at the top of the table

// How a column's values reach the library.
enum ValueKind {
    NUMBER_VALUE,  // ascii_serverSetNumColumn
    PLAIN_TEXT,    // ascii_serverSetStrColumn
    ESCAPED_TEXT,  // ascii_serverSetStrReplaceColumn
    LONG_TEXT,     // ascii_serverSetLongColumn
};

struct BenchColumn {
    ValueKind kind;
    const char *const *texts; // the text pool; null for numbers
    unsigned poolSize;
    int32_t quoted;        // the quote word passed to the text calls
    const char *fromChars; // the replacement list of escaped texts
    const char *toChars;
};

// The eight columns, in row order. Every writer follows this table.
extern const BenchColumn benchColumns[VALUES_PER_ROW];

struct Workload {
    size_t rows;
    std::vector<int32_t> numbers;  // the number pool
    std::vector<uint16_t> picks;   // rows * VALUES_PER_ROW pool indexes, row by row
    std::vector<std::string> encoded[VALUES_PER_ROW]; // each pool value as the file holds it
    std::string expected;          // the whole file as the library must write it
    size_t headerBytes;            // how much of expected is the header
};

// Builds the pools, the picks and the expected bytes, those of the header
// and of every value as the format oracle gives them.
void buildWorkload(Workload &work, size_t rows);

// The decimal text of value, as the library writes a number.
size_t numberText(int32_t value, char *buffer); // buffer holds 12 bytes; returns the length

// The value a row's column picks: its number or its text.
inline int32_t pickedNumber(const Workload &work, size_t row, int column)
{
    return work.numbers[work.picks[row * VALUES_PER_ROW + column]];
}
inline const char *pickedText(const Workload &work, size_t row, int column)
{
    return benchColumns[column].texts[work.picks[row * VALUES_PER_ROW + column]];
}

// Writes the pools for the Python writer: a line "column N number|text
// COUNT" per column, then its values one a line, numbers in decimal, texts
// as hex bytes. The picks go to picksPath as raw 16-bit words.
bool writePoolFiles(const Workload &work, const std::string &poolPath, const std::string &picksPath);

#endif
