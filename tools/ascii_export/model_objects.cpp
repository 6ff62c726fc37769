/*
 * Turns the model's schema into an export plan, and after the run turns plan and results into
 * schema blocks and notes for the summary. planExport reads the objects, marks the chosen ones by
 * name or by kind, and pushes one entry for each onto the plan's parallel vectors. writtenBlocks
 * and summaryNotes pair results with the plan by index alone, so the results must come in the
 * plan's order. catalogueHeaderFor stands apart: the table export calls it with a prepared SELECT,
 * before the first row is read.
 */
#include "tools/ascii_export/model_objects.h"

#include "tools/ascii_export/catalogue_tables.h"

// The kind also decides what is attached to an object: indexes go to tables alone, triggers to
// tables and views, and internal objects get neither.
enum ObjectKind {
    OBJECT_TABLE,    // a table or a virtual table: exported
    OBJECT_VIEW,     // exported with --views
    OBJECT_INTERNAL, // SQLite's own, or behind a virtual table: never
};

// statements[0] must stay the object's own CREATE, because planExport hands it to readTableForm.
struct ModelObject {
    std::string name;
    ObjectKind kind = OBJECT_TABLE;
    std::vector<std::string> statements; // its CREATE, then its indexes' for a table, then its triggers
    // Counts only the triggers attached to statements, so it stays 0 when triggers are left out.
    int triggers = 0;
    // Being a flag, it makes a table named twice by --table export once.
    bool chosen = false;
};

// SQL NULL and an empty text both come back as an empty string. The copy is needed because
// SQLite's pointer dies with the next step.
static std::string columnText(sqlite3_stmt *row, int column)
{
    const unsigned char *text = sqlite3_column_text(row, column);
    // The length is asked for after the text, since sqlite3_column_text may convert the value and
    // change its size.
    return text ? std::string((const char *)text, sqlite3_column_bytes(row, column)) : std::string();
}

// Case aside, "SQLite_stat1" matches and "sqlitedata" does not: the 7 characters compared include
// the underscore.
static bool isSQLiteOwn(const std::string &name)
{
    return sqlite3_strnicmp(name.c_str(), "sqlite_", 7) == 0;
}

// The tables virtual tables keep their data in, which SQLite calls shadow
// tables: loading the virtual table's statement makes them again.
static bool readShadowTables(sqlite3 *model, std::vector<std::string> *shadows, std::string *error)
{
    sqlite3_stmt *list = 0;
    int rc = sqlite3_prepare_v2(model, "PRAGMA main.table_list", -1, &list, 0); // schema, name, type, ...
    // rc carries the state of both prepare and step. It is set back to SQLITE_OK after each row to
    // keep the loop going, so that only a listing read to its end leaves SQLITE_DONE; a failed
    // prepare skips the loop and is caught by the same test.
    while (rc == SQLITE_OK && (rc = sqlite3_step(list)) == SQLITE_ROW) {
        if (columnText(list, 2) == "shadow")
            shadows->push_back(columnText(list, 1));
        rc = SQLITE_OK;
    }
    sqlite3_finalize(list);
    if (rc != SQLITE_DONE) {
        *error = std::string("cannot list the model's tables: ") + sqlite3_errmsg(model);
        return false;
    }
    return true;
}

