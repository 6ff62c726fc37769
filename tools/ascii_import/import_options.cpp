/*
 * Turns the command line into one ImportOptions and holds the help text. parseImportOptions walks
 * the arguments once, storing values and noting flags, and judges combinations only after the
 * walk, so those checks do not depend on the order of the options. They run in a fixed order: help
 * or version, the exclusive flags, the --csv form, then the database form. A false return can
 * leave *options partly filled, so the options are of use only after true.
 */
#include "tools/ascii_import/import_options.h"

#include "tools/common/command_line.h"

#include <sqlite3.h>

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// A const at namespace scope is local to its file in C++ unless declared extern earlier, so the
// header's declaration must stay included above. The text holds the token @MODULES@, which nothing
// here fills in. The defaults it quotes (5000, UTF-8, strict) repeat those of ImportOptions and
// must change with them.
const char importUsageText[] =
    "Usage: ascii-import [OPTION]... OUTDIR MODEL.db\n"
    "       ascii-import --csv=DIR [OPTION]... OUTDIR\n"
    "\n"
    "Loads the table files that ascii-export wrote into OUTDIR back into the\n"
    "SQLite database MODEL.db (made when it is missing): every NAME.csv into the\n"
    "table NAME, or the table of the schema.sql block whose name ascii-export\n"
    "escapes to NAME (a%2Fb.csv into a/b), each table in one transaction of its\n"
    "own. A table that fails (a file that breaks the format, a row with another\n"
    "number of values, a constraint) is rolled back whole and named with the\n"
    "place; the others are still loaded.\n"
    "\n"
    "A table's columns come from the statements of OUTDIR/schema.sql in its\n"
    "'-- table NAME' block, else from the file's commented CREATE TABLE header,\n"
    "else from the table MODEL.db already has, else they are named column1,\n"
    "column2, ... by the first row. schema.sql is outside input: only CREATE\n"
    "TABLE, CREATE VIRTUAL TABLE and CREATE INDEX of the block's own table, and\n"
    "CREATE VIEW in a '-- view NAME' block, may stand in it; any other statement\n"
    "refuses the whole file and nothing is loaded. A virtual table's module is\n"
    "one for data that the linked SQLite has: @MODULES@.\n"
    "Indexes are made once the table's rows are in; a view is made, after the\n"
    "tables, when its file is there (its rows are not loaded). Generated\n"
    "columns are left for SQLite to compute. Foreign keys are not enforced\n"
    "during the load.\n"
    "A block's '-- rowid column' line makes each row's first field its rowid\n"
    "(with --csv, an ordinary first column named rowid); '-- setting KEY VALUE'\n"
    "lines set an FTS5 table's settings before its rows; a '-- rebuild'\n"
    "full-text table is rebuilt from its content table after every table is in.\n"
    "Then each loaded table's AUTOINCREMENT counter is set to its block's\n"
    "('-- sequence N') where that is larger, and the triggers of the loaded\n"
    "tables and views are made, so that none fires on the load; a trigger's\n"
    "body may only read and write the model's own tables.\n"
    "\n"
    "  --replace              drop a table MODEL.db has and load it again, in\n"
    "                         the same transaction: a failure keeps the old one\n"
    "  --append               add the file's rows to a table MODEL.db has\n"
    "  --skip-existing        pass over a table MODEL.db has when it holds what\n"
    "                         its file holds, row for row, and fail it when it\n"
    "                         does not: a stopped import run again finishes\n"
    "                         (without one of the three, a table that exists\n"
    "                         fails)\n"
    "  --table=NAME           load only NAME.csv, NAME matched as SQLite matches\n"
    "                         names (ASCII case aside); may be given more than\n"
    "                         once; a name that matches no file is an error\n"
    "  --no-triggers          make none of schema.sql's triggers\n"
    "  --busy-timeout=MS      wait up to MS milliseconds (default 5000) for\n"
    "                         another connection's lock on MODEL.db, for an\n"
    "                         ascii-export writing into OUTDIR, and with --csv\n"
    "                         for another run using DIR\n"
    "  -q, --quiet            no progress and no summary; errors only\n"
    "  -h, --help             this text\n"
    "      --version          the program's version\n"
    "\n"
    "With --csv=DIR no database is opened: every NAME.csv of OUTDIR is written\n"
    "into DIR (made when missing; not OUTDIR) as standard CSV, which\n"
    "PostgreSQL's COPY and Python's csv module read exactly (texts over 128 KiB\n"
    "once csv.field_size_limit is raised; pandas with dtype=str,\n"
    "keep_default_na=False, skip_blank_lines=False; docs/postgres.md): UTF-8,\n"
    "the column names on the first line, fields in double quotes (quotes\n"
    "doubled) where they hold a comma, a quote or a line break, rows ending in\n"
    "CR LF, line breaks inside values as the values hold them, no backslash\n"
    "escapes. NULL is an empty field, the empty text \"\", a BLOB \\x and its\n"
    "hex digits (bytea's form); numbers stay as they are written. DIR also\n"
    "gets schema.sql, a PostgreSQL CREATE TABLE per table, and load.sql, a\n"
    "\\copy per table; from DIR,\n"
    "'psql -X -v ON_ERROR_STOP=1 -1 -f schema.sql -f load.sql' loads them.\n"
    "Column types: BYTE SMALLINT; a type with INT BIGINT (always); CHAR, CLOB,\n"
    "TEXT TEXT; BLOB BYTEA; REAL, FLOA, DOUB DOUBLE PRECISION; any other or none\n"
    "by the values. A column whose values that type cannot hold (SQLite keeps\n"
    "any value in any column) is widened, to TEXT at most, and schema.sql says so.\n"
    "Files are replaced as ascii-export replaces them: under a temporary name,\n"
    "renamed when whole, a file that exists asked about first. View files are\n"
    "left out.\n"
    "\n"
    "  --csv=DIR              write CSV files into DIR (with --table,\n"
    "                         --encoding, --encoding-errors, --overwrite, -q)\n"
    "  --encoding=ENC         the code page of the texts of every table (default\n"
    "                         UTF-8), any name iconv knows: CP932 for Windows'\n"
    "                         Shift_JIS (not SHIFT_JIS, which reads 0x5C as the\n"
    "                         yen sign), CP936, CP949, CP950, EUC-JP, CP1252, ...\n"
    "  --encoding=TABLE=ENC   the code page of the texts of TABLE (repeatable)\n"
    "  --encoding-errors=strict|replace\n"
    "                         a text that does not convert fails its table,\n"
    "                         naming row and column (strict, the default), or\n"
    "                         each sequence that does not convert becomes U+FFFD\n"
    "                         and the summary counts them (replace)\n"
    "  --overwrite=yes|no|cancel\n"
    "                         answer the question for files in DIR that exist;\n"
    "                         without it the question is asked on the terminal,\n"
    "                         and with no terminal such files are not replaced\n"
    "                         and their tables fail\n"
    "\n"
    "Values by their form: digits an INTEGER, a point, an exponent or Infinity\n"
    "a REAL, X'00FF' a BLOB, an empty unquoted value NULL, anything else (every\n"
    "quoted value) a TEXT, its bytes exactly as they were. Files written before\n"
    "ascii-export gave reals a point come back by the same rules: a real\n"
    "written 1 is the INTEGER 1; a BLOB written as bare hex digits is a TEXT, or\n"
    "the INTEGER when the digits make one (1234: no leading zero, within 64 bits).\n"
    "\n"
    "Exit status: 0 when every table was loaded, 1 when a table failed, 2 for a\n"
    "wrong command line (a --table name that matches no file included), an\n"
    "OUTDIR or schema.sql that cannot be read or used, or a MODEL.db that\n"
    "cannot be opened or written (with --csv: a code page iconv does not know,\n"
    "or a DIR that is OUTDIR or cannot be made).\n";

