// The per-kind costs: each kind's calls alone into a table of no row
// length (no row ends, so nothing but the kind's own call is timed), the
// least time of a few runs, nothing taken off; then the same file's bytes
// written by the limit.
#include "bench/value_kinds.h"

#include "bench/writers.h"
#include "tests/runner/whole_file.h"

#include <stdio.h>

namespace {

// The kind's calls into a new table at path; false when one fails.
bool callsOfKind(int kind, const ServerCalls &calls, DatabaseHandle db, const Workload &work,
                 const std::string &path, size_t values)
{
    remove(path.c_str());
    if (calls.createTable(db, path.c_str(), 0, 0) != SERVER_OK)
        return false;
    bool good = true;
    const int32_t *numbers = work.numbers.data();
    const BenchColumn &names = benchColumns[1];
    const BenchColumn &notes = benchColumns[2];
    // The picks of one column, row after row, then round again.
    const size_t rows = work.rows;
    switch (kind) {
    case 0:
        for (size_t i = 0; i < values; i++)
            good &= calls.setNumCurrCol(db, 1) == SERVER_OK;
        break;
    case 1:
        for (size_t i = 0; i < values; i++)
            good &= calls.setNumColumn(db, numbers[work.picks[i % rows * VALUES_PER_ROW]]) == SERVER_OK;
        break;
    case 2:
        for (size_t i = 0; i < values; i++)
            good &= calls.setStrColumn(db, names.texts[work.picks[i % rows * VALUES_PER_ROW + 1]], names.quoted) ==
                    SERVER_OK;
        break;
    default:
        for (size_t i = 0; i < values; i++)
            good &= calls.setStrReplaceColumn(db, notes.texts[work.picks[i % rows * VALUES_PER_ROW + 2]],
                                              notes.quoted, notes.fromChars, notes.toChars) == SERVER_OK;
        break;
    }
    return calls.closeTable(db) == SERVER_OK && good;
}

} // namespace

bool measureValueKinds(const ServerCalls &calls, DatabaseHandle db, const Workload &work, const std::string &path,
                       size_t values, int runs, double (*clock)(), KindCost costs[VALUE_KIND_COUNT])
{
    static const char *const names[VALUE_KIND_COUNT] = {
        "validated empty call (SetNumCurrCol)",
        "number (the pool's mixed sizes)",
        "plain quoted text (names)",
        "escaped quoted text (notes)",
    };
    for (int kind = 0; kind < VALUE_KIND_COUNT; kind++) {
        KindCost &cost = costs[kind];
        cost.name = names[kind];
        cost.seconds = cost.limitSeconds = 0;
        for (int run = 0; run < runs; run++) {
            double start = clock();
            if (!callsOfKind(kind, calls, db, work, path, values)) {
                fprintf(stderr, "ascii_bench: %s: a call reported a failure\n", cost.name);
                remove(path.c_str());
                return false;
            }
            double seconds = clock() - start;
            if (run == 0 || seconds < cost.seconds)
                cost.seconds = seconds;
        }
        std::string bytes;
        if (!readWholeFile(path, &bytes)) {
            fprintf(stderr, "ascii_bench: cannot read back %s\n", path.c_str());
            return false;
        }
        cost.bytes = (double)bytes.size() / (double)values;
        for (int run = 0; run < runs && !bytes.empty(); run++) {
            remove(path.c_str());
            double start = clock();
            if (!writeBytes(bytes, path)) {
                fprintf(stderr, "ascii_bench: the limit could not write %s\n", path.c_str());
                remove(path.c_str());
                return false;
            }
            double seconds = clock() - start;
            if (run == 0 || seconds < cost.limitSeconds)
                cost.limitSeconds = seconds;
        }
        remove(path.c_str());
    }
    return true;
}
