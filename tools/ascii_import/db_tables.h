// What the importer asks of a database about its tables: names quoted for
// SQL, a table's columns as SELECT * has them, and what stands under a name.
#ifndef TOOLS_ASCII_IMPORT_DB_TABLES_H
#define TOOLS_ASCII_IMPORT_DB_TABLES_H

#include <sqlite3.h>

#include <string>
#include <vector>

// A name as an SQL identifier: in double quotes, quotes doubled. SQLite
// and PostgreSQL read both forms alike.
std::string sqlName(const std::string &name);

// A text as an SQL string: in single quotes, quotes doubled.
std::string sqlString(const std::string &text);

// One column of a table file, by its place in the row.
struct FileColumn {
    std::string name;
    bool generated = false; // SQLite computes it: its value in the file is not loaded
    bool rowid = false;     // the row's rowid, loaded as such under this name (no column of the table's)
    std::string type;       // as declared; empty when none is
    bool notNull = false;
};

// The columns SELECT * gives of a main table (a virtual table's hidden
// columns are not among them; generated columns are, marked). False, with
// SQLite's reason, when they cannot be read.
bool tableColumns(sqlite3 *db, const std::string &table, std::vector<FileColumn> *columns, std::string *why);

// What the main schema holds under name among tables, views and indexes,
// matched as SQLite matches names: "table", "view", "index", or "" for
// nothing. Asked of SQLite's own lookups by name, so that a database of
// many tables is not searched once for every file.
std::string objectKind(sqlite3 *db, const std::string &name);

// The statement of what stands under name (not a trigger), as the schema
// table has it; "" for nothing. This one searches the schema table.
std::string objectSql(sqlite3 *db, const std::string &name);

// Runs one statement of our own; false, with SQLite's reason, when it fails.
bool runSql(sqlite3 *db, const std::string &sql, std::string *why);

#endif
