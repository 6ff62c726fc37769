// The files of statements beside the table files: a few comment lines,
// then one block per table or view, a line "-- table NAME" (or "-- view
// NAME") and the object's statements. ascii-export's schema.sql is one
// (SQLite's statements, each ended by ";"); ascii-import --csv writes two
// for PostgreSQL (its CREATE TABLE statements, and psql's \copy commands,
// a line each). NAME is shown with outside bytes escaped as in messages
// (shown), so a block's first line is always one line; a table's block of
// ascii-export's may record its file on the next (file_record.h). A run
// replaces only the blocks of the files it wrote and appends the new ones;
// every other byte of the file stays as it was.
#ifndef TOOLS_COMMON_BLOCK_FILE_H
#define TOOLS_COMMON_BLOCK_FILE_H

#include "tools/common/file_record.h"
#include "tools/common/replace_file.h"

#include <string>
#include <vector>

// Table files end in ".csv", so no table's file can have this name.
#define SCHEMA_FILE_NAME "schema.sql"

// What kind of file: its name, its first comment lines, and how its
// statements end.
struct BlockFileKind {
    const char *fileName;
    const char *preamble;  // comment lines, each ended by "\n"
    bool lineStatements;   // each line is a statement (psql's meta-commands); else SQL ended by ";"
};

// ascii-export's schema.sql.
extern const BlockFileKind sqliteSchemaFile;

struct SchemaBlock {
    std::string name; // the object's name as the model has it
    std::string text; // the block's first line and its statements
};

// One object's block: its first line, then each statement ended by ";".
SchemaBlock schemaBlock(bool view, const std::string &name, const std::vector<std::string> &statements);

// Puts the record of the block's file on the line after its first.
void addFileRecord(SchemaBlock *block, const FileRecord &record);

// Puts a line (ended by "\n") that is no SQL after the block's first line,
// its record and the lines put there before it.
void addBlockLine(SchemaBlock *block, const std::string &line);

// The whole file for these blocks, in their order.
std::string blockFileText(const BlockFileKind &kind, const std::vector<SchemaBlock> &blocks);

// The file `earlier` with each block of the same name (ASCII case aside) as
// one of `blocks` replaced in place and the others appended. False, with the
// reason in *why, when `earlier` is not made of such blocks (a statement
// before the first block, or the text ends inside a statement).
bool mergeBlockText(const BlockFileKind &kind, const std::string &earlier, const std::vector<SchemaBlock> &blocks,
                    std::string *merged, std::string *why);

// False, with a line naming the file in *why, when the file in folder
// could not take new blocks: it cannot be read, is no regular file, holds
// more than its cap, is not made of blocks, or may not be replaced. A run
// asks before it writes any table, so that no file is replaced whose block
// could not then be saved.
bool checkBlockFile(const std::string &folder, const BlockFileKind &kind, const FileIdentity &model, std::string *why);

// Writes the file into folder, by the temporary-and-rename rule of the
// table files: the blocks alone, or merged into the file already there.
// False, with a line naming the file in *why.
bool saveBlockFile(const std::string &folder, const BlockFileKind &kind, const std::vector<SchemaBlock> &blocks,
                   bool merge, const FileIdentity &model, std::string *why);

#endif
