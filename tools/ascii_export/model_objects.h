// Which objects of a model are exported, which get the catalogue's header,
// and the schema that goes beside them.
#ifndef TOOLS_ASCII_EXPORT_MODEL_OBJECTS_H
#define TOOLS_ASCII_EXPORT_MODEL_OBJECTS_H

#include "tools/ascii_export/options.h"
#include "tools/common/block_file.h"
#include "tools/ascii_export/table_export.h"
#include "tools/ascii_export/table_forms.h"

#include <sqlite3.h>

#include <string>
#include <vector>

struct ExportPlan {
    std::vector<std::string> exported;   // tables (and views with --views), in the order they were made
    int viewsLeftOut = 0;                // views of the model not exported for want of --views
    std::vector<bool> views;             // beside exported: which are views
    std::vector<SchemaBlock> schema;     // the exported objects' blocks, in the same order
    std::vector<int64_t> sequences;      // each one's AUTOINCREMENT counter; -1: none
    std::vector<int> triggers;           // how many triggers each one's block holds
    std::vector<TableForm> forms;        // what each one's file holds, in the same order
};

// Reads the model's objects and chooses by the options: every table and
// virtual table (views with --views), or only those --table names. SQLite's
// own tables and the tables behind virtual tables are never chosen. False,
// with a one-line reason, when a --table name matches nothing or nothing is
// left to export.
bool planExport(sqlite3 *model, const ExportOptions &options, ExportPlan *plan, std::string *error);

// The catalogue index whose header `table` gets: its name is a catalogue
// entry's and `select` (a SELECT * of it) has that entry's columns, in order,
// ASCII case aside. -1 otherwise.
int catalogueHeaderFor(const std::string &table, sqlite3_stmt *select);

// The blocks schema.sql takes from this run: those of the objects whose
// files it replaced, each with its file's record (and its counter). Every other block in the
// file (a table kept, failed, cancelled or refused, or of another run)
// stays as it is.
std::vector<SchemaBlock> writtenBlocks(const ExportPlan &plan, const std::vector<TableResult> &results);

// What the summary line adds: the written files of catalogue names left
// without a header, and the views left out.
std::string summaryNotes(const ExportPlan &plan, const std::vector<TableResult> &results);

#endif
