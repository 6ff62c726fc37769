/*
 * Loads table files into a SQLite database, one transaction for each table, so that a failure or a
 * stop signal leaves the database as it was before that table. loadTable opens the file, reads its
 * first row, and takes a TableLoad through the steps in order: settle what stands under the name,
 * make the table, apply settings, match columns, insert or compare rows, then add indexes and
 * triggers. Each step reports through LoadResult and returns false to have loadTable roll back.
 * rebuildIndex, makeView and finishObject run transactions of their own for what depends on loaded
 * tables. The signal handler sets a flag that the row loops and loadTable look at.
 */
#include "tools/ascii_import/table_load.h"

#include "ascii_reader.h"
#include "tools/ascii_import/header_guess.h"
#include "tools/ascii_import/load_limits.h"
#include "tools/ascii_import/reader_places.h"
#include "tools/ascii_import/table_input.h"
#include "tools/common/rowid_name.h"

#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>

#include <vector>

// ---- stopping

static volatile sig_atomic_t stopSignal;
// The connection a signal interrupts; the pointer itself is volatile because the handler reads it.
static sqlite3 *volatile interruptible;

// The flag is set before the interrupt, so that code which sees a statement fail with an interrupt
// finds stopRequested true and does not report the failure as the row's.
static void noteStop(int signalNumber)
{
    stopSignal = signalNumber;
    if (interruptible)
        sqlite3_interrupt(interruptible);
}

// The connection is stored before the handlers are installed, and must stay open as long as they
// may run.
void watchStopSignals(sqlite3 *db)
{
    interruptible = db;
    static const int signalNumbers[] = {SIGINT, SIGTERM, SIGHUP};
    for (int s : signalNumbers) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = noteStop;
        action.sa_flags = SA_RESETHAND; // a second signal ends the program at once
        sigaction(s, &action, 0);
    }
    // With SIGPIPE ignored, a write to a closed pipe fails with an error instead of ending the
    // program in the middle of a transaction.
    signal(SIGPIPE, SIG_IGN);
}

bool stopRequested()
{
    return stopSignal != 0;
}

// Raises the signal again under its default action, so that the parent process sees the program
// ended by that signal and not by an ordinary exit. Work still to be rolled back or closed must be
// done before this call.
void endIfStopped()
{
    if (!stopSignal)
        return;
    signal(stopSignal, SIG_DFL);
    raise(stopSignal);
}

// ---- places and reasons

static void fail(LoadResult *result, const std::string &why)
{
    // Only records the failure; rolling back is left to whoever began the transaction.
    result->outcome = LOAD_FAILED;
    result->why = why;
}

// ---- transactions

static bool begin(const LoadRun &run, LoadResult *result)
{
    // Cleared before the statement, so that a wait which ran out earlier is not taken for this
    // one.
    run.wait->timedOut = false;
    // IMMEDIATE takes the write lock here, so a locked database is met before any row is inserted
    // and not halfway through the file.
    if (sqlite3_exec(run.db, "BEGIN IMMEDIATE", 0, 0, 0) == SQLITE_OK)
        return true;
    if (run.wait->timedOut) {
        result->outcome = LOAD_LOCKED;
        result->why = "the database stayed locked by another connection for " +
                      std::to_string(run.wait->timeoutMs) + " ms (--busy-timeout=MS waits longer)";
    } else {
        fail(result, std::string("cannot start a transaction: ") + sqlite3_errmsg(run.db));
    }
    return false;
}

// Commits; on failure rolls back and says why.
static void commit(const LoadRun &run, LoadResult *result)
{
    run.wait->timedOut = false;
    if (sqlite3_exec(run.db, "COMMIT", 0, 0, 0) == SQLITE_OK) {
        result->outcome = LOAD_DONE;
        return;
    }
    // Copied first, because the ROLLBACK replaces the connection's message.
    std::string why = sqlite3_errmsg(run.db);
    // A COMMIT refused because of readers leaves the transaction open; without this the next BEGIN
    // would fail.
    sqlite3_exec(run.db, "ROLLBACK", 0, 0, 0);
    if (run.wait->timedOut) {
        result->outcome = LOAD_LOCKED;
        result->why = "cannot commit: readers kept the database locked for " + std::to_string(run.wait->timeoutMs) +
                      " ms (--busy-timeout=MS waits longer)";
    } else {
        fail(result, "cannot commit: " + why);
    }
}

// ---- making the table

// A column type of a header as SQLite's type names go: words, then at most
// two signed numbers in parentheses ("VARCHAR(254)", "DECIMAL(10, 2)"), and
// no word that starts a constraint (a header gives NOT NULL on its own).
static bool plainTypeName(const char *type)
{
    // The type goes into CREATE TABLE unquoted, so it must not be able to add anything but a type.
    // "DECIMAL(10, 2)" passes: one word, then two numbers, then the end. "INTEGER PRIMARY KEY" is
    // refused at its second word.
    static const char *const constraintWords[] = {"CONSTRAINT", "PRIMARY", "NOT",     "NULL",      "UNIQUE", "CHECK",
                                                  "DEFAULT",    "COLLATE", "REFERENCES", "GENERATED", "AS"};
    const char *p = type;
    for (;;) {
        const char *word = p;
        while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_')
            p++;
        for (const char *reserved : constraintWords)
            if ((size_t)(p - word) == strlen(reserved) && sqlite3_strnicmp(word, reserved, (int)(p - word)) == 0)
                return false;
        // Goes on only past a word followed by one space; a second space in a row leaves an empty
        // word, and the checks below then refuse the type.
        if (*p != ' ' || p == word)
            break;
        p++;
    }
    // An empty type ends here too: the column is declared without one.
    if (*p == '\0')
        return true;
    // Parentheses need a word before them, so "(10)" alone is refused.
    if (*p != '(' || p == type)
        return false;
    // The first p++ steps over "(", the second over the comma.
    for (int number = 0; number < 2; number++) {
        p++;
        while (*p == ' ')
            p++;
        if (*p == '+' || *p == '-')
            p++;
        if (*p < '0' || *p > '9')
            return false;
        while ((*p >= '0' && *p <= '9') || *p == '.')
            p++;
        while (*p == ' ')
            p++;
        if (*p != ',')
            break;
    }
    // After a second number a further comma stands here, so "(1,2,3)" is refused, as is text
    // behind the closing parenthesis.
    return p[0] == ')' && p[1] == '\0';
}

