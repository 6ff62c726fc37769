/*
 * Turns the declared types of a table's columns, and what their values proved to be, into
 * PostgreSQL text: a CREATE TABLE block and the \copy block that goes with it. The values must all
 * be noted in ColumnValues before pgTableBlock runs, because pgColumnType starts at the declared
 * type and steps to wider ones until takes() accepts what was noted. Both files open with
 * PG_FOLDER_MARK; pgFolderMark looks for that line later, and pgFolderRefusal words the message
 * for a folder that has it.
 */
#include "tools/ascii_import/pg_schema.h"

#include "tools/ascii_import/db_tables.h"
#include "tools/ascii_import/text_code.h"
#include "tools/common/shown.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

// The mark has to stay the first text here and in pgLoadFile, since pgFolderMark reads one line of
// each file and no more.
const BlockFileKind pgSchemaFile = {
    SCHEMA_FILE_NAME,
    PG_FOLDER_MARK
    "-- PostgreSQL tables for the CSV files ascii-import wrote into this folder.\n"
    "-- Make them, then load the files, from this folder:\n"
    "--     psql -X -v ON_ERROR_STOP=1 -1 -f schema.sql -f load.sql\n"
    "-- Column types follow the declared ones (ascii-import --help says how);\n"
    "-- keys, checks, indexes and views are not carried.\n",
    false,
};

const BlockFileKind pgLoadFile = {
    "load.sql",
    PG_FOLDER_MARK
    "-- psql's \\copy of each CSV file of this folder into its table of schema.sql.\n"
    "-- Run from this folder: psql -X -v ON_ERROR_STOP=1 -1 -f schema.sql -f load.sql\n",
    true,
};

// The first lines of the two files before they carried the mark.
static const char *const earlierFirstLines[] = {
    "-- PostgreSQL tables for the CSV files ascii-import wrote into this folder.\n",
    "-- psql's \\copy of each CSV file of this folder into its table of schema.sql.\n",
};

const char *pgFolderMark(const std::string &folder)
{
    for (const BlockFileKind *kind : {&pgSchemaFile, &pgLoadFile}) {
        std::string path = folder + "/" + kind->fileName;
        struct stat info;
        // Only a regular file is opened, as fopen on a FIFO could block. A file that is missing or
        // cannot be opened counts as unmarked.
        FILE *file = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? fopen(path.c_str(), "rb") : 0;
        if (!file)
            continue;
        // fgets keeps the newline, so strcmp matches whole lines only. The buffer must stay longer
        // than the mark and both earlier lines, or a cut line would never match.
        char line[200];
        bool marked = fgets(line, sizeof line, file) != 0 &&
                      (strcmp(line, PG_FOLDER_MARK) == 0 || strcmp(line, earlierFirstLines[0]) == 0 ||
                       strcmp(line, earlierFirstLines[1]) == 0);
        fclose(file);
        if (marked)
            return kind->fileName;
    }
    return 0;
}

void noteInteger(ColumnValues *values, int64_t value)
{
    // The first integer sets both bounds; measured against the initial zeros, 5 and 9 would give
    // the range 0 to 9 instead of 5 to 9.
    if (!values->integers) {
        values->integers = true;
        values->least = values->most = value;
    } else if (value < values->least) {
        values->least = value;
    } else if (value > values->most) {
        values->most = value;
    }
}

// The word must be given in capital letters: clearing bit 0x20 folds only the type's bytes to
// upper case.
static bool typeHas(const std::string &type, const char *word)
{
    size_t length = strlen(word);
    for (size_t at = 0; at + length <= type.size(); at++) {
        size_t i = 0;
        while (i < length && (type[at + i] & ~0x20) == word[i])
            i++;
        if (i == length)
            return true;
    }
    return false;
}

// The order matters: pgTypeNames is indexed by it, and pgColumnType widens SMALLINT to BIGINT to
// DOUBLE PRECISION by adding 1. PG_BY_VALUES has no name and must be resolved before either use.
enum PgType { PG_SMALLINT, PG_BIGINT, PG_DOUBLE, PG_BYTEA, PG_TEXT, PG_BY_VALUES };

static const char *const pgTypeNames[] = {"SMALLINT", "BIGINT", "DOUBLE PRECISION", "BYTEA", "TEXT"};

// The first match wins, so FLOATING POINT becomes BIGINT through the INT in POINT. BYTE counts
// only as the whole type: BYTEA matches no rule and goes by its values.
static PgType declaredType(const std::string &type)
{
    if (type.size() == 4 && typeHas(type, "BYTE"))
        return PG_SMALLINT;
    if (typeHas(type, "INT"))
        return PG_BIGINT;
    if (typeHas(type, "CHAR") || typeHas(type, "CLOB") || typeHas(type, "TEXT"))
        return PG_TEXT;
    if (typeHas(type, "BLOB"))
        return PG_BYTEA;
    if (typeHas(type, "REAL") || typeHas(type, "FLOA") || typeHas(type, "DOUB"))
        return PG_DOUBLE;
    return PG_BY_VALUES;
}

// A double holds every integer up to 2^53 exactly.
#define EXACT_IN_DOUBLE (INT64_C(1) << 53)

