// ascii-import beside the sqlite3 shell's `.import --csv`: the files each
// takes, one run of each into a new model, and the model compared with the
// workload value for value.
//
// The library's file of the workload cannot be imported: its header is a
// catalogue table's of three columns, and a bare long text that holds a
// line end splits its row, so its rows differ in their count of fields.
// ascii-import refuses such a table. What it takes instead is what it is
// made for: the workload's values (the same rows, 8 a row) stored in a
// model, written out by ascii-export (every text quoted and escaped,
// schema.sql beside the file), and sqlite3 takes the same values as
// standard text (RFC 4180).
#ifndef BENCH_IMPORT_RUNS_H
#define BENCH_IMPORT_RUNS_H

#include "bench/child_runs.h"
#include "bench/workload.h"

#include <string>
#include <vector>

enum ImportCommand { ASCII_IMPORT_COMMAND, SQLITE3_IMPORT_COMMAND, IMPORT_COMMANDS };

struct ImportPrograms {
    std::string launcher;    // measured_child
    std::string asciiExport; // writes the folder, once, unmeasured
    std::string asciiImport;
    std::string sqlite3;
    std::string noSqlite3; // why sqlite3 is not measured; empty when it is
};

// One size's files, and the runs made over them.
struct ImportFiles {
    std::string sourceModel; // the workload's values, which ascii-export writes out
    std::string folder;      // ascii-export's folder: t.csv and schema.sql
    std::string table;       // folder/t.csv
    std::string standard;    // the same values as standard text
    std::string model;       // the model each command makes, anew every run
    long long tableBytes = -1, standardBytes = -1;
    std::vector<ChildRun> runs[IMPORT_COMMANDS];
};

// Looks for sqlite3 (its -version through the launcher); sets noSqlite3
// when it cannot be run, or cannot be given a file of folder by name (a
// quote in it).
void findSqlite3(ImportPrograms &programs, const std::string &folder);

// Makes the source model of work's rows, has ascii-export write it into
// the folder, checks that the reader gives back every value of t.csv as it
// was, and writes the standard file. The paths start with stem. False,
// with why, when one of these fails.
bool makeImportFiles(const Workload &work, const ImportPrograms &programs, const std::string &stem,
                     ImportFiles &files, std::string &why);

// One run of command into a new model, which must then hold work's rows,
// each value of its type with its bytes; the model is removed after. False,
// with why, when the command failed or the model holds something else.
bool runImport(const ImportPrograms &programs, const Workload &work, ImportCommand command, ImportFiles &files,
               std::string &why);

void removeImportFiles(const ImportFiles &files);

// The table of both commands over one size, and the line against the
// targets (ascii-import's rows per second at least sqlite3's, its peak
// the same for a tenth of the rows).
void printImports(const ImportFiles &files, size_t rows, const ImportPrograms &programs);
void printImportTargets(const ImportFiles &whole, size_t wholeRows, const ImportFiles &tenth, size_t tenthRows,
                        const ImportPrograms &programs);

#endif