// Builds the statement from the header, each name through sqlName and each type as it stands once
// plainTypeName has passed it. *sql may be left half built when this returns false.
static bool headerTable(const std::string &table, const ascii_header *header, std::string *sql, std::string *why)
{
    *sql = "CREATE TABLE " + sqlName(table) + "(";
    for (size_t i = 0; i < header->columnCount; i++) {
        const ascii_column &column = header->columns[i];
        if (!plainTypeName(column.type)) {
            *why = std::string("the header gives the column ") + column.name + " the type \"" + column.type +
                   "\", which is no type name";
            return false;
        }
        *sql += (i ? ", " : "") + sqlName(column.name) + (*column.type ? " " : "") + column.type +
                (column.notNull ? " NOT NULL" : "");
    }
    *sql += ")";
    return true;
}

// Three fields give the columns column1, column2 and column3. They have no type, so SQLite applies
// no affinity that would turn a text into a number.
static std::string genericTable(const std::string &table, size_t columns)
{
    std::string sql = "CREATE TABLE " + sqlName(table) + "(";
    for (size_t i = 0; i < columns; i++)
        sql += (i ? ", " : "") + sqlName("column" + std::to_string(i + 1));
    return sql + ")";
}

// What a table MODEL.db has keeps of itself when --replace drops it.
struct OldTable {
    bool had = false;
    std::string sql;                     // its CREATE statement
    std::vector<std::string> indexes;    // made again when the table is made from sql
    std::vector<std::string> triggers;   // made again in every case
};

// Must run before the DROP, which deletes these rows of sqlite_schema as well. Indexes SQLite
// makes for UNIQUE or PRIMARY KEY have a NULL sql and are left out, since the CREATE TABLE brings
// them back.
static bool readOldTable(sqlite3 *db, const std::string &table, OldTable *old, std::string *why)
{
    sqlite3_stmt *row = 0;
    int rc = sqlite3_prepare_v2(db,
                                "SELECT type, sql FROM main.sqlite_schema WHERE tbl_name = ?1 COLLATE NOCASE "
                                "AND type IN ('index', 'trigger') AND sql IS NOT NULL ORDER BY rowid",
                                -1, &row, 0);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(row, 1, table.data(), (int)table.size(), SQLITE_STATIC);
    while (rc == SQLITE_OK && (rc = sqlite3_step(row)) == SQLITE_ROW) {
        // Set back to SQLITE_OK so that the loop's condition lets the next step run; only a full
        // read leaves SQLITE_DONE.
        rc = SQLITE_OK;
        std::string type = (const char *)sqlite3_column_text(row, 0);
        std::string sql = (const char *)sqlite3_column_text(row, 1);
        (type == "index" ? old->indexes : old->triggers).push_back(sql);
    }
    sqlite3_finalize(row);
    if (rc != SQLITE_DONE) {
        *why = std::string("cannot read the table's indexes and triggers: ") + sqlite3_errmsg(db);
        return false;
    }
    return true;
}

// ---- one table

struct TableLoad {
    const LoadRun *run;
    // Null when schema.sql has no block for the table; the header, the old table or the first row
    // must then give the columns.
    const PlannedObject *plan;
    LoadResult *result;
    // Belongs to the TableInput in loadTable, which closes it.
    ascii_reader *reader = 0;
    const ascii_header *header = 0;
    bool makeTable = false; // the table is made here (new, or dropped by --replace)
    bool compareOnly = false; // --skip-existing: the table's rows are compared with the file's
    std::vector<std::string> fieldColumns; // beside fields: the table's column each fills
    OldTable old;
    std::vector<FileColumn> fileColumns; // what each field of a row is
    // With file columns a, b and c, where b is generated, fields is {0, 2} and fieldColumns is {a,
    // c}: parameter 1 takes field 0 and parameter 2 takes field 2.
    std::vector<size_t> fields;          // the field each parameter of the insert takes
    sqlite3_stmt *insert = 0;
    // One buffer for each parameter, because BLOBs are bound without a copy: two in one row must
    // both last until the row is stepped.
    std::vector<std::vector<unsigned char>> blobs; // a parameter's BLOB bytes
    // The reader's own memory, used up before the next row is asked for.
    const ascii_field *row = 0;
    size_t count = 0;
    size_t firstCount = 0; // the first row's fields
    std::string headerLike; // the first row's names, when it looks like a header line and nothing says what it is
    int rc = ASCII_READER_END; // the reader's last result
};

