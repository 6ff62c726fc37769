// What the statements of schema.sql may do. Each is prepared on its own
// under an authorizer that lets through only CREATE TABLE, CREATE VIRTUAL
// TABLE (of the modules for data that the linked SQLite has, of fts3,
// fts4, fts5, rtree, rtree_i32, geopoly), CREATE INDEX and CREATE TRIGGER
// of its block's table, and CREATE VIEW and CREATE TRIGGER of its block's
// view, with what SQLite does inside them; anything else (ATTACH, PRAGMA,
// DROP, INSERT, temporary objects, CREATE TABLE ... AS SELECT,
// load_extension) is refused with the reason. A trigger's body may only
// read and write (INSERT, UPDATE, DELETE, SELECT, RAISE) the tables of the
// main database other than SQLite's own, with the same functions.
//
// Before MODEL.db is opened the chosen blocks are tried in a database in
// memory: a refused statement refuses the whole file, a statement that
// fails there (no such module, a syntax error) fails its table only, and
// the tables it makes give their columns. Triggers are then tried, one by
// one, in a database that holds every table and view of the run.
#ifndef TOOLS_ASCII_IMPORT_SCHEMA_GUARD_H
#define TOOLS_ASCII_IMPORT_SCHEMA_GUARD_H

#include "tools/ascii_import/db_tables.h"
#include "tools/ascii_import/schema_script.h"

#include <sqlite3.h>

#include <string>
#include <vector>

// Turns on SQLite's own guards on a connection that runs outside SQL:
// defensive mode (no writable schema) and an untrusted schema (functions
// with side effects refused in views, defaults and checks).
void guardConnection(sqlite3 *db);

// The virtual-table modules for data a schema file may use: those of fts3,
// fts4, fts5, rtree, rtree_i32 and geopoly that the linked SQLite has (its
// module list), and them as a text for messages and --help ("fts3, ...
// and rtree").
const std::vector<std::string> &dataModules();
std::string dataModuleList();

enum GuardResult {
    GUARD_RAN,     // the statement ran
    GUARD_REFUSED, // the guard refused it: the schema file is not to be trusted
    GUARD_FAILED,  // it was allowed but SQLite could not run it
};

// Runs one statement of the block of object (a table, or a view when view)
// under the guard. *why gets the reason for a refusal or a failure.
GuardResult runGuarded(sqlite3 *db, const std::string &object, bool view, const ScriptStatement &statement,
                       std::string *why);

// Runs a block's CREATE TRIGGER under the guard, then judges its body by
// preparing (never running) statements that fire it: GUARD_REFUSED when
// the body does what a body may not, GUARD_FAILED when it names what the
// database does not hold. The caller rolls back a trigger that did not pass.
GuardResult runTrigger(sqlite3 *db, const std::string &object, bool view, const ScriptStatement &statement,
                       std::string *why);

// A table's or a view's statements, as the load runs them.
struct PlannedObject {
    std::string name;     // as its block names it; as its file does where the two differ only in case
    std::string fileName; // its file's name in OUTDIR
    bool view = false;
    size_t order = 0;   // its first block's place in the file
    std::vector<const ScriptStatement *> makeTable; // CREATE TABLE or CREATE VIRTUAL TABLE
    std::vector<const ScriptStatement *> afterRows; // CREATE INDEX once the rows are in; a view's CREATE VIEW
    std::vector<const ScriptStatement *> triggers;  // CREATE TRIGGER, once every table is loaded
    std::vector<std::string> triggerNames;          // the names they make, in the same order
    long long sequence = -1;         // AUTOINCREMENT's counter its block gives; -1: none
    std::vector<FileColumn> columns; // the table's, as its statements make it; empty when they make none
    std::string failure;             // a statement that could not run: the table fails with this
};

// Tries the blocks of the tables named (the names of their files, without
// the suffix) in a database in memory and plans each that has a block, in
// the file's order. A block is a file's when the file-name rule
// (tools/common/file_names.h) gives the block's name that file's name,
// case aside.
// False, with the statement and the reason, when a statement is refused.
bool planSchema(const SchemaScript &script, const std::vector<std::string> &tables, std::vector<PlannedObject> *plan,
                std::string *why);

#endif