// --encoding=ENC, or --encoding=TABLE=ENC (code page names hold no "=").
static bool takeEncoding(const char *value, ImportOptions *options, std::string *error)
{
    std::string text = value;
    // The last "=" splits, so a table's name may hold one itself: "a=b=CP932" is the table "a=b"
    // with CP932, while plain "CP932" has no split and leaves the table empty.
    size_t split = text.rfind('=');
    std::string table = split == std::string::npos ? "" : text.substr(0, split);
    std::string code = split == std::string::npos ? text : text.substr(split + 1);
    // Either half may not be empty: "T=" has no code page and "=CP932" no table. The split is
    // tested too because the plain form also has an empty table and must pass.
    if (code.empty() || (split != std::string::npos && table.empty())) {
        *error = "--encoding takes a code page, or a table and a code page: --encoding=ENC, --encoding=TABLE=ENC";
        return false;
    }
    if (split == std::string::npos) {
        // A later plain --encoding replaces an earlier one; only the form with a table refuses to
        // be repeated.
        options->encoding = code;
        return true;
    }
    // Names are compared with ASCII case aside, as SQLite matches them: "Users=CP932" after
    // "USERS=CP949" is the same table again and would leave two answers for it.
    for (const std::string &earlier : options->encodingTables)
        if (sqlite3_stricmp(earlier.c_str(), table.c_str()) == 0) {
            *error = "--encoding is given twice for the table " + table;
            return false;
        }
    // The two lists are paired by index, so they grow together and only after the checks. A push
    // to one alone would give later tables another table's code page.
    options->encodingTables.push_back(table);
    options->tableEncodings.push_back(code);
    return true;
}

