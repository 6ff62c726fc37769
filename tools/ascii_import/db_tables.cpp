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

std::string objectKind(sqlite3 *db, const std::string &name, std::string *sql)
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

bool runSql(sqlite3 *db, const std::string &sql, std::string *why)
{
    if (sqlite3_exec(db, sql.c_str(), 0, 0, 0) != SQLITE_OK) {
        *why = sqlite3_errmsg(db);
        return false;
    }
    return true;
}
