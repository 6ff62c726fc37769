// The SQLite side: opening a model, the built-in sample.
#ifndef TOOLS_ASCII_EXPORT_MODEL_H
#define TOOLS_ASCII_EXPORT_MODEL_H

#include "tools/common/snapshot.h"

#include <sqlite3.h>

#include <string>

// Opens a model file read-only, waiting for writers' locks as wait says,
// and makes sure it is an SQLite database; null, with a one-line reason in
// *error, when it is not.
sqlite3 *openModel(const std::string &path, LockWait *wait, std::string *error);

// The built-in sample model, in memory: every catalogue table with a few rows.
sqlite3 *openSampleModel(std::string *error);

// Saves the sample model as a new SQLite file; an existing file is refused.
bool writeSampleModel(const std::string &path, std::string *error);

// A name as an SQL identifier: in double quotes, quotes doubled.
std::string quotedName(const std::string &name);

#endif
