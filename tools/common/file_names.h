// Table names are outside input: they become file names inside OUTDIR only
// when they are plain names that cannot reach outside it.
#ifndef TOOLS_COMMON_FILE_NAMES_H
#define TOOLS_COMMON_FILE_NAMES_H

#include <string>
#include <vector>

#define TABLE_FILE_SUFFIX ".csv"

// The file name of a table's export: the table name and ".csv". False, with
// the reason in *why, when the name is empty, too long, holds a path
// separator, "..", or a control byte.
bool tableFileName(const std::string &table, std::string *fileName, std::string *why);

// A name as SQLite compares names (sqlite3_stricmp): ASCII letters in
// lower case, every other byte as it is.
std::string foldedName(const std::string &name);

// For each name, the index of another name that differs from it only in
// ASCII case (they would share one file where case does not count), or -1.
std::vector<int> caseClashes(const std::vector<std::string> &names);

#endif
