// What one value of each kind costs the library: N calls of that kind
// alone into a table, beside the limit writing the same bytes.
#ifndef BENCH_VALUE_KINDS_H
#define BENCH_VALUE_KINDS_H

#include "bench/library_calls.h"
#include "bench/workload.h"

#include <string>
#include <vector>

enum { VALUE_KIND_COUNT = 4 };

struct KindCost {
    const char *name;
    double bytes;         // the file's bytes per value (a comma and the value's own)
    double seconds;       // the library's N calls, the least of the runs
    double limitSeconds;  // fwrite of the same file's bytes, the least of the runs; 0 for no bytes
};

// Each kind in turn, calls values and runs times: a validated call that
// writes nothing (ascii_serverSetNumCurrCol), a number of the workload's
// pool, a plain quoted text (the names) and an escaped quoted text (the
// notes), in the workload's order of picks. False when a call fails.
bool measureValueKinds(const ServerCalls &calls, DatabaseHandle db, const Workload &work, const std::string &path,
                       size_t values, int runs, double (*clock)(), KindCost costs[VALUE_KIND_COUNT]);

#endif
