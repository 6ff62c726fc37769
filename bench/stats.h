// What the benchmarks make of repeated runs' times, and the clock they
// time with.
#ifndef BENCH_STATS_H
#define BENCH_STATS_H

#include <vector>

// Seconds from an arbitrary start that does not move during a run.
double now();

// The smallest and the middle of values, which must not be empty; the
// middle of an even count is the mean of its two middle values.
double minimum(const std::vector<double> &values);
double median(std::vector<double> values);

#endif
