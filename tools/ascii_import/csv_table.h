// One table file of OUTDIR as a standard CSV file of DIR: read by the
// reader library's rules, its texts converted to UTF-8, written under a
// temporary name and renamed over DIR/NAME.csv when whole. What its
// values were is kept per column, for the PostgreSQL types.
#ifndef TOOLS_ASCII_IMPORT_CSV_TABLE_H
#define TOOLS_ASCII_IMPORT_CSV_TABLE_H

#include "tools/ascii_import/import_options.h"
#include "tools/ascii_import/pg_schema.h"
#include "tools/ascii_import/schema_guard.h"
#include "tools/ascii_import/text_code.h"
#include "tools/common/progress.h"
#include "tools/common/replace_file.h"

#include <stdint.h>

#include <string>
#include <vector>

enum CsvOutcome {
    CSV_WRITTEN,
    CSV_KEPT,      // DIR's file exists and the user said to keep it
    CSV_FAILED,    // DIR's file, if there was one, is as it was
    CSV_CANCELLED, // at the user's word; as CSV_FAILED
};

struct CsvTable {
    std::string table;    // NAME
    std::string fileName; // NAME.csv, in OUTDIR and in DIR
    const PlannedObject *plan = 0; // its block of OUTDIR's schema.sql, when it has one
    TextCode *code = 0;            // the code page of its texts

    CsvOutcome outcome = CSV_FAILED;
    std::string why;
    bool unanswered = false; // failed: its file exists and no one could be asked
    int64_t rows = 0;
    int64_t bytes = 0;       // written
    int64_t replaced = 0;    // U+FFFD put in
    std::string firstReplaced; // where the first was
    int64_t endMarkerLines = 0;  // texts holding a line "\." alone, which psql's \copy stops at
    std::string firstEndMarker;
    std::vector<CsvColumn> columns;
};

struct CsvRun {
    const ImportOptions *options;
    bool terminal; // the overwrite question can be asked on standard input
    Progress *progress;
    WorkFolder *work; // the run's private folder in DIR
    const SchemaScript *script; // OUTDIR's schema.sql, whose blocks record the files
};

void convertTable(const CsvRun &run, CsvTable *table);

#endif
