// A table's rows on their way from the model to the library. Three stages
// hand batches of rows on: reading (stepping SQLite and copying the
// values), forming (each value in the form the library takes: the digits
// of reals and large integers, BLOB literals, the checks of texts) and
// writing (the library's calls, in row order, on the calling thread). Each
// stage runs in a thread of its own, so SQLite's work and the library's
// overlap. Memory is a fixed ring of batches, each grown to the most it
// has held: nothing is allocated per value once the first batches are in.
#ifndef TOOLS_ASCII_EXPORT_TABLE_ROWS_H
#define TOOLS_ASCII_EXPORT_TABLE_ROWS_H

#include "ascii_server.h"
#include "tools/common/progress.h"
#include "tools/ascii_export/table_export.h"

#include <sqlite3.h>

struct RowsRun {
    DatabaseHandle db;            // its table file is open
    sqlite3_stmt *select;         // SELECT * of the table; used by the reading stage alone
    bool strictEscapes;           // a text that readers without pairs misread fails the table
    const bool *rowLengthFailed;  // set by the message handler: the library's row check failed
    Progress *progress;
};

// Sends every row of run.select to the library, counting result->rows and
// the texts with a paired backslash. False, with the reason in
// result->why, at the first row that cannot be read, formed or written;
// the rows before it have been sent.
bool writeRows(const RowsRun &run, TableResult *result);

#endif
