// schema.sql as ascii-export writes it, read back: comment lines, then one
// block per table or view, a line "-- table NAME" (or "-- view NAME") and
// the object's statements, each ending in ";". NAME is shown as messages
// show names (outside bytes escaped). A table's block may record its file
// on the line after its first (tools/common/file_record.h), and its
// AUTOINCREMENT counter on the line after that ("-- sequence N"). The file is
// outside input: this only cuts it into statements; schema_guard decides
// what may run.
#ifndef TOOLS_ASCII_IMPORT_SCHEMA_SCRIPT_H
#define TOOLS_ASCII_IMPORT_SCHEMA_SCRIPT_H

#include "tools/common/file_record.h"

#include <stdint.h>

#include <string>
#include <vector>

// A full-text table's setting, set after it is made: the key as a text,
// the value as an integer or a text.
struct FullTextSetting {
    std::string key;
    bool integer = false;
    int64_t number = 0;
    std::string text;
};

struct ScriptStatement {
    std::string sql; // from its first word to its ";"
    int number = 0;  // 1 for the file's first statement
    int line = 0;    // the line it starts on
};

struct ScriptBlock {
    bool view = false;
    std::string shownName; // as its first line has it
    int line = 0;          // of its first line
    std::vector<ScriptStatement> statements;
    FileRecord record;       // what its file held when it was written, when the block says
    bool badRecord = false;  // a record line that cannot be read
    long long sequence = -1; // its table's AUTOINCREMENT counter ("-- sequence N"); -1: none
    bool badSequence = false; // a sequence line that cannot be read
    // Lines after the record that say what else the file holds:
    bool rowidColumn = false; // "-- rowid column": each row's first field is its rowid
    bool rebuild = false;     // "-- rebuild": a full-text index rebuilt from its content table after the load
    std::vector<FullTextSetting> settings; // "-- setting KEY VALUE", in their order
    std::string badLine;      // such a line that cannot be read, as it is
};

struct SchemaScript {
    std::string path; // for messages
    bool found = false; // the folder has a schema file
    std::vector<ScriptBlock> blocks;
};

// Cuts the text into blocks. False, with the reason and line, when a
// statement stands before the first block or has no end.
bool splitSchemaText(const std::string &text, SchemaScript *script, std::string *why);

// Reads OUTDIR's schema file, when there is one, and cuts it. False, with
// the reason naming the file, when it cannot be read or cut.
bool readSchemaScript(const std::string &outDir, SchemaScript *script, std::string *why);

// Whether the file at path, open as fd (the descriptor it is read through,
// so that the file checked is the file loaded), is the one the block (an
// index of script.blocks) records; true when the block records none, as in
// folders written before the records. False, naming the file and the
// block, when it differs, cannot be read, or the record cannot be read.
bool fileMatchesBlock(const SchemaScript &script, size_t block, int fd, const std::string &path, std::string *why);

// "schema.sql, statement 3 (line 12)": where a statement is, for messages.
std::string statementPlace(const SchemaScript &script, const ScriptStatement &statement);

#endif
