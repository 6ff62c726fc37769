// Drives the library over a model, table by table, as a host does.
#ifndef TOOLS_ASCII_EXPORT_TABLE_EXPORT_H
#define TOOLS_ASCII_EXPORT_TABLE_EXPORT_H

#include "tools/ascii_export/options.h"
#include "tools/common/file_record.h"
#include "tools/common/replace_file.h"
#include "tools/common/table_result.h"

#include <sqlite3.h>
#include <stdint.h>

#include <string>
#include <vector>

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
