#include "tools/ascii_import/schema_guard.h"

#include "tools/common/file_names.h"
#include "tools/common/rowid_name.h"
#include "tools/common/shown.h"

#include <string.h>

#include <unordered_map>

void guardConnection(sqlite3 *db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, (int *)0);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, (int *)0);
}

enum Made { MADE_NOTHING, MADE_TABLE, MADE_VIRTUAL_TABLE, MADE_INDEX, MADE_VIEW, MADE_TRIGGER };

// The authorizer's view of the statement being prepared.
struct Guard {
    const std::string *object;
    bool view;
    int made = MADE_NOTHING;
    bool inModule = false; // a virtual table's module is making its own tables
    std::string refusal;   // the first reason a step was refused
};

static bool sameName(const char *a, const std::string &b)
{
    return a && sqlite3_stricmp(a, b.c_str()) == 0;
}

static bool isSchemaTable(const char *name)
{
    return sameName(name, "sqlite_master") || sameName(name, "sqlite_schema");
}

// The modules SQLite may carry that keep data, of which the linked SQLite
// has those its module list names; others (the statement and page tables,
// or a module from an extension) are not made from a file.
const std::vector<std::string> &dataModules()
{
    static std::vector<std::string> linked;
    static bool listed = false;
    if (listed)
        return linked;
    listed = true;
    static const char *const modules[] = {"fts3", "fts4", "fts5", "rtree", "rtree_i32", "geopoly"};
    sqlite3 *db = 0;
    sqlite3_stmt *row = 0;
    std::vector<std::string> has;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, 0) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA module_list", -1, &row, 0) == SQLITE_OK)
        while (sqlite3_step(row) == SQLITE_ROW)
            if (sqlite3_column_text(row, 0))
                has.push_back((const char *)sqlite3_column_text(row, 0));
    sqlite3_finalize(row);
    sqlite3_close(db);
    for (const char *m : modules)
        for (const std::string &name : has)
            if (sameName(name.c_str(), m)) {
                linked.push_back(m);
                break;
            }
    return linked;
}

std::string dataModuleList()
{
    std::string list;
    const std::vector<std::string> &modules = dataModules();
    for (size_t i = 0; i < modules.size(); i++)
        list += (i == 0 ? "" : i + 1 == modules.size() ? " and " : ", ") + modules[i];
    return list.empty() ? "none" : list;
}

static bool dataModule(const char *module)
{
    for (const std::string &m : dataModules())
        if (sameName(module, m.c_str()))
            return true;
    return false;
}

static const char *actionName(int action)
{
    switch (action) {
    case SQLITE_CREATE_TEMP_INDEX: return "CREATE TEMP INDEX";
    case SQLITE_CREATE_TEMP_TABLE: return "CREATE TEMP TABLE";
    case SQLITE_CREATE_TEMP_TRIGGER: return "CREATE TEMP TRIGGER";
    case SQLITE_CREATE_TEMP_VIEW: return "CREATE TEMP VIEW";
    case SQLITE_CREATE_TRIGGER: return "CREATE TRIGGER";
    case SQLITE_DELETE: return "DELETE";
    case SQLITE_DROP_INDEX: case SQLITE_DROP_TEMP_INDEX: return "DROP INDEX";
    case SQLITE_DROP_TABLE: case SQLITE_DROP_TEMP_TABLE: return "DROP TABLE";
    case SQLITE_DROP_TRIGGER: case SQLITE_DROP_TEMP_TRIGGER: return "DROP TRIGGER";
    case SQLITE_DROP_VIEW: case SQLITE_DROP_TEMP_VIEW: return "DROP VIEW";
    case SQLITE_INSERT: return "INSERT";
    case SQLITE_PRAGMA: return "PRAGMA";
    case SQLITE_SELECT: return "CREATE TABLE ... AS SELECT";
    case SQLITE_TRANSACTION: return "a transaction";
    case SQLITE_UPDATE: return "UPDATE";
    case SQLITE_ATTACH: return "ATTACH";
    case SQLITE_DETACH: return "DETACH";
    case SQLITE_ALTER_TABLE: return "ALTER TABLE";
    case SQLITE_REINDEX: return "REINDEX";
    case SQLITE_ANALYZE: return "ANALYZE";
    case SQLITE_DROP_VTABLE: return "DROP VIRTUAL TABLE";
    case SQLITE_SAVEPOINT: return "SAVEPOINT";
    case SQLITE_RECURSIVE: return "a recursive query";
    }
    return "this statement";
}

