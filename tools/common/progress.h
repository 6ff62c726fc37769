// The progress line of a table (only on a terminal) and the closing summary.
#ifndef TOOLS_COMMON_PROGRESS_H
#define TOOLS_COMMON_PROGRESS_H

#include "tools/ascii_export/table_export.h"

#include <stdint.h>
#include <stdio.h>

#include <vector>

struct Progress {
    FILE *to = 0; // null: no progress lines
    const char *table = 0;
    int64_t total = 0;
    double started = 0;
    double lastShown = 0;
};

// Seconds on a clock that only goes forward.
double secondsNow();

// totalRows 0: not known; the line counts the rows alone.
void progressStart(Progress *progress, const char *table, int64_t totalRows);
// Cheap to call for every row: the line is redrawn a few times a second.
void progressRow(Progress *progress, int64_t rowsDone);
void progressEnd(Progress *progress, const TableResult &result);

// What the summary says of the run besides its tables.
struct RunNotes {
    const char *program = "ascii-export";
    std::string into;                          // the folder written, when the line names it
    double waitedSeconds = 0;                  // for writers' locks
    std::vector<std::string> leftTemporaries; // by an earlier run that was killed
    std::string objects;                      // views left out, tables without their header
};

// "N tables, N rows, N bytes in S s", the tables kept at the user's word,
// and the notes.
void printSummary(FILE *to, const std::vector<TableResult> &results, const RunNotes &notes, double seconds);

#endif
