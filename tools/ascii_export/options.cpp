/*
 * Turns the command line into ExportOptions and holds the help text. parseOptions works in two
 * stages: it first walks all the arguments, storing option values, raising flags and collecting
 * everything else as operands, and only then picks the task from the flags and checks the operands
 * against it. The order of options therefore does not affect which task is chosen. The first wrong
 * argument ends the walk with one line in *error.
 */
#include "tools/ascii_export/options.h"

#include "tools/common/block_file.h"
#include "tools/common/command_line.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

// The extern declaration in options.h gives this array external linkage; a const at file scope
// would otherwise be local to this file, so the include must stay. The text repeats facts kept
// elsewhere, such as the 5000 ms default of busyTimeoutMs, and has to change with them. The two
// characters written as hex escapes end in 0x9C and 0x82, both inside the range 0x81-0x9F that the
// paragraph describes. A hex escape takes in every hex digit that follows it, so the space after
// each one matters.
const char usageText[] =
    "Usage: ascii-export [OPTION]... MODEL.db OUTDIR\n"
    "       ascii-export [OPTION]... --sample OUTDIR\n"
    "       ascii-export --write-sample FILE.db\n"
    "\n"
    "Exports every table of an SQLite model into OUTDIR, one comma-separated\n"
    "file per table, named after the table: the table name and \".csv\". A\n"
    "name that is not a plain file name (a path separator, \"..\", a control\n"
    "byte, more than 250 bytes) is percent-escaped (a/b as a%2Fb.csv; \"%\" too)\n"
    "and cut with a hash where too long; schema.sql keeps the real name. An\n"
    "empty name, or one whose file name differs from another's only in case,\n"
    "is refused. A table of the header catalogue gets its commented\n"
    "CREATE TABLE header first when its columns are the catalogue's (names,\n"
    "in order, case aside); otherwise it is exported without one and the\n"
    "summary says so. Virtual tables are exported; the tables behind them and\n"
    "SQLite's own are not.\n"
    "\n"
    "Full-text tables: one that keeps its own text is exported with its rowid\n"
    "as the file's first column, and its block in " SCHEMA_FILE_NAME " says so (a line\n"
    "'-- rowid column'); one over another table's content is written with no\n"
    "rows and rebuilt from that table after the load ('-- rebuild'); a\n"
    "contentless one (content='') is refused, as its only data is its index.\n"
    "FTS5 settings (rank, pgsz, ...) travel as '-- setting KEY VALUE' lines.\n"
    "\n"
    "OUTDIR also gets " SCHEMA_FILE_NAME ": the exported tables' CREATE TABLE, CREATE\n"
    "VIRTUAL TABLE, CREATE INDEX and CREATE TRIGGER statements (with --views,\n"
    "CREATE VIEW too, and its triggers), in the order the model made them,\n"
    "for 'sqlite3 new.db < " SCHEMA_FILE_NAME "'. Each object's statements follow a\n"
    "line '-- table NAME' (or '-- view NAME') and a line recording its file's\n"
    "size and hash; a run replaces only the blocks of the files it replaced,\n"
    "and every other byte of an existing file stays as it was (one that cannot\n"
    "be read or is not made of such blocks stops the run before any table is\n"
    "written). A run holds a lock on OUTDIR. A table's triggers follow its\n"
    "indexes in its block; a table with an AUTOINCREMENT counter has it on a\n"
    "comment line '-- sequence N', which ascii-import applies after the load.\n"
    "\n"
    "  --sample OUTDIR        export the built-in sample model\n"
    "  --write-sample FILE.db save the built-in sample model as an SQLite file\n"
    "  --overwrite=yes|no|cancel\n"
    "                         answer the question for files that exist:\n"
    "                         replace, keep the file (the table counts as\n"
    "                         kept), or cancel the table; without it the\n"
    "                         question is asked on the terminal before the\n"
    "                         table is read, and with no terminal existing\n"
    "                         files are not replaced and the export fails\n"
    "  --busy-timeout=MS      wait up to MS milliseconds (default 5000) for a\n"
    "                         writer's lock on the model, or for another run\n"
    "                         writing into OUTDIR, instead of failing\n"
    "  --table=NAME           export only the table NAME (a view only with\n"
    "                         --views), matched as SQLite matches names, ASCII\n"
    "                         case aside; may be given more than once; a name\n"
    "                         that matches none is an error\n"
    "  --views                export views too, like tables, each to a file\n"
    "                         named after it; without it they are counted in\n"
    "                         the summary and left out\n"
    "  --no-triggers          leave triggers out of " SCHEMA_FILE_NAME "\n"
    "  --preserve-rowids      keep the rowids of tables that have no INTEGER\n"
    "                         PRIMARY KEY: the rowid is the file's first\n"
    "                         column and the block says so; without it such\n"
    "                         rowids are numbered anew on import\n"
    "  --strict-escapes       fail a table that holds a text with a backslash\n"
    "                         right after a byte that pairs with it (see\n"
    "                         Texts), instead of naming it on standard error\n"
    "  -q, --quiet            no progress, no summary and no warnings; errors only\n"
    "  -v, --verbose          a warning's line for each table it concerns, not\n"
    "                         one line for the run\n"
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
    "Texts: double-byte characters, recognised by the format's fixed lead and\n"
    "trail ranges, are written whole, so a backslash right after a byte\n"
    "0x81-0x9F or 0xE0-0xFC that begins one (the last byte of the UTF-8 of\n"
    "\xe2\x80\x9c or \xe3\x80\x82 can) is its second byte and is not escaped; readers that\n"
    "know no pairs take it for an escape. Such texts are exported, and\n"
    "standard error says, once per table, how many values there are and where\n"
    "the first one is. In a text where a byte 0x81-0x9F or 0xE0-0xFC stands\n"
    "alone right before a quote, TAB or CR, every such lone byte is written as\n"
    "a backslash and the byte, so that a reader that walks the pairs reads the\n"
    "text back exactly.\n"
    "\n"
    "Files: each is written as a temporary in the run's private folder in\n"
    "OUTDIR (.tmp-XXXXXX/NAME.csv) and renamed over OUTDIR/NAME.csv only once\n"
    "it is complete and on disk; when a table fails, is cancelled or the\n"
    "program is stopped, the previous file stays as it was. A name that is a\n"
    "folder, a symbolic link, a read-only file or the model itself is not\n"
    "replaced. Temporaries that a killed run left are named in the summary and\n"
    "not touched.\n"
    "\n"
    "The model is read in one read transaction, so all files show it as of one\n"
    "moment. In rollback-journal mode its read lock keeps writers from\n"
    "committing for the whole run, the questions included; in WAL mode\n"
    "writers go on and the export reads the state it started with.\n"
    "\n"
    "Exit status: 0 when every table was written whole or kept at the user's\n"
    "word, 1 when a table failed or was cancelled or " SCHEMA_FILE_NAME " could not be\n"
    "written, 2 for a wrong command line (a --table name that matches none\n"
    "included) or a model that cannot be read.\n";

