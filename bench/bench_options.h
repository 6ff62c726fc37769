// What the benchmarks' command lines share: a number in its range, and
// the value that follows an option.
#ifndef BENCH_BENCH_OPTIONS_H
#define BENCH_BENCH_OPTIONS_H

// True, with value set, when text is a whole decimal number within low
// and high.
bool parseCount(const char *text, long long low, long long high, long long &value);

// The value after the option argv[*at] (*at then moves to it); null, with
// "PROGRAM: OPTION needs a value" on standard error, when there is none.
const char *optionValue(int argc, char **argv, int *at, const char *program);

#endif