// For statements that come from schema.sql, which is outside input: each goes through runGuarded,
// and the first one not run ends the load.
static bool runGuardedAll(TableLoad *load, const std::vector<const ScriptStatement *> &statements)
{
    for (const ScriptStatement *statement : statements) {
        std::string why;
        if (runGuarded(load->run->db, load->result->table, false, *statement, &why) != GUARD_RAN) {
            fail(load->result, statementPlace(*load->run->script, *statement) + " cannot be run: " + why);
            return false;
        }
    }
    return true;
}

// For statements read back from the database's own sqlite_schema before the drop, which is why
// they run without the guard.
static bool runOwnAll(TableLoad *load, const std::vector<std::string> &statements, const char *what)
{
    for (const std::string &sql : statements) {
        std::string why;
        if (!runSql(load->run->db, sql, &why)) {
            fail(load->result, std::string("its ") + what + " cannot be made again (" + why + "): " + sql);
            return false;
        }
    }
    return true;
}

// Decides what stands under the name: nothing (made here), a table to
// append to, or a table --replace drops.
static bool settleExisting(TableLoad *load)
{
    sqlite3 *db = load->run->db;
    const std::string &table = load->result->table;
    std::string kind = objectKind(db, table);
    if (kind.empty()) {
        load->makeTable = true;
        return true;
    }
    load->result->existed = true;
    if (kind != "table") {
        fail(load->result, "the database has a " + kind + " named " + table);
        return false;
    }
    // Reached only for an ordinary table under the name. Appending and comparing leave makeTable
    // false, which later makes applySettings and finishTable pass the table over.
    switch (load->run->options->existing) {
    case EXISTING_REFUSE:
        fail(load->result, "the database has a table " + table + " already (--replace loads it again, --append adds "
                                                                "the rows to it, --skip-existing passes over it "
                                                                "when it holds what the file holds)");
        return false;
    case EXISTING_APPEND:
        return true;
    case EXISTING_SKIP:
        load->compareOnly = true;
        return true;
    case EXISTING_REPLACE:
        break;
    }
    std::string why;
    // The old statement, indexes and triggers are saved before the drop. It all happens inside
    // loadTable's transaction, so a later failure brings the old table back with its rows.
    load->old.had = true;
    load->old.sql = objectSql(db, table);
    if (!readOldTable(db, table, &load->old, &why) || !runSql(db, "DROP TABLE main." + sqlName(table), &why)) {
        fail(load->result, "cannot drop the table: " + why);
        return false;
    }
    load->makeTable = true;
    return true;
}

static bool createTable(TableLoad *load)
{
    sqlite3 *db = load->run->db;
    const std::string &table = load->result->table;
    // The block's statements come first, even over those of a table that --replace dropped; then
    // the old table's own statement, the header, and last the first row's field count.
    if (load->plan && !load->plan->makeTable.empty())
        return runGuardedAll(load, load->plan->makeTable);
    std::string sql, why;
    if (load->old.had) {
        sql = load->old.sql;
    } else if (load->header) {
        if (!headerTable(table, load->header, &sql, &why)) {
            fail(load->result, why);
            return false;
        }
    } else if (load->rc == ASCII_READER_ROW) {
        sql = genericTable(table, load->count);
    } else {
        // Without a first row there is not even a count of columns to make a generic table from.
        fail(load->result, "the file holds no rows, and neither schema.sql nor a header nor the database gives the "
                           "table's columns");
        return false;
    }
    if (!runSql(db, sql, &why)) {
        fail(load->result, "cannot make the table: " + why);
        return false;
    }
    return true;
}

// The file's columns, from the first that has them: the schema file's
// statements, the header, the table itself (appended to, made again, or
// made with generic names).
static bool settleColumns(TableLoad *load)
{
    sqlite3 *db = load->run->db;
    const std::string &table = load->result->table;
    std::string why;
    if (load->plan && !load->plan->columns.empty()) {
        load->fileColumns = load->plan->columns;
    } else if (load->header) {
        for (size_t i = 0; i < load->header->columnCount; i++) {
            FileColumn column;
            column.name = load->header->columns[i].name;
            load->fileColumns.push_back(column);
        }
    } else if (!tableColumns(db, table, &load->fileColumns, &why)) {
        fail(load->result, why);
        return false;
    }
    // Matters when the columns came from the block or the table: the header must then agree on
    // their number, or fields would land in the wrong columns.
    if (load->header && load->header->columnCount != load->fileColumns.size()) {
        fail(load->result, "its header names " + std::to_string(load->header->columnCount) + " columns; the table " +
                               table + " has " + std::to_string(load->fileColumns.size()));
        return false;
    }

    // The table as it really stands now, which may have its columns in another order than the
    // file; the match is by name.
    std::vector<FileColumn> target;
    if (!tableColumns(db, table, &target, &why)) {
        fail(load->result, why);
        return false;
    }
    std::string names, values;
    for (size_t i = 0; i < load->fileColumns.size(); i++) {
        const FileColumn &column = load->fileColumns[i];
        // SQLite works out a generated column itself and refuses a value for it. Its field still
        // counts towards the row's length, only no parameter takes it.
        if (column.generated)
            continue;
        if (column.rowid) {
            names += (names.empty() ? "" : ", ") + column.name; // one of SQLite's own names for it
            values += values.empty() ? "?" : ", ?";
            load->fields.push_back(i);
            load->fieldColumns.push_back(column.name);
            continue;
        }
        const FileColumn *into = 0;
        for (const FileColumn &candidate : target)
            if (sqlite3_stricmp(candidate.name.c_str(), column.name.c_str()) == 0)
                into = &candidate;
        if (!into) {
            fail(load->result, "the table " + table + " has no column " + column.name + " (the file's column " +
                                   std::to_string(i + 1) + ")");
            return false;
        }
        // The header cannot say that a column is generated, so the table is asked as well.
        if (into->generated)
            continue;
        names += (names.empty() ? "" : ", ") + sqlName(into->name);
        values += values.empty() ? "?" : ", ?";
        load->fields.push_back(i);
        load->fieldColumns.push_back(into->name);
    }
    // When no field can be inserted, DEFAULT VALUES still adds one row for each row of the file.
    std::string sql = "INSERT INTO main." + sqlName(table) +
                      (names.empty() ? " DEFAULT VALUES" : "(" + names + ") VALUES(" + values + ")");
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &load->insert, 0) != SQLITE_OK) {
        fail(load->result, std::string("cannot insert into the table: ") + sqlite3_errmsg(db));
        return false;
    }
    load->blobs.resize(load->fields.size());
    return true;
}

