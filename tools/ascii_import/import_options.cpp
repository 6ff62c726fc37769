#include "tools/ascii_import/import_options.h"

#include "tools/common/command_line.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

const char importUsageText[] =
    "Usage: ascii-import [OPTION]... OUTDIR MODEL.db\n"
    "\n"
    "Loads the table files that ascii-export wrote into OUTDIR back into the\n"
    "SQLite database MODEL.db (made when it is missing): every NAME.csv into the\n"
    "table NAME, each table in one transaction of its own. A table that fails\n"
    "(a file that breaks the format, a row with another number of values, a\n"
    "constraint) is rolled back whole and named with the place; the others\n"
    "are still loaded.\n"
    "\n"
    "A table's columns come from the statements of OUTDIR/schema.sql in its\n"
    "'-- table NAME' block, else from the file's commented CREATE TABLE header,\n"
    "else from the table MODEL.db already has, else they are named column1,\n"
    "column2, ... by the first row. schema.sql is outside input: only CREATE\n"
    "TABLE, CREATE VIRTUAL TABLE (fts3, fts4, fts5, rtree, geopoly) and CREATE\n"
    "INDEX of the block's own table, and CREATE VIEW in a '-- view NAME' block,\n"
    "may stand in it; any other statement refuses the whole file and nothing is\n"
    "loaded.\n"
    "Indexes are made once the table's rows are in; a view is made, after the\n"
    "tables, when its file is there (its rows are not loaded). Generated\n"
    "columns are left for SQLite to compute. Foreign keys are not enforced\n"
    "during the load.\n"
    "\n"
    "  --replace              drop a table MODEL.db has and load it again, in\n"
    "                         the same transaction: a failure keeps the old one\n"
    "  --append               add the file's rows to a table MODEL.db has\n"
    "                         (without either, a table that exists fails)\n"
    "  --table=NAME           load only NAME.csv, NAME matched as SQLite matches\n"
    "                         names (ASCII case aside); may be given more than\n"
    "                         once; a name that matches no file is an error\n"
    "  --busy-timeout=MS      wait up to MS milliseconds (default 5000) for\n"
    "                         another connection's lock on MODEL.db\n"
    "  -q, --quiet            no progress and no summary; errors only\n"
    "  -h, --help             this text\n"
    "      --version          the program's version\n"
    "\n"
    "Values by their form: digits an INTEGER, a point, an exponent or Infinity\n"
    "a REAL, X'00FF' a BLOB, an empty unquoted value NULL, anything else (every\n"
    "quoted value) a TEXT, its bytes exactly as they were. Files written before\n"
    "ascii-export gave reals a point come back by the same rules: a real\n"
    "written 1 is the INTEGER 1, a BLOB written as bare hex digits a TEXT.\n"
    "\n"
    "Exit status: 0 when every table was loaded, 1 when a table failed, 2 for a\n"
    "wrong command line (a --table name that matches no file included), an\n"
    "OUTDIR or schema.sql that cannot be read or used, or a MODEL.db that\n"
    "cannot be opened or written.\n";

bool parseImportOptions(int argc, char **argv, ImportOptions *options, std::string *error)
{
    std::vector<std::string> operands;
    bool help = false, version = false, onlyOperands = false, replace = false, append = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (onlyOperands || arg[0] != '-' || strcmp(arg, "-") == 0) {
            operands.push_back(arg);
        } else if (strcmp(arg, "--") == 0) {
            onlyOperands = true;
        } else if (strcmp(arg, "--replace") == 0) {
            replace = true;
        } else if (strcmp(arg, "--append") == 0) {
            append = true;
        } else if (strncmp(arg, "--busy-timeout=", 15) == 0) {
            if (!takeBusyTimeout(arg + 15, &options->busyTimeoutMs, error))
                return false;
        } else if (strcmp(arg, "--table") == 0 || strncmp(arg, "--table=", 8) == 0) {
            if (!takeTableName(argc, argv, &i, &options->tables, error))
                return false;
        } else if (strcmp(arg, "-q") == 0 || strcmp(arg, "--quiet") == 0) {
            options->quiet = true;
        } else if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
            help = true;
        } else if (strcmp(arg, "--version") == 0) {
            version = true;
        } else {
            *error = std::string("unknown option '") + arg + "'";
            return false;
        }
    }
    if (help || version) {
        options->task = help ? IMPORT_HELP : IMPORT_VERSION;
        return true;
    }
    if (replace && append) {
        *error = "--replace and --append exclude each other";
        return false;
    }
    options->existing = replace ? EXISTING_REPLACE : append ? EXISTING_APPEND : EXISTING_REFUSE;
    if (operands.size() != 2) {
        *error = "a folder and a database are needed: ascii-import OUTDIR MODEL.db";
        return false;
    }
    options->task = IMPORT_TABLES;
    options->outDir = operands[0];
    options->database = operands[1];
    return true;
}
