// ascii-import --csv=DIR OUTDIR: every table file of OUTDIR as standard CSV
// in DIR, with the PostgreSQL schema and load files beside them.
#ifndef TOOLS_ASCII_IMPORT_CSV_RUN_H
#define TOOLS_ASCII_IMPORT_CSV_RUN_H

#include "tools/ascii_import/import_options.h"

// The whole run; returns the exit status.
int convertToCsv(const ImportOptions &options);

#endif