static int refuse(Guard *guard, const std::string &why)
{
    if (guard->refusal.empty())
        guard->refusal = why;
    return SQLITE_DENY;
}

static std::string named(const char *name)
{
    return name ? std::string(" ") + name : std::string();
}

static int authorize(void *data, int action, const char *a, const char *b, const char *database, const char *)
{
    Guard *guard = (Guard *)data;
    if (guard->inModule)
        return SQLITE_OK; // the module's own statements, not the file's
    const std::string &object = *guard->object;
    if (database && strcmp(database, "main") != 0)
        return refuse(guard, std::string("it reaches the database ") + database);
    switch (action) {
    case SQLITE_CREATE_TABLE:
        if (sameName(a, "sqlite_sequence")) // AUTOINCREMENT's counters
            return SQLITE_OK;
        if (guard->view || !sameName(a, object))
            break;
        guard->made = MADE_TABLE;
        return SQLITE_OK;
    case SQLITE_CREATE_VTABLE:
        if (guard->view || !sameName(a, object))
            break;
        if (!dataModule(b))
            return refuse(guard, std::string("the virtual table module ") + (b ? b : "") +
                                     " is not one of the linked SQLite's data modules (" + dataModuleList() +
                                     ")");
        guard->made = MADE_VIRTUAL_TABLE;
        return SQLITE_OK;
    case SQLITE_CREATE_INDEX:
        if (guard->view || !sameName(b, object))
            return refuse(guard, std::string("CREATE INDEX") + named(a) + " is on" + named(b) + ", not on " + object);
        guard->made = MADE_INDEX;
        return SQLITE_OK;
    case SQLITE_CREATE_VIEW:
        if (!guard->view || !sameName(a, object))
            break;
        guard->made = MADE_VIEW;
        return SQLITE_OK;
    case SQLITE_CREATE_TRIGGER:
        // Its body is judged apart (checkTriggerBodies): SQLite looks at
        // it only when a statement that fires it is prepared.
        if (!sameName(b, object))
            return refuse(guard, std::string("CREATE TRIGGER") + named(a) + " is on" + named(b) + ", not on " + object);
        guard->made = MADE_TRIGGER;
        return SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
        // A CREATE writes its statement into the schema table; SQLite
        // (in defensive mode) refuses every other statement that tries.
        if (isSchemaTable(a))
            return SQLITE_OK;
        return refuse(guard, std::string(actionName(action)) + " into" + named(a) + " is not allowed");
    case SQLITE_READ:
        return SQLITE_OK; // columns named by checks, indexes and generated columns
    case SQLITE_REINDEX:
        if (guard->made == MADE_INDEX)
            return SQLITE_OK; // an index is filled as it is made
        break;
    case SQLITE_FUNCTION:
        if (sameName(b, "load_extension") || sameName(b, "fts3_tokenizer"))
            return refuse(guard, std::string("the function") + named(b) + " is not allowed");
        return SQLITE_OK;
    default:
        break;
    }
    switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_VTABLE:
        return refuse(guard, std::string(action == SQLITE_CREATE_TABLE ? "CREATE TABLE" : "CREATE VIRTUAL TABLE") +
                                 named(a) + " stands in the block of " + (guard->view ? "the view " : "the table ") +
                                 object);
    case SQLITE_CREATE_VIEW:
        return refuse(guard, std::string("CREATE VIEW") + named(a) + " stands in the block of " +
                                 (guard->view ? "the view " : "the table ") + object +
                                 ", and a view is made only from a view's block");
    }
    return refuse(guard, std::string(actionName(action)) + (action == SQLITE_SELECT ? "" : named(a)) +
                             " is not allowed");
}