// Whether every value of the column goes into the type unchanged; *why
// gets the first that does not.
static bool takes(PgType type, const ColumnValues &values, const char **why)
{
    const char *other = values.texts ? "texts" : values.blobs ? "BLOBs" : 0; // what no number type takes
    switch (type) {
    case PG_SMALLINT:
    case PG_BIGINT:
        // The bounds mean something only once an integer was noted. NULLs are not looked at here,
        // because every type takes them.
        if (type == PG_SMALLINT && values.integers && (values.least < -32768 || values.most > 32767))
            *why = "integers past 16 bits";
        else if (other || values.reals)
            *why = other ? other : "reals";
        else
            return true;
        return false;
    case PG_DOUBLE:
        // Past 2^53 neighbouring integers share a double: 9007199254740993 would come back as
        // 9007199254740992.
        if (values.integers && (values.least < -EXACT_IN_DOUBLE || values.most > EXACT_IN_DOUBLE))
            *why = "integers a double does not hold exactly";
        else if (other)
            *why = other;
        else
            return true;
        return false;
    case PG_BYTEA:
        if (!values.integers && !values.reals && !values.texts)
            return true;
        *why = values.texts ? "texts" : "numbers";
        return false;
    // TEXT takes everything, which is what ends the widening loop in pgColumnType.
    default:
        return true;
    }
}

// The narrowest type that takes every value, for a column whose declared
// type names none.
static PgType byValues(const ColumnValues &values)
{
    static const PgType narrowestFirst[] = {PG_BIGINT, PG_DOUBLE, PG_BYTEA};
    const char *why;
    // An empty or all-NULL column must be caught here, since takes() would accept it as BIGINT.
    if (!values.integers && !values.reals && !values.blobs)
        return PG_TEXT;
    for (PgType type : narrowestFirst)
        if (takes(type, values, &why))
            return type;
    return PG_TEXT;
}

std::string pgColumnType(const CsvColumn &column, std::string *why)
{
    why->clear();
    PgType type = declaredType(column.type);
    if (type == PG_BY_VALUES)
        type = byValues(column.values);
    const char *reason = 0;
    const char *firstReason = 0;
    // A BYTE column holding 40000 and 1.5 fails SMALLINT for its range, then BIGINT for its real,
    // and ends as DOUBLE PRECISION. Only the first reason, "integers past 16 bits", is reported.
    while (!takes(type, column.values, &reason)) {
        if (!firstReason)
            firstReason = reason;
        // DOUBLE PRECISION must jump to TEXT, as the next value in the enum is BYTEA.
        type = type == PG_DOUBLE || type == PG_BYTEA ? PG_TEXT : (PgType)(type + 1);
    }
    if (firstReason)
        *why = (column.type.empty() ? std::string("declared without a type") : "declared " + shown(column.type)) +
               ", it holds " + firstReason;
    // This note can stand alone, for a column declared TEXT that was not widened; pgTableBlock
    // counts that column too.
    if (type == PG_TEXT && column.values.blobs) {
        *why += std::string(why->empty() ? "" : "; ") + "its BLOBs arrive as their \\x text";
    }
    return pgTypeNames[type];
}

// Adds to *widened without resetting it, one for each column that gets a note, a dropped NOT NULL
// included.
SchemaBlock pgTableBlock(const std::string &table, const std::vector<CsvColumn> &columns, int *widened)
{
    std::string sql = "CREATE TABLE " + sqlName(table) + " (";
    for (size_t i = 0; i < columns.size(); i++) {
        const CsvColumn &column = columns[i];
        std::string why;
        std::string type = pgColumnType(column, &why);
        sql += "\n    " + sqlName(column.name) + " " + type;
        // The constraint is left out once a NULL was seen, because the load would fail on that
        // row.
        if (column.notNull && !column.values.nulls)
            sql += " NOT NULL";
        else if (column.notNull)
            why += std::string(why.empty() ? "" : "; ") + "declared NOT NULL, it holds NULL";
        // The comma goes before the note, since a -- comment would swallow it.
        if (i + 1 < columns.size())
            sql += ",";
        if (!why.empty()) {
            sql += " -- " + why;
            (*widened)++;
        }
    }
    sql += "\n)";
    return schemaBlock(false, table, std::vector<std::string>{sql});
}

SchemaBlock pgCopyBlock(const std::string &table, const std::string &fileName)
{
    // \copy is a psql command, not an SQL statement, so it is appended to the block's text. It
    // ends at the line's end and must stay on one line.
    SchemaBlock block = schemaBlock(false, table, std::vector<std::string>());
    block.text += "\\copy " + sqlName(table) + " FROM " + sqlString(fileName) +
                  " WITH (FORMAT csv, HEADER, ENCODING 'UTF8')\n";
    return block;
}

std::string pgFolderRefusal(const std::string &folder, const char *markedFile)
{
    return "the folder " + folder + " holds standard CSV that ascii-import --csv wrote (the first line of its " +
           markedFile + " says so), not table files: its header lines would load as rows. Load it into "
           "PostgreSQL from that folder with psql -X -v ON_ERROR_STOP=1 -1 -f schema.sql -f load.sql, or a file "
           "into SQLite with sqlite3's .import --csv FILE TABLE";
}

bool pgNameFits(const std::string &name, std::string *why)
{
    if (!isUtf8(name)) {
        *why = "is not UTF-8, which PostgreSQL's names are here";
        return false;
    }
    // The bytes are read unsigned: where char is signed, those of a UTF-8 letter would be negative
    // and pass for control bytes.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) {
            *why = "holds a control byte, which psql's \\copy line cannot carry";
            return false;
        }
    return true;
}
