// Drives the library over a model, table by table, as a host does.
#ifndef TOOLS_ASCII_EXPORT_TABLE_EXPORT_H
#define TOOLS_ASCII_EXPORT_TABLE_EXPORT_H

#include "tools/ascii_export/options.h"
#include "tools/common/file_record.h"
#include "tools/common/replace_file.h"

#include <sqlite3.h>
#include <stdint.h>

#include <string>
#include <vector>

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

// Exports the tables of the model into outDir, which exists, by way of
// work, the run's private folder there; modelFile is the model's own file,
// never to be written. False when the library could not be set up; the
// results say the rest.
struct TableForm;

// forms says, for each of tables, what its file holds (table_forms.h).
bool exportModel(sqlite3 *model, const std::vector<std::string> &tables, const std::vector<TableForm> &forms,
                 const ExportOptions &options,
                 const FileIdentity &modelFile, WorkFolder *work, std::vector<TableResult> *results,
                 std::string *error);

#endif