// The words a statement starts with, upper-cased, up to what it makes.
static std::string leadingWords(const std::string &sql)
{
    std::string words, word;
    for (size_t i = 0; i <= sql.size() && words.size() < 40; i++) {
        char c = i < sql.size() ? sql[i] : ' ';
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            word += (char)(c >= 'a' ? c - 'a' + 'A' : c);
            continue;
        }
        if (!word.empty())
            words += (words.empty() ? "" : " ") + word;
        word.clear();
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            break;
    }
    return words;
}

// Refuses by its first words a statement that makes nothing a table file
// needs, before SQLite looks up the names it holds (it would fail on a
// table that is not there before the authorizer is asked).
static bool allowedStart(const std::string &sql, std::string *why)
{
    static const char *const starts[] = {"CREATE TABLE", "CREATE VIRTUAL TABLE", "CREATE INDEX",
                                         "CREATE UNIQUE INDEX", "CREATE VIEW", "CREATE TRIGGER"};
    std::string words = leadingWords(sql);
    for (const char *start : starts) {
        size_t length = strlen(start);
        if (words.compare(0, length, start) == 0 && (words.size() == length || words[length] == ' '))
            return true;
    }
    size_t cut = words.find(' ', words.compare(0, 6, "CREATE") == 0 && words.size() > 6 ? 7 : 0);
    std::string first = words.substr(0, cut);
    *why = (first.empty() ? std::string("a statement that begins with no keyword") : first) + " is not allowed";
    return false;
}

// True when only white space and comments are left.
static bool onlyComments(const char *tail)
{
    while (*tail) {
        if (*tail == ' ' || *tail == '\t' || *tail == '\r' || *tail == '\n' || *tail == '\f' || *tail == '\v') {
            tail++;
        } else if (tail[0] == '-' && tail[1] == '-') {
            const char *end = strchr(tail, '\n');
            tail = end ? end + 1 : tail + strlen(tail);
        } else if (tail[0] == '/' && tail[1] == '*') {
            const char *end = strstr(tail + 2, "*/");
            tail = end ? end + 2 : tail + strlen(tail);
        } else {
            return false;
        }
    }
    return true;
}

static const char allowed[] = " (only CREATE TABLE, CREATE VIRTUAL TABLE, CREATE INDEX and CREATE TRIGGER of a "
                              "block's table, and CREATE VIEW and CREATE TRIGGER of a view's block, are)";

static bool isTrigger(const ScriptStatement &statement)
{
    std::string words = leadingWords(statement.sql);
    return words.compare(0, 14, "CREATE TRIGGER") == 0 && (words.size() == 14 || words[14] == ' ');
}

GuardResult runGuarded(sqlite3 *db, const std::string &object, bool view, const ScriptStatement &statement,
                       std::string *why)
{
    if (!allowedStart(statement.sql, why)) {
        *why += allowed;
        return GUARD_REFUSED;
    }
    Guard guard;
    guard.object = &object;
    guard.view = view;
    sqlite3_set_authorizer(db, authorize, &guard);
    sqlite3_stmt *prepared = 0;
    const char *tail = 0;
    int rc = sqlite3_prepare_v2(db, statement.sql.c_str(), -1, &prepared, &tail);
    GuardResult result = GUARD_RAN;
    if (!guard.refusal.empty()) {
        *why = guard.refusal + allowed;
        result = GUARD_REFUSED;
    } else if (rc != SQLITE_OK) {
        *why = sqlite3_errmsg(db);
        result = GUARD_FAILED;
    } else if (!prepared || !onlyComments(tail)) {
        *why = std::string("it does not hold exactly one statement") + allowed;
        result = GUARD_REFUSED;
    } else {
        guard.inModule = guard.made == MADE_VIRTUAL_TABLE;
        rc = sqlite3_step(prepared);
        guard.inModule = false;
        if (!guard.refusal.empty()) {
            *why = guard.refusal + allowed;
            result = GUARD_REFUSED;
        } else if (rc != SQLITE_DONE) {
            *why = sqlite3_errmsg(db);
            result = GUARD_FAILED;
        }
    }
    sqlite3_finalize(prepared);
    sqlite3_set_authorizer(db, 0, 0);
    return result;
}

