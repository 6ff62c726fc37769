// The SQLite models the command-line benchmark exports, each one table t:
// a mixed table (integers of every size, reals, texts with quotes, commas
// and line breaks, NULLs) and a table of reals only. They are made once
// into the benchmark's folder and kept there while the generator stays the
// same.
#ifndef BENCH_CLI_MODELS_H
#define BENCH_CLI_MODELS_H

#include <string>

enum CliModelKind {
    MIXED_MODEL, // MIXED_COLUMNS columns of every kind
    REAL_MODEL,  // REAL_COLUMNS reals
};

#define MIXED_COLUMNS 10
#define REAL_COLUMNS 6

struct CliModel {
    CliModelKind kind;
    long long rows;
    std::string path;
};

// The model's file in folder; its name says its kind and its rows.
std::string cliModelPath(const std::string &folder, CliModelKind kind, long long rows);

int cliModelColumns(CliModelKind kind);

// True when the model's file was made by this generator (stamp names it)
// and made whole: its stamp file, written last, says so.
bool cliModelIsCurrent(const CliModel &model, const char *stamp);

// Makes the model anew: rows written into a file beside it, which takes its
// name once whole, then the stamp file. False, with the reason, when a
// step fails; nothing is left that passes cliModelIsCurrent then.
bool makeCliModel(const CliModel &model, const char *stamp, std::string *error);

#endif
