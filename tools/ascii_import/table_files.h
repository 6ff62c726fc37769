// Which files of OUTDIR are table files: NAME.csv, a regular file, where
// NAME is the table it loads into unless its block in schema.sql names it.
// schema.sql does not end in ".csv", and the temporaries ascii-export
// writes are in a folder of their own (".tmp-XXXXXX/NAME.csv"; older runs
// wrote ".NAME.csv.tmp-XXXXXX").
#ifndef TOOLS_ASCII_IMPORT_TABLE_FILES_H
#define TOOLS_ASCII_IMPORT_TABLE_FILES_H

#include <string>
#include <vector>

// The table names of outDir's table files, in byte order. False, with the
// reason, when the folder cannot be read.
bool listTableFiles(const std::string &outDir, std::vector<std::string> *tables, std::string *why);

// Keeps only the tables --table names (matched as SQLite matches names,
// ASCII case aside). False, naming it, when a name matches none.
bool chooseTables(const std::vector<std::string> &wanted, std::vector<std::string> *tables, std::string *why);

// The table files a run takes: those of outDir, or those --table names
// (wanted, when not empty). False, with the reason, when the folder cannot
// be read, a name matches no file, or there are none.
bool chosenTableFiles(const std::string &outDir, const std::vector<std::string> &wanted,
                      std::vector<std::string> *tables, std::string *why);

// A file the run does not take for its name, and why.
struct RefusedFile {
    std::string table;
    std::string why;
};

// Why the folder's file of table is not taken, or "" when it is. A file's
// name is outside input, held to ascii-export's rule for the files it
// writes: one the rule would escape (a control byte, "..") is no table's
// file; and SQLite keeps the names that begin with "sqlite_" (in any
// case) for its own tables.
std::string refusedTableName(const std::string &table);

// Moves the tables refusedTableName refuses from tables into refused.
void setAsideRefused(std::vector<std::string> *tables, std::vector<RefusedFile> *refused);

#endif