// ---- the trial in memory

// The file's first column is the rowid: named by the first of SQLite's
// names for it that no column of the table takes.
static void addRowidColumn(PlannedObject *object)
{
    FileColumn rowid;
    rowid.rowid = true;
    rowid.type = "INTEGER";
    rowid.notNull = true;
    std::vector<std::string> names;
    for (const FileColumn &column : object->columns)
        names.push_back(column.name);
    if (const char *name = rowidName(names)) {
        rowid.name = name;
        object->columns.insert(object->columns.begin(), rowid);
        return;
    }
    object->failure = "its block says its file starts with the rowid, but every name of the rowid (rowid, _rowid_, "
                      "oid) is a column's";
}

// Runs one object's blocks in a database of its own, so that each trial
// finds an empty schema however many tables the file holds. False when a
// statement is refused (*why says which), or the trial cannot be made.
static bool tryObject(const SchemaScript &script, const std::vector<size_t> &blocks, PlannedObject *object,
                      std::string *why)
{
    sqlite3 *trial = 0;
    if (sqlite3_open(":memory:", &trial) != SQLITE_OK) {
        *why = "cannot try " + script.path + ": out of memory";
        sqlite3_close(trial);
        return false;
    }
    guardConnection(trial);
    bool trusted = true;
    for (size_t b : blocks) {
        const ScriptBlock &block = script.blocks[b];
        object->sequence = block.sequence >= 0 ? block.sequence : object->sequence;
        if (block.badSequence && object->failure.empty())
            object->failure = "the counter line of its block in " + script.path + " (line " +
                              std::to_string(block.line) + ") is not of the form \"-- sequence N\"";
        for (const ScriptStatement &statement : script.blocks[b].statements) {
            if (!object->failure.empty())
                break;
            std::string reason;
            GuardResult result = runGuarded(trial, object->name, object->view, statement, &reason);
            if (result == GUARD_REFUSED) {
                *why = statementPlace(script, statement) + " is refused: " + reason + "; nothing is loaded";
                trusted = false;
                break;
            }
            if (result == GUARD_FAILED) {
                object->failure = statementPlace(script, statement) + " cannot be run: " + reason;
                break;
            }
            if (isTrigger(statement)) {
                object->triggers.push_back(&statement);
                continue;
            }
            std::string kind = objectKind(trial, object->name);
            bool makesTable = !object->view && kind == "table" && object->columns.empty();
            if (makesTable) {
                object->makeTable.push_back(&statement);
                if (!tableColumns(trial, object->name, &object->columns, &reason))
                    object->failure = reason;
                else if (script.blocks[object->order].rowidColumn)
                    addRowidColumn(object);
            } else {
                object->afterRows.push_back(&statement);
            }
        }
        if (!trusted)
            break;
    }
    sqlite3_close(trial);
    return trusted;
}

// The name a block's first line shows, read back.
static std::string blockName(const ScriptBlock &block)
{
    std::string name;
    return readShown(block.shownName, &name) ? name : block.shownName;
}

// ---- trigger bodies

// What a trigger's body may do: read, and write the model's own tables,
// with the functions allowed elsewhere. Steps of the statement that fires
// it (no trigger or view behind them) are let through: it is only prepared.
static int authorizeBody(void *data, int action, const char *a, const char *b, const char *database,
                         const char *inside)
{
    Guard *guard = (Guard *)data;
    if (!inside)
        return SQLITE_OK;
    if (database && strcmp(database, "main") != 0)
        return refuse(guard, std::string("its body reaches the database ") + database);
    switch (action) {
    case SQLITE_READ:
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (a && sqlite3_strnicmp(a, "sqlite_", 7) == 0)
            return refuse(guard, std::string("its body writes SQLite's own table ") + a);
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (sameName(b, "load_extension") || sameName(b, "fts3_tokenizer"))
            return refuse(guard, std::string("the function") + named(b) + " is not allowed");
        return SQLITE_OK;
    }
    return refuse(guard, std::string("its body holds ") + actionName(action) + named(a));
}

