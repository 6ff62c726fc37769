#include "tools/ascii_export/options.h"

#include <string.h>
#include <vector>

const char usageText[] =
    "Usage: ascii-export [OPTION]... MODEL.db OUTDIR\n"
    "       ascii-export [OPTION]... --sample OUTDIR\n"
    "       ascii-export --write-sample FILE.db\n"
    "\n"
    "Exports every table of an SQLite model into OUTDIR, one comma-separated\n"
    "file per table, named after the table: the table name and \".csv\". A\n"
    "table whose name is not a plain file name (empty, a path separator, \"..\",\n"
    "a control byte, more than 250 bytes), or that differs from another only\n"
    "in case, is refused. Tables of the header catalogue get their commented\n"
    "CREATE TABLE header first.\n"
    "\n"
    "  --sample OUTDIR        export the built-in sample model\n"
    "  --write-sample FILE.db save the built-in sample model as an SQLite file\n"
    "  --overwrite=yes|no|cancel\n"
    "                         answer the prompt for files that exist: replace,\n"
    "                         keep the file (the table counts as kept), or\n"
    "                         cancel the table; without it the prompt is asked\n"
    "                         on the terminal, and with no terminal existing\n"
    "                         files are not replaced and the export fails\n"
    "  -q, --quiet            no progress and no summary; errors only\n"
    "  -h, --help             this text\n"
    "      --version          the program's and the library's versions\n"
    "\n"
    "Values, each telling its type by its form: integers as decimal digits;\n"
    "reals always with a point or an exponent, as few digits as read back the\n"
    "same double (1.0, -0.0, 0.30000000000000004, 1e+22, Infinity); BLOBs as\n"
    "X'00FF' (X'' when empty); NULL as an empty value; all of these unquoted.\n"
    "Texts always quoted, with a backslash before \" and \\, TAB written as \\t\n"
    "and CR as \\r, LF as CR LF.\n"
    "\n"
    "Exit status: 0 when every table was written whole or kept at the user's\n"
    "word, 1 when a table failed or was cancelled, 2 for a wrong command line\n"
    "or a model that cannot be read.\n";

static bool takeOverwrite(const char *value, OverwriteRule *rule)
{
    if (strcmp(value, "yes") == 0)
        *rule = OVERWRITE_YES;
    else if (strcmp(value, "no") == 0)
        *rule = OVERWRITE_NO;
    else if (strcmp(value, "cancel") == 0)
        *rule = OVERWRITE_CANCEL;
    else
        return false;
    return true;
}

bool parseOptions(int argc, char **argv, ExportOptions *options, std::string *error)
{
    std::vector<std::string> operands;
    bool sample = false, writeSample = false, help = false, version = false, onlyOperands = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (onlyOperands || arg[0] != '-' || strcmp(arg, "-") == 0) {
            operands.push_back(arg);
        } else if (strcmp(arg, "--") == 0) {
            onlyOperands = true;
        } else if (strcmp(arg, "--sample") == 0) {
            sample = true;
        } else if (strcmp(arg, "--write-sample") == 0) {
            if (i + 1 >= argc) {
                *error = "--write-sample needs a file name";
                return false;
            }
            writeSample = true;
            options->sampleFile = argv[++i];
        } else if (strncmp(arg, "--write-sample=", 15) == 0) {
            writeSample = true;
            options->sampleFile = arg + 15;
        } else if (strncmp(arg, "--overwrite=", 12) == 0) {
            if (!takeOverwrite(arg + 12, &options->overwrite)) {
                *error = std::string("--overwrite takes yes, no or cancel, not '") + (arg + 12) + "'";
                return false;
            }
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
    if (help) {
        options->task = TASK_HELP;
        return true;
    }
    if (version) {
        options->task = TASK_VERSION;
        return true;
    }
    if (writeSample) {
        if (sample || !operands.empty()) {
            *error = "--write-sample takes only its file name";
            return false;
        }
        if (options->sampleFile.empty()) {
            *error = "--write-sample needs a file name";
            return false;
        }
        options->task = TASK_WRITE_SAMPLE;
        return true;
    }
    if (sample) {
        if (operands.size() != 1) {
            *error = "--sample takes one folder: ascii-export --sample OUTDIR";
            return false;
        }
        options->task = TASK_EXPORT_SAMPLE;
        options->outDir = operands[0];
        return true;
    }
    if (operands.size() != 2) {
        *error = operands.empty() ? "no model given: ascii-export MODEL.db OUTDIR" : "a model and a folder are needed: "
                                                                                       "ascii-export MODEL.db OUTDIR";
        return false;
    }
    options->task = TASK_EXPORT_MODEL;
    options->model = operands[0];
    options->outDir = operands[1];
    return true;
}
