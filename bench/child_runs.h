// Programs run as children and measured from outside: the wall-clock time
// from start to reaped, and the processor time and peak resident memory the
// kernel counted for the child, as measured_child reports them.
#ifndef BENCH_CHILD_RUNS_H
#define BENCH_CHILD_RUNS_H

#include <string>
#include <vector>

struct ChildRun {
    double seconds = 0;    // from before the start to after the reaping
    double cpuSeconds = 0; // user and system
    long peakKiB = 0;      // the command's largest resident set
    int exitStatus = 0;    // as measured_child gives it: 128 + N for signal N
};

// Runs args (the program looked up in PATH when it has no slash) through
// the launcher (measured_child), with standard input from /dev/null and
// standard error as ours. Standard output goes into outputPath, made anew,
// when it is not null; else into *captured, or to /dev/null when that is
// null too. False, with the reason in *error, when the command could not be
// started or measured.
bool runChild(const std::string &launcher, const std::vector<std::string> &args, const char *outputPath,
              std::string *captured, ChildRun *run, std::string *error);

bool exitedWell(const ChildRun &run);

// "exit status N", or "signal N".
std::string exitText(const ChildRun &run);

#endif