// Binds one field by its form; the bytes stay the reader's (or the BLOB
// buffer's) until the row is inserted. The forms are ascii_readerFieldForm's,
// asked of the value calls themselves (each refuses a field of another
// form), so that no field is parsed twice.
static int bindField(sqlite3_stmt *insert, int parameter, const ascii_field &field, std::vector<unsigned char> *blob)
{
    // Quotes decide between NULL and text: an empty field without them is NULL, one with them is
    // the empty text, and a quoted 12 stays text.
    if (!field.quoted) {
        if (field.length == 0)
            return sqlite3_bind_null(insert, parameter);
        int64_t number;
        // Integer is tried before real, so 12 is bound as an integer and 1.5 falls through to a
        // double.
        if (ascii_readerFieldInteger(&field, &number) == ASCII_READER_OK)
            return sqlite3_bind_int64(insert, parameter, number);
        double real;
        if (ascii_readerFieldReal(&field, &real) == ASCII_READER_OK)
            return sqlite3_bind_double(insert, parameter, real);
        if (field.length >= 3 && field.bytes[0] == 'X' && field.bytes[1] == '\'') {
            // X'' takes three characters and each byte two more: X'0AFF' has length 7, so (7 - 3)
            // / 2 = 2 bytes.
            size_t size = (field.length - 3) / 2;
            // The buffer only grows, so later rows reuse it; the call below puts the true length
            // in size.
            if (blob->size() < size)
                blob->resize(size);
            // A field that begins like a BLOB but is not one falls through and is bound as text.
            if (ascii_readerFieldBlob(&field, blob->data(), blob->size(), &size) == ASCII_READER_OK)
                return size == 0 ? sqlite3_bind_zeroblob(insert, parameter, 0) // zero-length, not NULL
                                 : sqlite3_bind_blob64(insert, parameter, blob->data(), size, SQLITE_STATIC);
        }
    }
    // A text: its bytes as they are, never converted (they need not be UTF-8).
    return sqlite3_bind_text64(insert, parameter, field.bytes ? field.bytes : "", field.length, SQLITE_STATIC,
                               SQLITE_UTF8);
}

// Inserts the row loadTable has already read, then reads on until the reader gives something other
// than a row. A stop returns false without a reason, which loadTable fills in.
static bool insertRows(TableLoad *load)
{
    const LoadRun &run = *load->run;
    LoadResult *result = load->result;
    size_t expected = load->fileColumns.size();
    while (load->rc == ASCII_READER_ROW) {
        // Checked against the file's columns, not the parameters, since generated columns have
        // fields too. It also keeps every index in load->fields inside the row.
        if (load->count != expected) {
            fail(result, rowPlace(load->reader) + " has " + valuesText(load->count) + "; the table " + result->table +
                             " takes " + std::to_string(expected));
            return false;
        }
        for (size_t p = 0; p < load->fields.size(); p++) {
            size_t field = load->fields[p];
            if (bindField(load->insert, (int)p + 1, load->row[field], &load->blobs[p]) != SQLITE_OK) {
                fail(result, rowPlace(load->reader) + ", field " + std::to_string(field + 1) + ": " +
                                 sqlite3_errmsg(run.db));
                return false;
            }
        }
        int rc = sqlite3_step(load->insert);
        sqlite3_reset(load->insert);
        // Looked at before rc: an interrupted step fails as well, and would otherwise be reported
        // as a fault of this row.
        if (stopRequested())
            return false;
        if (rc != SQLITE_DONE) {
            fail(result, rowPlace(load->reader) + ": " + sqlite3_errmsg(run.db));
            return false;
        }
        result->rows++;
        if (progressDue(run.progress, result->rows)) {
            ascii_reader_position at;
            ascii_readerRowPosition(load->reader, &at);
            progressRowAt(run.progress, result->rows, (int64_t)at.offset);
        }
        load->rc = ascii_readerNextRow(load->reader, &load->row, &load->count);
        // Judged once, when the second row has been read and the first is in. A first row id,price
        // followed by 1,2.5 gives the warning; the rows are loaded either way.
        if (result->rows == 1 && !load->headerLike.empty() && load->rc == ASCII_READER_ROW &&
            rowHoldsNumbers(load->row, load->count))
            result->warning = "its first row (" + load->headerLike +
                              ") looks like a standard CSV file's line of column names, and was loaded as a row: "
                              "neither schema.sql nor a header says what the file holds (sqlite3's .import --csv "
                              "reads standard CSV)";
    }
    std::string why;
    // The loop also ends on a read error or a row of the wrong length, so leaving it does not yet
    // mean the file was read to its end.
    if (!rowsEnded(load->reader, load->header, load->rc, load->count, load->firstCount, &why)) {
        fail(result, why);
        return false;
    }
    return true;
}

