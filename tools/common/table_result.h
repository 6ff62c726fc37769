// What became of one table of a run, as the progress line and the summary
// of either tool tell it.
#ifndef TOOLS_COMMON_TABLE_RESULT_H
#define TOOLS_COMMON_TABLE_RESULT_H

#include "tools/common/file_record.h"

#include <stdint.h>

#include <string>

enum TableOutcome {
    TABLE_WRITTEN,   // every row is in the file
    TABLE_KEPT,      // the file existed and the user chose to keep it
    TABLE_CANCELLED, // the file existed and the user cancelled the table
    TABLE_FAILED,    // the previous file, if any, stays as it was
};

struct TableResult {
    std::string table;
    std::string fileName;
    TableOutcome outcome = TABLE_FAILED;
    std::string why;         // for cancelled and failed tables
    bool unanswered = false; // failed: its file exists and no one could be asked
    int64_t rows = 0;
    int64_t bytes = 0;
    FileRecord record;       // written: what its file held when renamed into place
    bool headerless = false; // a catalogue name whose columns are not the entry's: no header
    bool view = false;       // a view's rows (--views), counted apart in the summary
    // Texts with a backslash that the walk pairs with the byte before it:
    // right by the format's rules, misread by readers that know no pairs.
    int64_t pairedBackslashes = 0;
    int64_t firstPairedRow = 0;    // 1 for the first row
    std::string firstPairedColumn; // its column's name
};

#endif