// Every table, view and index of the model in the order they were made,
// each index under its table, and each trigger (unless left out) under
// the table or view it is on, after the indexes: a trigger lives and dies
// with its table, so its block is rewritten exactly when the table's is.
static bool readObjects(sqlite3 *model, bool triggers, std::vector<ModelObject> *objects, std::string *error)
{
    std::vector<std::string> shadows;
    if (!readShadowTables(model, &shadows, error))
        return false;
    struct Index {
        std::string table, sql;
    };
    // Held back until every object is read, then attached in two passes; this puts a table's
    // indexes before its triggers whatever order the schema lists them in. The struct serves for
    // triggers too.
    std::vector<Index> indexes, made;
    sqlite3_stmt *row = 0;
    int rc = sqlite3_prepare_v2(model, "SELECT type, name, tbl_name, sql FROM main.sqlite_schema ORDER BY rowid", -1,
                                &row, 0);
    while (rc == SQLITE_OK && (rc = sqlite3_step(row)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        std::string type = columnText(row, 0), sql = columnText(row, 3);
        if (type == "index") {
            // Indexes that SQLite makes for UNIQUE and PRIMARY KEY come back with the CREATE
            // TABLE, so nothing is lost by passing over them.
            if (!sql.empty()) // SQLite's automatic indexes have none
                indexes.push_back({columnText(row, 2), sql});
            continue;
        }
        if (type == "trigger") {
            if (triggers && !sql.empty())
                made.push_back({columnText(row, 2), sql});
            continue;
        }
        if (type != "table" && type != "view")
            continue;
        ModelObject object;
        object.name = columnText(row, 1);
        object.statements.push_back(sql);
        if (type == "view")
            object.kind = OBJECT_VIEW;
        else if (isSQLiteOwn(object.name))
            object.kind = OBJECT_INTERNAL;
        // SQLite's own listing decides, not the look of a name: a plain table called docs_content
        // stays exportable unless it is listed as a shadow.
        for (const std::string &shadow : shadows)
            if (shadow == object.name)
                object.kind = OBJECT_INTERNAL;
        objects->push_back(object);
    }
    sqlite3_finalize(row);
    if (rc != SQLITE_DONE) {
        *error = std::string("cannot list the model's tables: ") + sqlite3_errmsg(model);
        return false;
    }
    // An index on an internal table finds no object here and is dropped, as its table is.
    for (const Index &index : indexes)
        for (ModelObject &object : *objects)
            if (object.kind == OBJECT_TABLE && sqlite3_stricmp(object.name.c_str(), index.table.c_str()) == 0) {
                object.statements.push_back(index.sql);
                break;
            }
    // Views are matched as well, for their INSTEAD OF triggers. The trigger of a view that is not
    // chosen later goes out together with the view.
    for (const Index &trigger : made)
        for (ModelObject &object : *objects)
            if (object.kind != OBJECT_INTERNAL && sqlite3_stricmp(object.name.c_str(), trigger.table.c_str()) == 0) {
                object.statements.push_back(trigger.sql);
                object.triggers++;
                break;
            }
    return true;
}

// AUTOINCREMENT's counter of the table, or -1 when it has none.
static int64_t sequenceOf(sqlite3 *model, const std::string &table)
{
    sqlite3_stmt *row = 0;
    int64_t sequence = -1;
    if (sqlite3_prepare_v2(model, "SELECT seq FROM main.sqlite_sequence WHERE name = ?1", -1, &row, 0) == SQLITE_OK) {
        sqlite3_bind_text(row, 1, table.data(), (int)table.size(), SQLITE_TRANSIENT);
        // A table declared AUTOINCREMENT that never had a row has no entry here yet, and so keeps
        // -1.
        if (sqlite3_step(row) == SQLITE_ROW && sqlite3_column_type(row, 0) == SQLITE_INTEGER)
            sequence = sqlite3_column_int64(row, 0);
    }
    sqlite3_finalize(row); // a model without AUTOINCREMENT has no such table
    return sequence;
}

// Marks the objects --table names; false, naming it, for a name that
// matches no object that can be exported.
static bool chooseNamed(std::vector<ModelObject> *objects, const ExportOptions &options, std::string *error)
{
    for (const std::string &wanted : options.tables) {
        bool matched = false;
        // Read only when passed is true, so this first value never reaches a message.
        ObjectKind passedOver = OBJECT_TABLE;
        bool passed = false;
        for (ModelObject &object : *objects) {
            if (sqlite3_stricmp(object.name.c_str(), wanted.c_str()) != 0)
                continue;
            // The same test as planExport uses when no names are given; the two must change
            // together.
            if (object.kind == OBJECT_TABLE || (object.kind == OBJECT_VIEW && options.views)) {
                object.chosen = true;
                matched = true;
            } else {
                passedOver = object.kind;
                passed = true;
            }
        }
        if (matched)
            continue;
        if (!passed)
            *error = "--table=" + wanted + ": the model has no table of that name";
        else if (passedOver == OBJECT_VIEW)
            *error = "--table=" + wanted + ": " + wanted + " is a view; --views exports views";
        else
            *error = "--table=" + wanted + ": " + wanted + " is an internal table (SQLite's own or a virtual table's), "
                                                         "which is not exported";
        return false;
    }
    return true;
}

// Appends to the plan without clearing it, so the caller passes an empty one. After a false return
// the plan may be partly filled.
bool planExport(sqlite3 *model, const ExportOptions &options, ExportPlan *plan, std::string *error)
{
    std::vector<ModelObject> objects;
    if (!readObjects(model, !options.noTriggers, &objects, error))
        return false;
    if (!options.tables.empty()) {
        if (!chooseNamed(&objects, options, error))
            return false;
    } else {
        // Views are counted as left out only on this path; with --table the count stays 0 and the
        // summary does not mention them.
        for (ModelObject &object : objects) {
            if (object.kind == OBJECT_TABLE || (object.kind == OBJECT_VIEW && options.views))
                object.chosen = true;
            else if (object.kind == OBJECT_VIEW)
                plan->viewsLeftOut++;
        }
    }
    for (const ModelObject &object : objects) {
        if (!object.chosen)
            continue;
        // Every vector gets exactly one entry per object, views included; a skipped push would
        // shift all later objects against their results.
        plan->exported.push_back(object.name);
        plan->views.push_back(object.kind == OBJECT_VIEW);
        plan->schema.push_back(schemaBlock(object.kind == OBJECT_VIEW, object.name, object.statements));
        plan->sequences.push_back(object.kind == OBJECT_VIEW ? -1 : sequenceOf(model, object.name));
        plan->triggers.push_back(object.triggers);
        // A view keeps this empty form, which only holds its place.
        plan->forms.push_back(TableForm());
        if (object.kind == OBJECT_TABLE && !readTableForm(model, object.name, object.statements[0],
                                                          options.preserveRowids, &plan->forms.back(), error))
            return false;
    }
    // Reached only without --table, since chooseNamed has then marked something or failed. The
    // sample has no model name, so its text runs "the model holds no tables".
    if (plan->exported.empty()) {
        *error = "the model " + (options.model.empty() ? std::string("") : options.model + " ") + "holds no tables";
        if (plan->viewsLeftOut > 0)
            *error += ", only views (--views exports them)";
        return false;
    }
    return true;
}

int catalogueHeaderFor(const std::string &table, sqlite3_stmt *select)
{
    int index = catalogueIndexOf(table.c_str());
    // Both misfits answer -1; exportTable tells them apart by asking catalogueIndexOf again.
    if (index < 0)
        return -1;
    // These pointers belong to the statement and are used at once, before a step or finalize could
    // end them.
    std::vector<const char *> names;
    for (int i = 0; i < sqlite3_column_count(select); i++)
        names.push_back(sqlite3_column_name(select, i)); // null without memory: no fit
    return catalogueColumnsFit(index, names.data(), (int)names.size()) ? index : -1;
}

std::vector<SchemaBlock> writtenBlocks(const ExportPlan &plan, const std::vector<TableResult> &results)
{
    std::vector<SchemaBlock> blocks;
    for (size_t i = 0; i < results.size() && i < plan.schema.size(); i++)
        if (results[i].outcome == TABLE_WRITTEN) {
            // A copy, so the plan's block stays without the record, which exists only once the
            // file is written.
            blocks.push_back(plan.schema[i]);
            addFileRecord(&blocks.back(), results[i].record);
            // A counter of 0 is written as "-- sequence 0"; only a negative value means there is
            // none.
            if (i < plan.sequences.size() && plan.sequences[i] >= 0)
                addBlockLine(&blocks.back(), "-- sequence " + std::to_string((long long)plan.sequences[i]) + "\n");
            for (const std::string &line : plan.forms[i].lines)
                addBlockLine(&blocks.back(), line);
        }
    return blocks;
}

// Each note begins with "; " because it continues a line. Three triggers and one view left out
// give "; 3 triggers; 1 view left out (--views exports it)", and nothing to report gives an empty
// string.
std::string summaryNotes(const ExportPlan &plan, const std::vector<TableResult> &results)
{
    std::string notes, headerless;
    int triggers = 0;
    for (size_t i = 0; i < results.size(); i++) {
        const TableResult &result = results[i];
        if (result.outcome == TABLE_WRITTEN && result.headerless)
            headerless += (headerless.empty() ? "" : ", ") + result.fileName;
        // Triggers of kept or failed tables are not counted, as their blocks are not rewritten.
        if (result.outcome == TABLE_WRITTEN && i < plan.triggers.size())
            triggers += plan.triggers[i];
    }
    if (triggers > 0)
        notes += "; " + std::to_string(triggers) + (triggers == 1 ? " trigger" : " triggers");
    if (!headerless.empty())
        notes += "; without a header (columns differ from the catalogue's): " + headerless;
    if (plan.viewsLeftOut == 1)
        notes += "; 1 view left out (--views exports it)";
    else if (plan.viewsLeftOut > 1)
        notes += "; " + std::to_string(plan.viewsLeftOut) + " views left out (--views exports them)";
    return notes;
}