// Whether the table is a virtual one: a block's setting or rebuild line
// writes through the column named as its table, which only a full-text
// table has as a command column; into an ordinary table it would be a row.
static bool virtualTable(sqlite3 *db, const std::string &table)
{
    sqlite3_stmt *row = 0;
    // SQLite stores such a statement beginning with these words however it was typed. A failed
    // query counts as no, so nothing is then written to the table as a command.
    bool found = sqlite3_prepare_v2(db,
                                    "SELECT 1 FROM main.sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE "
                                    "NOCASE AND sql LIKE 'CREATE VIRTUAL TABLE%'",
                                    -1, &row, 0) == SQLITE_OK &&
                 sqlite3_bind_text(row, 1, table.data(), (int)table.size(), SQLITE_STATIC) == SQLITE_OK &&
                 sqlite3_step(row) == SQLITE_ROW;
    sqlite3_finalize(row);
    return found;
}

// A full-text table's settings, from its block, set once it is made and
// before its rows go in, through the table's own command column.
static bool applySettings(TableLoad *load)
{
    // A table appended to or compared keeps the settings it has; without a block there are none to
    // apply.
    if (!load->plan || !load->makeTable)
        return true;
    const ScriptBlock &block = load->run->script->blocks[load->plan->order];
    sqlite3 *db = load->run->db;
    const std::string &table = load->result->table;
    if (!block.settings.empty() && !virtualTable(db, table)) {
        fail(load->result, "its block in " + load->run->script->path + " (line " + std::to_string(block.line) +
                               ") gives full-text settings, but it is no full-text table");
        return false;
    }
    for (const FullTextSetting &setting : block.settings) {
        sqlite3_stmt *set = 0;
        // The command form of a full-text table: a setting automerge with the number 8 runs as
        // INSERT INTO t(t, rank) VALUES('automerge', 8).
        std::string sql = "INSERT INTO main." + sqlName(table) + "(" + sqlName(table) + ", rank) VALUES(?1, ?2)";
        int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &set, 0);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text(set, 1, setting.key.data(), (int)setting.key.size(), SQLITE_STATIC);
        if (rc == SQLITE_OK)
            rc = setting.integer ? sqlite3_bind_int64(set, 2, setting.number)
                                 : sqlite3_bind_text(set, 2, setting.text.data(), (int)setting.text.size(),
                                                     SQLITE_STATIC);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(set);
        sqlite3_finalize(set);
        if (rc != SQLITE_DONE) {
            fail(load->result, "its setting " + setting.key + " (block line in " + load->run->script->path +
                                   ", line " + std::to_string(block.line) + ") cannot be set: " +
                                   sqlite3_errmsg(db));
            return false;
        }
    }
    return true;
}

