#include "tools/ascii_import/schema_guard.h"

#include "tools/common/file_names.h"
#include "tools/common/shown.h"

#include <string.h>

#include <unordered_map>

void guardConnection(sqlite3 *db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, (int *)0);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, (int *)0);
}

enum Made { MADE_NOTHING, MADE_TABLE, MADE_VIRTUAL_TABLE, MADE_INDEX, MADE_VIEW };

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
                                         "CREATE UNIQUE INDEX", "CREATE VIEW"};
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

static const char allowed[] = " (only CREATE TABLE, CREATE VIRTUAL TABLE and CREATE INDEX of a block's table, "
                              "and CREATE VIEW of a view's block, are)";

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
            std::string kind = objectKind(trial, object->name);
            bool makesTable = !object->view && kind == "table" && object->columns.empty();
            if (makesTable) {
                object->makeTable.push_back(&statement);
                if (!tableColumns(trial, object->name, &object->columns, &reason))
                    object->failure = reason;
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

bool planSchema(const SchemaScript &script, const std::vector<std::string> &tables, std::vector<PlannedObject> *plan,
                std::string *why)
{
    // The chosen tables by the name a block shows them under, and the
    // objects planned by name, both as sqlite3_stricmp matches names:
    // looked up, never searched, as a folder may hold many thousand files.
    std::unordered_map<std::string, std::vector<size_t>> tablesShown;
    for (size_t t = 0; t < tables.size(); t++)
        tablesShown[foldedName(shown(tables[t]))].push_back(t);
    std::unordered_map<std::string, size_t> planned;
    for (size_t b = 0; b < script.blocks.size(); b++) {
        const ScriptBlock &block = script.blocks[b];
        auto named = tablesShown.find(foldedName(block.shownName));
        if (named == tablesShown.end())
            continue;
        for (size_t t : named->second) {
            const std::string &table = tables[t];
            auto found = planned.find(foldedName(table));
            if (found == planned.end()) {
                planned.emplace(foldedName(table), plan->size());
                plan->push_back(PlannedObject());
                PlannedObject &object = plan->back();
                object.name = table;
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
        objectShown[foldedName(shown((*plan)[p].name))] = p;
    std::vector<std::vector<size_t>> blocksOf(plan->size());
    for (size_t b = 0; b < script.blocks.size(); b++) {
        auto found = objectShown.find(foldedName(script.blocks[b].shownName));
        if (found != objectShown.end())
            blocksOf[found->second].push_back(b); // other blocks are of tables that are not loaded
    }
    for (size_t p = 0; p < plan->size(); p++)
        if (!tryObject(script, blocksOf[p], &(*plan)[p], why))
            return false;
    return true;
}
