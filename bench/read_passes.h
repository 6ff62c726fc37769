// The reading passes reader_bench times: each reads a whole file, touches
// every field it gets (touchEnds or touchAll) and stores nothing. Each
// returns false, with why, when its parser reports a failure.
#ifndef BENCH_READ_PASSES_H
#define BENCH_READ_PASSES_H

#include "bench/read_values.h"

#include <string>

// The bytes a pass hands a parser at a time; the reader's own window starts
// at the same size.
#define READ_PIECE_SIZE (256 * 1024)

// The floor: the file read in pieces and every byte of each piece summed,
// nothing split. Its sums hold one "field" per piece.
bool floorPass(const std::string &path, ReadSums &sums, std::string &why);

// The reader over the library's file: the workload's replacement list, any
// field count (a value that holds a line end splits its row), every field
// of every row.
bool readerPass(const std::string &path, Touch touch, ReadSums &sums, std::string &why);

#ifdef BENCH_HAVE_LIBCSV
// libcsv's csv_parse over the standard file, its default options, a field
// and a row callback.
bool libcsvPass(const std::string &path, Touch touch, ReadSums &sums, std::string &why);
#endif

// Before anything is timed: every field the reader gives for the library's
// file is compared with the values read back by the plain walk. False, with
// the first difference's place in why.
bool checkReaderValues(const std::string &path, const Workload &work, const ReadValues &values, std::string &why);

#endif
