/*
 * Draws a progress line that is rewritten in place, and a summary for the end of a run. A start
 * call resets the counts and draws at once, the row calls redraw at a limited pace, and
 * progressEnd wipes the line. They share the Progress, whose null stream turns drawing off. It
 * holds the table's name as a bare pointer, so the characters must outlive the drawing.
 */
#include "tools/common/progress.h"

#include "tools/common/shown.h"

#include <time.h>

double secondsNow()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

static void showLine(Progress *progress, int64_t rowsDone, double now)
{
    double elapsed = now - progress->started;
    // The first draw passes the start time as now, so elapsed is 0 there and must not be divided
    // by.
    double rate = elapsed > 0 ? rowsDone / elapsed : 0;
    // A byte total wins over a row total. The percentage multiplies before it divides: 512 of 2048
    // bytes gives 25, where dividing first would give 0.
    if (progress->totalBytes > 0)
        fprintf(progress->to, "\r\033[K%s: %lld rows, %lld of %lld bytes (%d%%), %.0f rows/s",
                shown(progress->table).c_str(), (long long)rowsDone, (long long)progress->bytesDone,
                (long long)progress->totalBytes, (int)(100 * progress->bytesDone / progress->totalBytes), rate);
    else if (progress->total > 0)
        fprintf(progress->to, "\r\033[K%s: %lld of %lld rows, %.0f rows/s", shown(progress->table).c_str(),
                (long long)rowsDone, (long long)progress->total, rate);
    else // not known before the end (a file being read)
        fprintf(progress->to, "\r\033[K%s: %lld rows, %.0f rows/s", shown(progress->table).c_str(),
                (long long)rowsDone, rate);
    // The line has no newline, so a buffered stream might hold it back without this.
    fflush(progress->to);
    progress->lastShown = now;
}

static void start(Progress *progress, const char *table, int64_t totalRows, int64_t totalBytes)
{
    if (!progress->to)
        return;
    progress->table = table;
    progress->total = totalRows;
    progress->totalBytes = totalBytes;
    progress->bytesDone = 0;
    progress->started = secondsNow();
    showLine(progress, 0, progress->started);
}

void progressStart(Progress *progress, const char *table, int64_t totalRows)
{
    // The byte total of 0 makes showLine choose a form that counts rows.
    start(progress, table, totalRows, 0);
}

void progressStartFile(Progress *progress, const char *table, int64_t fileBytes)
{
    start(progress, table, 0, fileBytes);
}

bool progressDue(const Progress *progress, int64_t rowsDone)
{
    // This is the same test as in progressRow, and the two must stay alike: row 2048 passes, row
    // 2049 does not.
    return progress->to && rowsDone % 1024 == 0;
}

void progressRowAt(Progress *progress, int64_t rowsDone, int64_t bytesDone)
{
    // Stored before progressRow decides, so that a redraw shows the bytes that belong to this row.
    progress->bytesDone = bytesDone;
    progressRow(progress, rowsDone);
}

void progressRow(Progress *progress, int64_t rowsDone)
{
    // The row test comes before the clock is read, so 1023 of 1024 calls cost no more than a
    // remainder.
    if (!progress->to || rowsDone % 1024 != 0)
        return;
    double now = secondsNow();
    // At least a tenth of a second lies between redraws, counted from the last line drawn, the
    // starting one included.
    if (now - progress->lastShown >= 0.1)
        showLine(progress, rowsDone, now);
}

void progressEnd(Progress *progress, const TableResult &result)
{
    if (!progress->to)
        return;
    double elapsed = secondsNow() - progress->started;
    // The line is wiped whatever the outcome, but only a written table leaves a lasting line in
    // its place.
    fprintf(progress->to, "\r\033[K");
    if (result.outcome == TABLE_WRITTEN)
        fprintf(progress->to, "%s: %lld rows, %lld bytes, %.2f s\n", shown(result.fileName).c_str(),
                (long long)result.rows, (long long)result.bytes, elapsed);
    fflush(progress->to);
}

void printSummary(FILE *to, const std::vector<TableResult> &results, const RunNotes &notes, double seconds)
{
    int64_t tables = 0, views = 0, rows = 0, bytes = 0;
    std::string kept;
    for (const TableResult &result : results) {
        if (result.outcome == TABLE_WRITTEN) {
            (result.view ? views : tables)++;
            // Views add to the same sums of rows and bytes as tables; only their number is counted
            // apart.
            rows += result.rows;
            bytes += result.bytes;
        } else if (result.outcome == TABLE_KEPT) {
            // Kept files are named but add nothing to the totals.
            kept += (kept.empty() ? "" : ", ") + result.fileName;
        }
    }
    fprintf(to, "%s: %lld tables, ", notes.program, (long long)tables);
    if (views)
        fprintf(to, "%lld view%s, ", (long long)views, views == 1 ? "" : "s");
    fprintf(to, "%lld rows, %lld bytes%s%s in %.2f s", (long long)rows, (long long)bytes,
            notes.into.empty() ? "" : " into ", shown(notes.into).c_str(), seconds);
    if (!kept.empty())
        fprintf(to, "; kept as they were: %s", shown(kept).c_str());
    // Nothing is put before this text, so it must bring its own separator.
    fprintf(to, "%s", shown(notes.objects).c_str());
    // A shorter wait is left out, as 0.0004 would print as 0.000.
    if (notes.waitedSeconds >= 0.001)
        fprintf(to, "; waited %.3f s for a writer's lock", notes.waitedSeconds);
    if (!notes.leftTemporaries.empty()) {
        std::string names;
        for (const std::string &name : notes.leftTemporaries)
            names += (names.empty() ? "" : ", ") + name;
        fprintf(to, "; left by an earlier run that was stopped, not touched: %s", shown(names).c_str());
    }
    fprintf(to, "\n");
}