// The statements that fire every trigger on the object: an INSERT, an
// UPDATE of every column that can be set, a DELETE.
static std::vector<std::string> firingStatements(sqlite3 *trial, const std::string &object)
{
    std::string name = "main." + sqlName(object), set;
    sqlite3_stmt *row = 0;
    if (sqlite3_prepare_v2(trial, ("PRAGMA main.table_xinfo(" + sqlName(object) + ")").c_str(), -1, &row, 0) ==
        SQLITE_OK)
        while (sqlite3_step(row) == SQLITE_ROW) // cid, name, type, notnull, dflt_value, pk, hidden
            if (sqlite3_column_int(row, 6) == 0 && sqlite3_column_text(row, 1)) {
                std::string column = sqlName((const char *)sqlite3_column_text(row, 1));
                set += (set.empty() ? "" : ", ") + column + " = " + column;
            }
    sqlite3_finalize(row);
    std::vector<std::string> statements = {"INSERT INTO " + name + " DEFAULT VALUES", "DELETE FROM " + name};
    if (!set.empty())
        statements.push_back("UPDATE " + name + " SET " + set);
    return statements;
}

// Drops the trigger just tried, so that each is tried alone; its name
// goes to names.
static void dropTriggers(sqlite3 *trial, std::vector<std::string> *made)
{
    std::vector<std::string> names;
    sqlite3_stmt *row = 0;
    if (sqlite3_prepare_v2(trial, "SELECT name FROM main.sqlite_schema WHERE type = 'trigger'", -1, &row, 0) ==
        SQLITE_OK)
        while (sqlite3_step(row) == SQLITE_ROW)
            names.push_back((const char *)sqlite3_column_text(row, 0));
    sqlite3_finalize(row);
    for (const std::string &name : names)
        sqlite3_exec(trial, ("DROP TRIGGER main." + sqlName(name)).c_str(), 0, 0, 0);
    made->insert(made->end(), names.begin(), names.end());
}

// Prepares sql (it never runs) with the body's authorizer: the refusal,
// if any, in guard; false, with SQLite's message, when it cannot be.
static bool prepareFiring(sqlite3 *trial, const std::string &sql, Guard *guard, std::string *why)
{
    sqlite3_set_authorizer(trial, authorizeBody, guard);
    sqlite3_stmt *prepared = 0;
    bool good = sqlite3_prepare_v2(trial, sql.c_str(), -1, &prepared, 0) == SQLITE_OK;
    if (!good)
        *why = sqlite3_errmsg(trial);
    sqlite3_finalize(prepared);
    sqlite3_set_authorizer(trial, 0, 0);
    return good;
}

GuardResult runTrigger(sqlite3 *db, const std::string &object, bool view, const ScriptStatement &statement,
                       std::string *why)
{
    std::vector<std::string> firing = firingStatements(db, object);
    std::vector<bool> before;
    std::string reason;
    for (const std::string &sql : firing) {
        Guard guard;
        before.push_back(prepareFiring(db, sql, &guard, &reason));
    }
    GuardResult result = runGuarded(db, object, view, statement, why);
    for (size_t f = 0; result == GUARD_RAN && f < firing.size(); f++) {
        Guard guard;
        bool prepared = prepareFiring(db, firing[f], &guard, &reason);
        if (!guard.refusal.empty()) {
            *why = guard.refusal + " (a trigger's body may only read and write the model's own tables)";
            result = GUARD_REFUSED;
        } else if (before[f] && !prepared) {
            *why = reason;
            result = GUARD_FAILED;
        }
    }
    return result;
}

