// The workload's rows as an SQLite model: the table t, one column per value
// (c0 to c7; numbers INTEGER, texts TEXT). What sqlite3's CSV mode exports
// in ascii_bench and what ascii-export and ascii-import carry in reader_bench.
#ifndef BENCH_WORKLOAD_MODEL_H
#define BENCH_WORKLOAD_MODEL_H

#include "bench/workload.h"

#include <sqlite3.h>

#include <string>

// CREATE TABLE t(c0 INTEGER, ...), without its ';'.
std::string workloadTableStatement();

// Makes path afresh (its journal files removed too) and stores the rows in
// one transaction. False, with why, when SQLite fails.
bool storeWorkloadModel(const Workload &work, const std::string &path, std::string &why);

// Removes a model and the journal files beside it.
void removeWorkloadModel(const std::string &path);

// False for a code that means success (OK, DONE, ROW); else true, with
// SQLite's message in why.
bool sqliteFailed(sqlite3 *db, int code, std::string &why);

#endif
