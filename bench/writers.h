// The writers the benchmark times: the library's export and the reference
// points it is held against.
#ifndef BENCH_WRITERS_H
#define BENCH_WRITERS_H

#include "bench/library_calls.h"
#include "bench/workload.h"

#include <stdint.h>
#include <string>

// The whole table through the library: create, header, every row, close.
// False when a call reports a failure.
bool exportThroughLibrary(const ServerCalls &calls, DatabaseHandle db, const Workload &work, const std::string &path);

// The limit: bytes already in memory, written with fwrite in 64 KiB pieces.
bool writeBytes(const std::string &bytes, const std::string &path);

#ifdef BENCH_HAVE_LIBCSV
// The same values through libcsv's csv_fwrite, which quotes every value by
// its own rules; numbers are turned into text first, as a host must.
bool writeWithLibcsv(const Workload &work, const std::string &path);
#endif

#ifdef _WIN32
// One locked putc per byte into a text stream: the file the library
// writes, byte by byte through the C runtime's locks.
bool writeWithLockedPutc(const std::string &bytes, const std::string &path);
// What pinning a record costs alone: GlobalLock and GlobalUnlock of one
// block, count times.
void lockAndUnlockBlock(size_t count);
#endif

// The file's size in bytes; -1 when it cannot be opened.
int64_t fileSize(const std::string &path);

// True when the file holds exactly expected; otherwise offset is the first
// byte that differs (the shorter length when one is a prefix of the other)
// and size the file's length (-1 when it cannot be read).
bool fileEquals(const std::string &path, const std::string &expected, int64_t &offset, int64_t &size);

#endif