// --skip-existing: whether the table holds the file's rows, and no other.
// Each row is looked for by a statement whose comparisons apply the
// columns' affinities to the file's values as the insert would (BINARY:
// a column's own collation could call other texts equal). A table with
// rowids holds them in rowid order, the order a load inserts them in;
// one without is keyed, each row found by its values, and counted.
static bool compareRows(TableLoad *load)
{
    sqlite3 *db = load->run->db;
    LoadResult *result = load->result;
    const std::string table = "main." + sqlName(result->table);
    std::string where;
    // Two columns give "a IS ?1 COLLATE BINARY AND b IS ?2 COLLATE BINARY". IS, unlike =, finds a
    // NULL equal to a NULL.
    for (size_t p = 0; p < load->fields.size(); p++)
        where += (p ? " AND " : "") + sqlName(load->fieldColumns[p]) + " IS ?" + std::to_string(p + 1) +
                 " COLLATE BINARY";
    sqlite3_stmt *rowids = 0, *find = 0, *count = 0;
    std::vector<std::string> columns;
    for (const FileColumn &column : load->fileColumns)
        if (!column.rowid)
            columns.push_back(column.name);
    // Null when the table's columns leave no rowid name free; the table is then compared as one
    // without rowids.
    const char *rowid = rowidName(columns); // a column may be named rowid
    std::string order = rowid ? std::string("SELECT ") + rowid + " FROM " + table + " ORDER BY " + rowid : "";
    // On a WITHOUT ROWID table this statement cannot be prepared, which is how such a table is
    // recognised.
    bool withoutRowids = !rowid || sqlite3_prepare_v2(db, order.c_str(), -1, &rowids, 0) != SQLITE_OK;
    std::string sql = "SELECT 1 FROM " + table + " WHERE " + (where.empty() ? "1" : where);
    if (!withoutRowids)
        sql += std::string(" AND ") + rowid + " = ?" + std::to_string(load->fields.size() + 1);
    // Empty as long as the two agree; the first difference or error fills it and ends the
    // comparison.
    std::string differs;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &find, 0) != SQLITE_OK)
        differs = std::string("cannot be compared: ") + sqlite3_errmsg(db);
    while (differs.empty() && load->rc == ASCII_READER_ROW) {
        if (load->count != load->fileColumns.size()) {
            differs = rowPlace(load->reader) + " has " + valuesText(load->count) + "; the table takes " +
                      std::to_string(load->fileColumns.size());
            break;
        }
        int bound = SQLITE_OK;
        for (size_t p = 0; p < load->fields.size() && bound == SQLITE_OK; p++)
            bound = bindField(find, (int)p + 1, load->row[load->fields[p]], &load->blobs[p]);
        if (bound != SQLITE_OK) {
            differs = std::string("cannot be compared: ") + sqlite3_errmsg(db);
            break;
        }
        if (!withoutRowids) {
            // The table's rowids are stepped along with the file's rows, so the file's third row
            // is held against the table's third row and no other.
            if (sqlite3_step(rowids) != SQLITE_ROW) {
                differs = "the table ends before the file's " + rowPlace(load->reader);
                break;
            }
            sqlite3_bind_int64(find, (int)load->fields.size() + 1, sqlite3_column_int64(rowids, 0));
        }
        int rc = sqlite3_step(find);
        sqlite3_reset(find);
        if (rc != SQLITE_ROW) {
            // SQLITE_DONE means that no row matched, a real difference; anything else is an error
            // in asking.
            differs = rc == SQLITE_DONE ? "its " + rowPlace(load->reader) + " is not the table's"
                                        : std::string("cannot be compared: ") + sqlite3_errmsg(db);
            break;
        }
        result->rows++;
        if (stopRequested())
            break; // the caller rolls back and says so
        if (progressDue(load->run->progress, result->rows)) {
            ascii_reader_position at;
            ascii_readerRowPosition(load->reader, &at);
            progressRowAt(load->run->progress, result->rows, (int64_t)at.offset);
        }
        load->rc = ascii_readerNextRow(load->reader, &load->row, &load->count);
    }
    // Comes before differs is used, since an interrupted step may have filled it with an error
    // that is only the stop.
    if (stopRequested()) {
        sqlite3_finalize(rowids);
        sqlite3_finalize(find);
        return false;
    }
    std::string why;
    if (differs.empty() && !rowsEnded(load->reader, load->header, load->rc, load->count, load->firstCount, &why))
        differs = why;
    // Each row of the file has been matched by now; a rowid still to come is a row the file does
    // not have.
    if (differs.empty() && !withoutRowids && sqlite3_step(rowids) == SQLITE_ROW)
        differs = "the table has more rows than the file's " + std::to_string(result->rows);
    // Without rowids only the count shows surplus rows: three rows of the file all found in a
    // table of four is a difference.
    if (differs.empty() && withoutRowids &&
        sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + table).c_str(), -1, &count, 0) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int64(count, 0) != result->rows)
        differs = "the table has " + std::to_string(sqlite3_column_int64(count, 0)) + " rows, the file " +
                  std::to_string(result->rows);
    sqlite3_finalize(rowids);
    sqlite3_finalize(find);
    sqlite3_finalize(count);
    if (!differs.empty()) {
        // The rows counted so far were only compared, and a failed load should not report them.
        result->rows = 0;
        fail(result, "the database has a table " + result->table + " already, which does not hold what the file "
                     "holds (" + differs + "; --replace loads it again)");
        return false;
    }
    // loadTable still commits, which here only ends a transaction that wrote nothing.
    result->skipped = true;
    return true;
}

// Runs after the rows, so that indexes are built over the whole table and triggers do not fire for
// loaded rows.
static bool finishTable(TableLoad *load)
{
    if (!load->makeTable)
        return true; // appended: the table keeps its indexes
    // When the block made the table, its own statements in afterRows bring the indexes, and the
    // old ones are dropped for good. The old triggers are made again either way.
    bool fromOld = load->old.had && !(load->plan && !load->plan->makeTable.empty());
    if (load->plan && !runGuardedAll(load, load->plan->afterRows))
        return false;
    if (fromOld && !runOwnAll(load, load->old.indexes, "index"))
        return false;
    return runOwnAll(load, load->old.triggers, "trigger");
}

// A row may take up to three bytes in the file for every byte SQLite keeps
// of it, which it keeps to SQLITE_LIMIT_LENGTH; a longer row is refused
// before it fills memory.
static size_t rowLimit(sqlite3 *db)
{
    // Widened before multiplying, as three times the limit can pass an int. A limit of
    // 1,000,000,000 gives 3,001,048,576 bytes; where size_t has 32 bits, a result beyond it is cut
    // to SIZE_MAX.
    uint64_t limit = 3 * (uint64_t)sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1) + (1u << 20);
    return limit > SIZE_MAX ? SIZE_MAX : (size_t)limit;
}

