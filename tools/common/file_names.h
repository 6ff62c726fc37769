// Table names are outside input: each becomes a file name inside OUTDIR
// that cannot reach outside it, by the one rule below.
#ifndef TOOLS_COMMON_FILE_NAMES_H
#define TOOLS_COMMON_FILE_NAMES_H

#include <string>
#include <vector>

#define TABLE_FILE_SUFFIX ".csv"

// The file name of a table's export, the name and ".csv". A name of at
// most 250 bytes with no "/", "\", "..", or control byte (0x00-0x1F, 0x7F)
// keeps its bytes as they are, "%" included. In any other name each of
// those bytes, each "." next to another ".", and each "%" is written as
// "%" and two upper-case hex digits ("a/b" gives "a%2Fb.csv"); where that
// is longer than 250 bytes it is cut (never inside an escape or a UTF-8
// sequence) to 233 bytes at most and ended by "~" and 16 lower-case hex
// digits of the hash (tools/common/content_hash.h) of the whole name in
// lower case, so that names that differ only in case still get file names
// that differ only in case. False, with the reason in *why, only for an
// empty name.
bool tableFileName(const std::string &table, std::string *fileName, std::string *why);

// A name as SQLite compares names (sqlite3_stricmp): ASCII letters in
// lower case, every other byte as it is.
std::string foldedName(const std::string &name);

// For each name, the index of another name that differs from it only in
// ASCII case (they would share one file where case does not count), or -1.
std::vector<int> caseClashes(const std::vector<std::string> &names);

#endif