// Sets only the fields that the arguments name, so the caller passes a freshly made ExportOptions
// for the defaults to hold. After a false return some fields may already be set.
bool parseOptions(int argc, char **argv, ExportOptions *options, std::string *error)
{
    // Kept in the order typed, wherever options stand between them: "a.db --views out" gives a.db,
    // then out.
    std::vector<std::string> operands;
    // Flags instead of setting the task on the spot, because the choice depends on the whole line
    // and conflicts can be seen only at its end.
    bool sample = false, writeSample = false, help = false, version = false, onlyOperands = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        // A lone "-" counts as an operand, and so does an empty argument, whose first character is
        // the terminator. After "--" everything does, which is how a model named "-odd.db" can be
        // given.
        if (onlyOperands || arg[0] != '-' || strcmp(arg, "-") == 0) {
            operands.push_back(arg);
        } else if (strcmp(arg, "--") == 0) {
            // The "--" itself is not stored; a second one would be, as onlyOperands is tested
            // first.
            onlyOperands = true;
        } else if (strcmp(arg, "--sample") == 0) {
            // Takes no value of its own: the folder is the single operand and may stand before or
            // after the option.
            sample = true;
        } else if (strcmp(arg, "--write-sample") == 0) {
            // The next argument is the file name whatever it looks like, even with a leading "-";
            // only the end of the line counts as missing.
            if (i + 1 >= argc) {
                *error = "--write-sample needs a file name";
                return false;
            }
            writeSample = true;
            // Moving i past the name keeps the loop from reading it again as an operand or option.
            // If the option is repeated, the last name holds.
            options->sampleFile = argv[++i];
        } else if (strncmp(arg, "--write-sample=", 15) == 0) {
            writeSample = true;
            // 15 is the length of "--write-sample=", the same count as in the comparison, so this
            // points at the name. An empty name passes here and is refused once the walk is over.
            options->sampleFile = arg + 15;
        } else if (strncmp(arg, "--overwrite=", 12) == 0) {
            // 12 is the length of "--overwrite=". There is no form with a separate value:
            // "--overwrite yes" ends as an unknown option, and --busy-timeout behaves the same
            // way.
            if (!takeOverwrite(arg + 12, &options->overwrite, error))
                return false;
        } else if (strncmp(arg, "--busy-timeout=", 15) == 0) {
            if (!takeBusyTimeout(arg + 15, &options->busyTimeoutMs, error))
                return false;
        } else if (strcmp(arg, "--table") == 0 || strncmp(arg, "--table=", 8) == 0) {
            // Gets the address of i because the form "--table NAME" has its name in the following
            // argument, which the loop must then not see. The names gather in a list, so the
            // option can be repeated.
            if (!takeTableName(argc, argv, &i, &options->tables, error))
                return false;
        } else if (strcmp(arg, "--strict-escapes") == 0) {
            options->strictEscapes = true;
        } else if (strcmp(arg, "--views") == 0) {
            options->views = true;
        } else if (strcmp(arg, "--no-triggers") == 0) {
            options->noTriggers = true;
        } else if (strcmp(arg, "--preserve-rowids") == 0) {
            options->preserveRowids = true;
        } else if (strcmp(arg, "-q") == 0 || strcmp(arg, "--quiet") == 0) {
            options->quiet = true;
        } else if (strcmp(arg, "-v") == 0 || strcmp(arg, "--verbose") == 0) {
            options->verbose = true;
        } else if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
            help = true;
        } else if (strcmp(arg, "--version") == 0) {
            version = true;
        } else {
            *error = std::string("unknown option '") + arg + "'";
            // Short options cannot be joined, so "-qv" ends here too. Since this happens during
            // the walk, a wrong option is an error even beside --help.
            return false;
        }
    }
    // Help comes first and version second, both before any operand check, so neither needs a model
    // or a folder and extra operands do no harm.
    if (help) {
        options->task = TASK_HELP;
        return true;
    }
    if (version) {
        options->task = TASK_VERSION;
        return true;
    }
    // Tested before --sample, so a line with both gets this option's message.
    if (writeSample) {
        // A request to export something as well is refused, not dropped: in "--write-sample a.db
        // out" the name is a.db, and out is left as an operand.
        if (sample || !operands.empty() || options->views || !options->tables.empty()) {
            *error = "--write-sample takes only its file name";
            return false;
        }
        // Catches both "--write-sample=" and a separate empty argument.
        if (options->sampleFile.empty()) {
            *error = "--write-sample needs a file name";
            return false;
        }
        options->task = TASK_WRITE_SAMPLE;
        return true;
    }
    if (sample) {
        // Exactly one, so "--sample a.db out" is refused; the sample takes the place of the model.
        if (operands.size() != 1) {
            *error = "--sample takes one folder: ascii-export --sample OUTDIR";
            return false;
        }
        options->task = TASK_EXPORT_SAMPLE;
        // options->model stays empty for the sample, and planExport words its message by that.
        options->outDir = operands[0];
        return true;
    }
    // No operands at all gets a message of its own; one, or three and more, share the other.
    if (operands.size() != 2) {
        *error = operands.empty() ? "no model given: ascii-export MODEL.db OUTDIR" : "a model and a folder are needed: "
                                                                                       "ascii-export MODEL.db OUTDIR";
        return false;
    }
    options->task = TASK_EXPORT_MODEL;
    // The position alone tells the two apart: the model comes first, then the folder.
    options->model = operands[0];
    options->outDir = operands[1];
    return true;
}
