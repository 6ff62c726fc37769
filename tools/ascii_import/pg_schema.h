// The PostgreSQL side of the CSV files: a CREATE TABLE per table, its
// column types mapped from the declared types as SQLite reads them, and
// psql's \copy command that loads the file.
//
// The declared type chooses, by the first rule that applies (ASCII case
// aside): BYTE SMALLINT; INT anywhere BIGINT (always, not only where a
// value needs more than 32 bits: SQLite's integers are 64-bit); CHAR, CLOB
// or TEXT TEXT (a length such as CHAR(6) is not kept: SQLite never held
// the values to it); BLOB BYTEA; REAL, FLOA or DOUB DOUBLE PRECISION. Any
// other type (NUMERIC, BOOLEAN, DATETIME) and none at all go by the values:
// integers alone BIGINT, integers and reals DOUBLE PRECISION, BLOBs alone
// BYTEA, else TEXT. SQLite keeps any value in any column, so a column
// whose values the chosen type cannot take exactly is widened: SMALLINT to
// BIGINT to DOUBLE PRECISION (while every integer is exact in a double) to
// TEXT, BYTEA to TEXT; its line says so in a comment.
#ifndef TOOLS_ASCII_IMPORT_PG_SCHEMA_H
#define TOOLS_ASCII_IMPORT_PG_SCHEMA_H

#include "tools/common/block_file.h"

#include <stdint.h>

#include <string>
#include <vector>

// What a column's values were, as the file's forms give them.
struct ColumnValues {
    bool nulls = false, integers = false, reals = false, texts = false, blobs = false;
    int64_t least = 0, most = 0; // of the integers
};

void noteInteger(ColumnValues *values, int64_t value);

struct CsvColumn {
    std::string name;
    std::string type;     // as declared; empty when none is
    bool notNull = false; // as declared
    ColumnValues values;
};

// The PostgreSQL type for the column; *why gets the reason when its
// values widened it from what the declared type gives (else "").
std::string pgColumnType(const CsvColumn &column, std::string *why);

// The block of the table in the PostgreSQL schema file.
SchemaBlock pgTableBlock(const std::string &table, const std::vector<CsvColumn> &columns, int *widened);

// The block of the table in the load file: \copy from NAME.csv, a name
// relative to the folder psql runs in.
SchemaBlock pgCopyBlock(const std::string &table, const std::string &fileName);

// A name psql's one-line \copy and the schema file can carry: UTF-8, no
// control bytes. False, with the reason, for any other.
bool pgNameFits(const std::string &name, std::string *why);

// The first line of both files: ascii-import finds by it that a folder
// holds standard CSV it wrote, not table files, and refuses to load it.
#define PG_FOLDER_MARK "-- ascii-import --csv wrote this folder: standard CSV, for psql or sqlite3 .import --csv\n"

// The name of folder's schema.sql or load.sql when it starts with the
// mark (or with the first line the files had before they carried it);
// null when neither does.
const char *pgFolderMark(const std::string &folder);

// The message that refuses such a folder, naming the tools that read it.
std::string pgFolderRefusal(const std::string &folder, const char *markedFile);

extern const BlockFileKind pgSchemaFile; // schema.sql
extern const BlockFileKind pgLoadFile;   // load.sql

#endif