// An option that is absent, such as --table or --encoding, leaves its field as it came. The
// defaults are therefore those of ImportOptions, and a struct reused from an earlier parse would
// carry over its table lists.
bool parseImportOptions(int argc, char **argv, ImportOptions *options, std::string *error)
{
    std::vector<std::string> operands;
    // The three rules for existing tables are kept as separate flags until the walk ends; writing
    // options->existing at once would let the last one win and hide a conflict.
    bool help = false, version = false, onlyOperands = false, replace = false, append = false, skip = false;
    const char *csvOnly = 0; // the first option that only --csv takes
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        // A lone "-" and an empty argument count as operands, and after "--" everything does, so a
        // folder named "-data" can be given as "-- -data".
        if (onlyOperands || arg[0] != '-' || strcmp(arg, "-") == 0) {
            operands.push_back(arg);
        } else if (strcmp(arg, "--") == 0) {
            onlyOperands = true;
        } else if (strcmp(arg, "--replace") == 0) {
            replace = true;
        } else if (strcmp(arg, "--append") == 0) {
            append = true;
        } else if (strcmp(arg, "--skip-existing") == 0) {
            skip = true;
        } else if (strncmp(arg, "--busy-timeout=", 15) == 0) {
            if (!takeBusyTimeout(arg + 15, &options->busyTimeoutMs, error))
                return false;
        } else if (strcmp(arg, "--table") == 0 || strncmp(arg, "--table=", 8) == 0) {
            // The index goes by address so that takeTableName can move the walk past an argument
            // it uses; the loop's own i++ then goes on from there.
            if (!takeTableName(argc, argv, &i, &options->tables, error))
                return false;
        } else if (strncmp(arg, "--csv=", 6) == 0) {
            // An empty csvDir is how the rest of the function knows that --csv was not given. An
            // empty value is refused here, since it would otherwise fall through to the database
            // form.
            options->csvDir = arg + 6;
            if (options->csvDir.empty()) {
                *error = "--csv needs a folder: --csv=DIR";
                return false;
            }
        } else if (strncmp(arg, "--encoding=", 11) == 0) {
            if (!takeEncoding(arg + 11, options, error))
                return false;
            // The first such option is kept, so that the later message names one the user really
            // typed. It cannot be refused yet, because --csv may still follow.
            csvOnly = csvOnly ? csvOnly : "--encoding";
        } else if (strncmp(arg, "--encoding-errors=", 18) == 0) {
            if (strcmp(arg + 18, "strict") != 0 && strcmp(arg + 18, "replace") != 0) {
                *error = std::string("--encoding-errors takes strict or replace, not '") + (arg + 18) + "'";
                return false;
            }
            // The last --encoding-errors wins: strict after replace turns replacing off again.
            options->replaceBadText = strcmp(arg + 18, "replace") == 0;
            csvOnly = csvOnly ? csvOnly : "--encoding-errors";
        } else if (strncmp(arg, "--overwrite=", 12) == 0) {
            if (!takeOverwrite(arg + 12, &options->overwrite, error))
                return false;
            csvOnly = csvOnly ? csvOnly : "--overwrite";
        } else if (strcmp(arg, "--no-triggers") == 0) {
            options->noTriggers = true;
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
    // Help and version come before the checks on combinations and operands, so "--help" alone
    // succeeds without a folder. An unknown option or a bad value has already failed in the loop,
    // even beside --help. With both flags, help wins.
    if (help || version) {
        options->task = help ? IMPORT_HELP : IMPORT_VERSION;
        return true;
    }
    // The flags add up as 0 or 1 each: --replace with --append makes 2 and fails, while --replace
    // given twice is still 1 and passes.
    if (replace + append + skip > 1) {
        *error = "--replace, --append and --skip-existing exclude each other";
        return false;
    }
    // At most one flag is set by now, so the order of this chain decides nothing; with none set, a
    // table that exists fails.
    options->existing = replace  ? EXISTING_REPLACE
                        : append ? EXISTING_APPEND
                        : skip   ? EXISTING_SKIP
                                 : EXISTING_REFUSE;
    if (!options->csvDir.empty()) {
        // Without this test the rule would be accepted and have no meaning, as no database is
        // opened. The message picks the one flag that is set.
        if (replace || append || skip) {
            *error = std::string(replace ? "--replace" : append ? "--append" : "--skip-existing") +
                     " is for loading a database, not for --csv";
            return false;
        }
        // The target folder is in the option itself, so only OUTDIR is left as an operand; a
        // MODEL.db added out of habit makes two and is refused.
        if (operands.size() != 1) {
            *error = "--csv takes one folder of table files: ascii-import --csv=DIR OUTDIR";
            return false;
        }
        options->task = IMPORT_CSV;
        options->outDir = operands[0];
        return true;
    }
    // Reached only without --csv, so any option noted in the loop has nothing to act on:
    // "--overwrite=yes OUTDIR MODEL.db" stops here instead of being silently ignored.
    if (csvOnly) {
        *error = std::string(csvOnly) + " is for --csv=DIR";
        return false;
    }
    if (operands.size() != 2) {
        *error = "a folder and a database are needed: ascii-import OUTDIR MODEL.db";
        return false;
    }
    // The task is set once nothing can fail any more. Operands go by position, the folder first;
    // whether either exists is not looked at here.
    options->task = IMPORT_TABLES;
    options->outDir = operands[0];
    options->database = operands[1];
    return true;
}