// Each trigger, alone, in a database that holds every table and view this
// run makes. A body that does what a body may not refuses the file; one
// that names what is not there is judged again when it is made.
static bool checkTriggerBodies(const SchemaScript &script, std::vector<PlannedObject> *plan, std::string *why)
{
    bool any = false;
    for (const PlannedObject &object : *plan)
        any = any || (!object.triggers.empty() && object.failure.empty());
    if (!any)
        return true;
    sqlite3 *trial = 0;
    if (sqlite3_open(":memory:", &trial) != SQLITE_OK) {
        *why = "cannot try " + script.path + ": out of memory";
        sqlite3_close(trial);
        return false;
    }
    guardConnection(trial);
    std::string reason;
    for (const PlannedObject &object : *plan) {
        if (!object.failure.empty())
            continue;
        const std::vector<const ScriptStatement *> &makes = object.view ? object.afterRows : object.makeTable;
        for (const ScriptStatement *statement : makes)
            runGuarded(trial, object.name, object.view, *statement, &reason); // tried already
    }
    bool trusted = true;
    for (size_t p = 0; trusted && p < plan->size(); p++) {
        PlannedObject &object = (*plan)[p];
        for (size_t t = 0; trusted && object.failure.empty() && t < object.triggers.size(); t++) {
            const ScriptStatement &statement = *object.triggers[t];
            if (runTrigger(trial, object.name, object.view, statement, &reason) == GUARD_REFUSED) {
                *why = statementPlace(script, statement) + " is refused: " + reason + "; nothing is loaded";
                trusted = false;
            }
            size_t named = object.triggerNames.size();
            dropTriggers(trial, &object.triggerNames);
            if (object.triggerNames.size() == named)
                object.triggerNames.push_back(""); // not made: its name is not known
        }
    }
    sqlite3_close(trial);
    return trusted;
}

bool planSchema(const SchemaScript &script, const std::vector<std::string> &tables, std::vector<PlannedObject> *plan,
                std::string *why)
{
    // The chosen tables by their file's name, and the objects planned by
    // name, both as sqlite3_stricmp matches names: looked up, never
    // searched, as a folder may hold many thousand files.
    std::unordered_map<std::string, std::vector<size_t>> tablesByFile;
    for (size_t t = 0; t < tables.size(); t++)
        tablesByFile[foldedName(tables[t] + TABLE_FILE_SUFFIX)].push_back(t);
    std::unordered_map<std::string, size_t> planned;
    for (size_t b = 0; b < script.blocks.size(); b++) {
        const ScriptBlock &block = script.blocks[b];
        std::string name = blockName(block), fileName, reason;
        if (!tableFileName(name, &fileName, &reason))
            continue;
        auto named = tablesByFile.find(foldedName(fileName));
        if (named == tablesByFile.end())
            continue;
        for (size_t t : named->second) {
            const std::string &table = tables[t];
            auto found = planned.find(foldedName(table));
            if (found == planned.end()) {
                planned.emplace(foldedName(table), plan->size());
                plan->push_back(PlannedObject());
                PlannedObject &object = plan->back();
                object.name = foldedName(table) == foldedName(name) ? table : name;
                object.fileName = table + TABLE_FILE_SUFFIX;
                object.view = block.view;
                object.order = b;
            } else if ((*plan)[found->second].view != block.view) {
                *why = script.path + " has both a table and a view block for " + table;
                return false;
            }
        }
    }
    if (plan->empty())
        return true;

    // Each block's statements go to the last object shown under its name.
    std::unordered_map<std::string, size_t> objectShown;
    for (size_t p = 0; p < plan->size(); p++)
        objectShown[foldedName((*plan)[p].name)] = p;
    std::vector<std::vector<size_t>> blocksOf(plan->size());
    for (size_t b = 0; b < script.blocks.size(); b++) {
        auto found = objectShown.find(foldedName(blockName(script.blocks[b])));
        if (found != objectShown.end())
            blocksOf[found->second].push_back(b); // other blocks are of tables that are not loaded
    }
    for (size_t p = 0; p < plan->size(); p++)
        if (!tryObject(script, blocksOf[p], &(*plan)[p], why))
            return false;
    return checkTriggerBodies(script, plan, why);
}
