#include "tools/ascii_import/db_tables.h"

static std::string quotedWith(char quote, const std::string &text)
{
    std::string quoted(1, quote);
    for (char c : text) {
        quoted += c;
        if (c == quote)
            quoted += quote;
    }
    return quoted + quote;
}

std::string sqlName(const std::string &name)
{
    return quotedWith('"', name);
}

std::string sqlString(const std::string &text)
{
    return quotedWith('\'', text);
}

static std::string columnText(sqlite3_stmt *row, int column)
{
    const unsigned char *text = sqlite3_column_text(row, column);
    return text ? std::string((const char *)text, sqlite3_column_bytes(row, column)) : std::string();
}

bool tableColumns(sqlite3 *db, const std::string &table, std::vector<FileColumn> *columns, std::string *why)
{
    columns->clear();
    sqlite3_stmt *info = 0;
    // hidden: 0 an ordinary column, 1 a virtual table's hidden one, 2 and 3
    // generated (virtual, stored).
    int rc = sqlite3_prepare_v2(db, "SELECT name, hidden, type, \"notnull\" FROM pragma_table_xinfo(?1, 'main')", -1, &info, 0);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(info, 1, table.data(), (int)table.size(), SQLITE_STATIC);
    while (rc == SQLITE_OK && (rc = sqlite3_step(info)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        int hidden = sqlite3_column_int(info, 1);
        if (hidden == 1)
            continue;
        FileColumn column;
        column.name = columnText(info, 0);
        column.generated = hidden == 2 || hidden == 3;
        column.type = columnText(info, 2);
        column.notNull = sqlite3_column_int(info, 3) != 0;
        columns->push_back(column);
    }
    sqlite3_finalize(info);
    if (rc != SQLITE_DONE) {
        *why = std::string("cannot read the columns of ") + table + ": " + sqlite3_errmsg(db);
        return false;
    }
    return true;
}

// The schema table's row for name: its type and statement.
static std::string schemaRow(sqlite3 *db, const std::string &name, std::string *sql)
{
    sqlite3_stmt *row = 0;
    std::string kind;
    // Triggers have names of their own: a table may share one with a trigger.
    if (sqlite3_prepare_v2(db,
                           "SELECT type, sql FROM main.sqlite_schema WHERE name = ?1 COLLATE NOCASE AND type != "
                           "'trigger'",
                           -1, &row, 0) == SQLITE_OK &&
        sqlite3_bind_text(row, 1, name.data(), (int)name.size(), SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_step(row) == SQLITE_ROW) {
        kind = columnText(row, 0);
        if (sql)
            *sql = columnText(row, 1);
    }
    sqlite3_finalize(row);
    return kind;
}

// The rows a pragma of name gives: 0 for none, -1 when it fails.
static int pragmaRows(sqlite3 *db, const char *sql, const std::string &name)
{
    sqlite3_stmt *row = 0;
    int rc = sqlite3_prepare_v2(db, sql, -1, &row, 0);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(row, 1, name.data(), (int)name.size(), SQLITE_STATIC);
    int rows = 0;
    while (rc == SQLITE_OK && (rc = sqlite3_step(row)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        rows++;
    }
    sqlite3_finalize(row);
    return rc == SQLITE_DONE ? rows : -1;
}

std::string objectKind(sqlite3 *db, const std::string &name)
{
    // Views fail this, as do names that stand for nothing.
    if (sqlite3_table_column_metadata(db, "main", name.c_str(), 0, 0, 0, 0, 0, 0) == SQLITE_OK)
        return "table";
    // Every index has a column, and every view too: no row, nothing there.
    if (pragmaRows(db, "SELECT 1 FROM pragma_index_info(?1, 'main')", name) > 0)
        return "index";
    int columns = pragmaRows(db, "SELECT 1 FROM pragma_table_xinfo(?1, 'main')", name);
    if (columns == 0)
        return "";
    if (columns > 0)
        return "view";
    // A view whose statement no longer compiles, or a failure: the schema
    // table says what is there.
    return schemaRow(db, name, 0);
}

std::string objectSql(sqlite3 *db, const std::string &name)
{
    std::string sql;
    schemaRow(db, name, &sql);
    return sql;
}

bool runSql(sqlite3 *db, const std::string &sql, std::string *why)
{
    if (sqlite3_exec(db, sql.c_str(), 0, 0, 0) != SQLITE_OK) {
        *why = sqlite3_errmsg(db);
        return false;
    }
    return true;
}
