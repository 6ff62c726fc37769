// The schema beside the data: one SQL file in OUTDIR holding the CREATE
// statements of what was exported, loadable with `sqlite3 new.db < schema.sql`.
//
// The file is a few comment lines, then one block per table or view: a line
// "-- table NAME" (or "-- view NAME"), then the object's statements, each
// ended by ";" and a line end. A table's block holds its CREATE TABLE (or
// CREATE VIRTUAL TABLE) and its CREATE INDEX statements. NAME is shown with
// outside bytes escaped as in messages (shown), so a block's first line is
// always one line. A run over some tables only replaces their blocks and appends
// the new ones; every other byte of the file stays as it was.
#ifndef TOOLS_ASCII_EXPORT_SCHEMA_FILE_H
#define TOOLS_ASCII_EXPORT_SCHEMA_FILE_H

#include "tools/ascii_export/replace_file.h"

#include <string>
#include <vector>

// Table files end in ".csv", so no table's file can have this name.
#define SCHEMA_FILE_NAME "schema.sql"

struct SchemaBlock {
    std::string name; // the object's name as the model has it
    std::string text; // the block's first line and its statements
};

// One object's block: its first line, then each statement ended by ";".
SchemaBlock schemaBlock(bool view, const std::string &name, const std::vector<std::string> &statements);

// The whole file for these blocks, in their order.
std::string schemaText(const std::vector<SchemaBlock> &blocks);

// The file `earlier` with each block of the same name (ASCII case aside) as
// one of `blocks` replaced in place and the others appended. False, with the
// reason in *why, when `earlier` is not made of such blocks (a statement
// before the first block, or the text ends inside a statement).
bool mergeSchemaText(const std::string &earlier, const std::vector<SchemaBlock> &blocks, std::string *merged,
                     std::string *why);

// Writes the schema file into outDir, by the temporary-and-rename rule of
// the table files: the blocks alone, or merged into the file already
// there. False, with a line naming the file in *why.
bool saveSchema(const std::string &outDir, const std::vector<SchemaBlock> &blocks, bool merge,
                const FileIdentity &model, std::string *why);

#endif
