// Reference points that run as programs of their own (Linux only): Python's
// csv module and the sqlite3 command's CSV mode, over the same rows.
#ifndef BENCH_OUTSIDE_TOOLS_H
#define BENCH_OUTSIDE_TOOLS_H

#include "bench/workload.h"

#include <string>
#include <vector>

// What one outside tool gave: a time per run, or why it was not measured.
struct ToolTimes {
    std::vector<double> seconds;
    long long bytes = -1; // the size of the file it wrote
    std::string notMeasured; // empty when measured
};

// Runs script with python3: it reads the pools and picks written into
// folder, builds the rows, and times repeat writes of them with csv.writer.
ToolTimes timePythonCsv(const Workload &work, const std::string &folder, const std::string &script, int repeat);

// Stores the rows in an SQLite database in folder, then times repeat runs
// of: sqlite3 DB ".mode csv" ".output FILE" "SELECT * FROM t".
ToolTimes timeSqliteCsv(const Workload &work, const std::string &folder, int repeat);

#endif
