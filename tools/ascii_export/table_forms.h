// What a table's file holds besides its columns, and the lines its block
// carries about it: the rowid as the file's first column (full-text tables
// with their own content; with --preserve-rowids, rowid tables without an
// INTEGER PRIMARY KEY), no rows at all (full-text tables over another
// table's content, rebuilt from it after the load), or no file (a
// contentless full-text table, whose only data is its index).
#ifndef TOOLS_ASCII_EXPORT_TABLE_FORMS_H
#define TOOLS_ASCII_EXPORT_TABLE_FORMS_H

#include <sqlite3.h>

#include <string>
#include <vector>

// The block lines, each read back by ascii-import:
#define ROWID_LINE "-- rowid column"   // the file's first column is the rowid
#define REBUILD_LINE "-- rebuild"      // the index is rebuilt from its content table after the load
#define SETTING_LINE_START "-- setting " // a full-text setting: "-- setting 'rank' 'bm25(10.0)'"

struct TableForm {
    std::string rowidName;           // not empty: the file starts with the rowid, selected by this name
    bool noRows = false;             // the file is written with no rows
    std::string refusal;             // not empty: the table is not exported, for this reason
    std::vector<std::string> lines;  // its block's lines, each ended by "\n"
};

// Decides the form of the table name, made by createSql. False, with
// SQLite's reason, when the model cannot be asked.
bool readTableForm(sqlite3 *model, const std::string &name, const std::string &createSql, bool preserveRowids,
                   TableForm *form, std::string *error);

#endif
