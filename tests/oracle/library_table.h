// A table's oracle calls played through the linked library, so that a test
// can hold the library's file to the oracle's.
#ifndef TESTS_ORACLE_LIBRARY_TABLE_H
#define TESTS_ORACLE_LIBRARY_TABLE_H

#include "tests/oracle/format_oracle.h"

#include <string>
#include <vector>

// Plays calls (one database, one table file, no prompts) through the
// library, the table file made in folder under the name the calls give
// it, and reads that file into *bytes. False, with the call at fault in
// *error, when a call that must succeed fails or the file cannot be read.
bool libraryTable(const std::vector<OracleCall> &calls, const std::string &folder, std::string *bytes,
                  std::string *error);

// Empty when got is want; else where they first differ, the sizes, and
// the expected bytes up to there (printable ones as they are, others as
// <xx>), to be shown in a test's failure.
std::string differenceFrom(const std::string &want, const std::string &got);

#endif