// Refuses what can be refused from the plan, the file and its first row before taking the write
// lock, then runs the steps in one transaction. Each return before progressStartFile closes what
// it opened; after that there is one way out, which closes the input and reports to progress.
void loadTable(const LoadRun &run, const PlannedObject *plan, LoadResult *result)
{
    if (plan && !plan->failure.empty()) {
        fail(result, plan->failure);
        return;
    }
    std::string path = run.options->outDir + "/" + result->fileName, why;
    if (plan && !run.script->blocks[plan->order].badLine.empty()) {
        fail(result, "its block in " + run.script->path + " (line " +
                         std::to_string(run.script->blocks[plan->order].line) + ") holds a line that cannot be read: " +
                         run.script->blocks[plan->order].badLine);
        return;
    }
    TableLoad load;
    load.run = &run;
    load.plan = plan;
    load.result = result;
    // No row may have more fields than a table may have columns.
    TableInput input;
    if (!openTableInput(path, rowLimit(run.db), (size_t)sqlite3_limit(run.db, SQLITE_LIMIT_COLUMN, -1), &input,
                        &why)) {
        fail(result, "cannot be opened: " + why);
        return;
    }
    if (plan && !fileMatchesBlock(*run.script, plan->order, input.fd, path, &why)) {
        fail(result, why);
        closeTableInput(&input);
        return;
    }
    load.reader = input.reader;
    result->bytes = input.bytes;
    load.header = ascii_readerHeader(load.reader);
    // A null header means either that the file has none or that reading it failed; the reader's
    // error code tells which.
    if (!load.header && ascii_readerError(load.reader)->code != ASCII_READER_OK) {
        fail(result, readerFailure(load.reader));
        closeTableInput(&input);
        return;
    }
    // Read ahead because the first row's field count may have to define the table, and its content
    // decides on the warning.
    load.rc = ascii_readerNextRow(load.reader, &load.row, &load.count);
    load.firstCount = load.count;
    // Only when nothing else describes the file; with a block or a header the first row is known
    // to be data.
    if (!plan && !load.header && load.rc == ASCII_READER_ROW && namesLikeHeader(load.row, load.count))
        load.headerLike = rowNames(load.row, load.count);
    // A wrong field count is let through: the row loops then take no row, and rowsEnded gets both
    // counts to explain it.
    if (load.rc < 0 && load.rc != ASCII_READER_ERR_FIELD_COUNT) {
        fail(result, readerFailure(load.reader));
        closeTableInput(&input);
        return;
    }
    progressStartFile(run.progress, result->fileName.c_str(), result->bytes);
    if (begin(run, result)) {
        LoadLimits limits;
        startLoadLimits(run.db, result->bytes, &limits);
        // The order matters: the table must exist before its settings, the settings before the
        // rows, and the columns are matched against the table as it now stands. The first false
        // skips the rest.
        bool good = settleExisting(&load) && (!load.makeTable || createTable(&load)) && applySettings(&load) &&
                    settleColumns(&load) && (load.compareOnly ? compareRows(&load) : insertRows(&load)) &&
                    finishTable(&load);
        // Asked before the limits end and before ROLLBACK replaces the connection's error code.
        if (!good && !stopRequested())
            result->why += limitReached(&limits, sqlite3_errcode(run.db));
        endLoadLimits(&limits);
        // Finalized while the buffers and the reader's bytes it is bound to still exist.
        sqlite3_finalize(load.insert);
        load.insert = 0;
        // A signal that comes after the last row still rolls the table back, since nothing is
        // committed yet.
        if (good && !stopRequested()) {
            commit(run, result);
        } else {
            sqlite3_exec(run.db, "ROLLBACK", 0, 0, 0);
            if (stopRequested()) {
                // Replaces whatever reason an interrupted statement left behind.
                result->outcome = LOAD_STOPPED;
                result->why = "stopped by a signal; rolled back";
            }
        }
    }
    closeTableInput(&input);
    TableResult finished;
    finished.fileName = result->fileName;
    // A skipped table was committed too, so progress counts it as written.
    finished.outcome = result->outcome == LOAD_DONE ? TABLE_WRITTEN : TABLE_FAILED;
    finished.rows = result->rows;
    finished.bytes = result->bytes;
    progressEnd(run.progress, finished);
}

// To be called once the content table is loaded, since the index is read from it. It has its own
// transaction: when it fails, the table already made stays, and result->made says so.
bool rebuildIndex(const LoadRun &run, LoadResult *result)
{
    if (!begin(run, result))
        return false;
    std::string why;
    // Tested first, because in an ordinary table the rebuild command would be inserted as a row.
    bool fullText = virtualTable(run.db, result->table);
    if (!fullText || !runSql(run.db, "INSERT INTO main." + sqlName(result->table) + "(" +
                                         sqlName(result->table) + ") VALUES('rebuild')",
                             &why)) {
        sqlite3_exec(run.db, "ROLLBACK", 0, 0, 0);
        fail(result, fullText ? "its full-text index cannot be rebuilt from its content table (" + why +
                                    "), which must be in the database; the table is made, its index empty"
                              : "its block in " + run.script->path + " asks for a rebuild, but it is no "
                                "full-text table; its rows are loaded");
        result->made = true;
        return false;
    }
    commit(run, result);
    return result->outcome == LOAD_DONE;
}

// Whether SQLite's text of an object is the statement's, its ";" aside.
static bool sameStatement(const std::string &kept, std::string statement)
{
    // "CREATE VIEW v AS SELECT 1;" with a line break behind it equals the kept text without the
    // semicolon. Spacing or case that differs inside the statement makes the two differ.
    while (!statement.empty() && (statement.back() == ';' || statement.back() == ' ' || statement.back() == '\n' ||
                                  statement.back() == '\r' || statement.back() == '\t'))
        statement.pop_back();
    return kept == statement;
}

