// The importer's command line.
#ifndef TOOLS_ASCII_IMPORT_IMPORT_OPTIONS_H
#define TOOLS_ASCII_IMPORT_IMPORT_OPTIONS_H

#include "tools/common/overwrite.h"

#include <string>
#include <vector>

enum ImportTask {
    IMPORT_TABLES, // OUTDIR MODEL.db
    IMPORT_CSV,    // --csv=DIR OUTDIR
    IMPORT_HELP,
    IMPORT_VERSION,
};

// What is done with a table that MODEL.db already has.
enum ExistingRule {
    EXISTING_REFUSE,  // the table fails
    EXISTING_REPLACE, // dropped and loaded again, in the same transaction
    EXISTING_APPEND,  // the file's rows are added to it
    EXISTING_SKIP,    // left as it is when it holds what the file holds, else it fails
};

struct ImportOptions {
    ImportTask task = IMPORT_HELP;
    std::string outDir;   // the folder of table files
    std::string database; // MODEL.db
    ExistingRule existing = EXISTING_REFUSE;
    int busyTimeoutMs = 5000;
    bool quiet = false;
    bool noTriggers = false;         // --no-triggers: schema.sql's triggers are not made
    std::vector<std::string> tables; // --table=NAME: only these files; empty: all

    // --csv=DIR: standard CSV files in DIR instead of a database.
    std::string csvDir;
    std::string encoding = "UTF-8";  // --encoding=ENC: the code page of every table's texts
    std::vector<std::string> encodingTables, tableEncodings; // --encoding=TABLE=ENC, pairwise
    bool replaceBadText = false;     // --encoding-errors=replace
    OverwriteRule overwrite = OVERWRITE_ASK;
};

// False, with a one-line reason in *error, when the command line is wrong.
bool parseImportOptions(int argc, char **argv, ImportOptions *options, std::string *error);

// The text of --help.
extern const char importUsageText[];

#endif
