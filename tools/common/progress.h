// The progress line of a table (only on a terminal) and the closing summary.
#ifndef TOOLS_COMMON_PROGRESS_H
#define TOOLS_COMMON_PROGRESS_H

#include "tools/common/table_result.h"

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

struct Progress {
    FILE *to = 0; // null: no progress lines
    const char *table = 0;
    int64_t total = 0;
    int64_t totalBytes = 0; // of a file read, whose rows are not known before its end
    int64_t bytesDone = 0;
    double started = 0;
    double lastShown = 0;
};

// Seconds on a clock that only goes forward.
double secondsNow();

// totalRows 0: not known; the line counts the rows alone.
void progressStart(Progress *progress, const char *table, int64_t totalRows);
// A file read row by row: its rows are not known before the end (a text
// may hold line breaks, so no count of lines gives them), so the line
// shows the bytes read of the file's.
void progressStartFile(Progress *progress, const char *table, int64_t fileBytes);
// Cheap to call for every row: the line is redrawn a few times a second.
void progressRow(Progress *progress, int64_t rowsDone);
// Whether progressRowAt would look at the row now: the caller finds where
// it is in the file only then.
bool progressDue(const Progress *progress, int64_t rowsDone);
void progressRowAt(Progress *progress, int64_t rowsDone, int64_t bytesDone);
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