// Makes a view from its block's statements, all or none. A view of that name is passed over,
// dropped first or reported as a failure, depending on the option.
void makeView(const LoadRun &run, const PlannedObject &plan, LoadResult *result)
{
    result->view = true;
    if (!plan.failure.empty()) {
        fail(result, plan.failure);
        return;
    }
    if (plan.afterRows.empty()) {
        fail(result, "its block in schema.sql holds no CREATE VIEW");
        return;
    }
    if (!begin(run, result))
        return;
    std::string why;
    std::string kind = objectKind(run.db, plan.name);
    bool good = true;
    if (!kind.empty()) {
        result->existed = true;
        // Passed over only when the block is a single statement with the same text; extra
        // statements could not be compared with the one text SQLite keeps.
        if (kind == "view" && run.options->existing == EXISTING_SKIP && plan.afterRows.size() == 1 &&
            sameStatement(objectSql(run.db, plan.name), plan.afterRows[0]->sql)) {
            result->skipped = true;
            // Ends the transaction, which changed nothing, and sets the outcome to done.
            commit(run, result);
            return;
        }
        if (kind != "view" || run.options->existing != EXISTING_REPLACE) {
            fail(result, "the database has a " + kind + " named " + plan.name +
                             (kind == "view" ? " already (--replace makes it again)" : ""));
            good = false;
        } else if (!runSql(run.db, "DROP VIEW main." + sqlName(plan.name), &why)) {
            fail(result, "cannot drop the view: " + why);
            good = false;
        }
    }
    // Does not run at all when the name was not free, because good is then already false.
    for (size_t i = 0; good && i < plan.afterRows.size(); i++) {
        if (runGuarded(run.db, plan.name, true, *plan.afterRows[i], &why) != GUARD_RAN) {
            fail(result, statementPlace(*run.script, *plan.afterRows[i]) + " cannot be run: " + why);
            good = false;
        }
    }
    if (good)
        commit(run, result);
    else
        sqlite3_exec(run.db, "ROLLBACK", 0, 0, 0);
}

// ---- once every table is in

// Whether the database has a trigger of that name, as SQLite matches names.
static bool hasTrigger(sqlite3 *db, const std::string &name)
{
    sqlite3_stmt *row = 0;
    bool found = false;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM main.sqlite_schema WHERE type = 'trigger' AND name = ?1 COLLATE NOCASE",
                           -1, &row, 0) == SQLITE_OK) {
        sqlite3_bind_text(row, 1, name.data(), (int)name.size(), SQLITE_TRANSIENT);
        found = sqlite3_step(row) == SQLITE_ROW;
    }
    sqlite3_finalize(row);
    return found;
}

// The counter raised to the block's; a table the copy made without
// AUTOINCREMENT (sqlite_sequence absent) passes the line over.
static bool raiseSequence(sqlite3 *db, const PlannedObject &plan, std::string *why)
{
    if (plan.sequence < 0 || objectKind(db, "sqlite_sequence") != "table")
        return true;
    // The update never lowers a counter: with 40 in the block and 55 in the table, 55 stays. When
    // the table has no row yet, changes() is 0 and the second statement adds one with 40. No other
    // write may come between the two. sqlite_sequence has no unique key, so ON CONFLICT could not
    // do this.
    static const char *const steps[] = {
        "UPDATE main.sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1",
        "INSERT INTO main.sqlite_sequence (name, seq) SELECT ?1, ?2 WHERE changes() = 0",
    };
    for (const char *sql : steps) {
        sqlite3_stmt *step = 0;
        int rc = sqlite3_prepare_v2(db, sql, -1, &step, 0);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(step, 1, plan.name.data(), (int)plan.name.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int64(step, 2, plan.sequence);
            rc = sqlite3_step(step);
        }
        sqlite3_finalize(step);
        if (rc != SQLITE_DONE) {
            *why = std::string("cannot set its AUTOINCREMENT counter: ") + sqlite3_errmsg(db);
            return false;
        }
    }
    return true;
}

// Meant for when all tables are in, so that triggers do not fire during the load. It returns
// nothing: a failure shows in *why, and then neither the counter nor a trigger of this object is
// kept.
void finishObject(const LoadRun &run, const PlannedObject &plan, int *triggersMade, std::string *why)
{
    bool triggers = !run.options->noTriggers && !plan.triggers.empty();
    // Without a counter or triggers no write lock is taken.
    if (plan.sequence < 0 && !triggers)
        return;
    LoadResult result;
    if (!begin(run, &result)) {
        *why = result.why;
        return;
    }
    int made = 0;
    // A view has no counter, so it goes straight to its triggers.
    bool good = plan.view || raiseSequence(run.db, plan, why);
    for (size_t i = 0; good && triggers && i < plan.triggers.size(); i++) {
        // The names may be fewer than the triggers; one without a name is not looked up and is
        // simply run.
        if (i < plan.triggerNames.size() && hasTrigger(run.db, plan.triggerNames[i]))
            continue; // kept with the table it was appended to
        if (runTrigger(run.db, plan.name, plan.view, *plan.triggers[i], why) != GUARD_RAN) {
            *why = "the trigger of " + statementPlace(*run.script, *plan.triggers[i]) + " is not made: " + *why +
                   " (--no-triggers leaves triggers out)";
            good = false;
        }
        made++;
    }
    if (good && sqlite3_exec(run.db, "COMMIT", 0, 0, 0) == SQLITE_OK) {
        *triggersMade += made;
        return;
    }
    if (good)
        *why = std::string("cannot commit: ") + sqlite3_errmsg(run.db);
    sqlite3_exec(run.db, "ROLLBACK", 0, 0, 0);
}
