// The exporter's command line.
#ifndef TOOLS_ASCII_EXPORT_OPTIONS_H
#define TOOLS_ASCII_EXPORT_OPTIONS_H

#include "tools/common/overwrite.h"

#include <string>
#include <vector>

enum ExportTask {
    TASK_EXPORT_MODEL,  // MODEL.db OUTDIR
    TASK_EXPORT_SAMPLE, // --sample OUTDIR
    TASK_WRITE_SAMPLE,  // --write-sample FILE.db
    TASK_HELP,
    TASK_VERSION,
};

struct ExportOptions {
    ExportTask task = TASK_HELP;
    std::string model;  // TASK_EXPORT_MODEL
    std::string outDir; // both export tasks
    std::string sampleFile;
    OverwriteRule overwrite = OVERWRITE_ASK;
    int busyTimeoutMs = 5000; // how long to wait for a writer's lock
    bool strictEscapes = false; // a text misread by readers that know no pairs fails its table
    bool quiet = false;
    bool verbose = false;            // -v: a warning line per table, not one for the run
    bool views = false;              // --views: views are exported like tables
    bool noTriggers = false;         // --no-triggers: the blocks leave triggers out
    bool preserveRowids = false;     // --preserve-rowids: a rowid no column holds goes first in the file
    std::vector<std::string> tables; // --table=NAME: only these; empty: every table
};

// False, with a one-line reason in *error, when the command line is wrong.
bool parseOptions(int argc, char **argv, ExportOptions *options, std::string *error);

// The text of --help.
extern const char usageText[];

#endif
