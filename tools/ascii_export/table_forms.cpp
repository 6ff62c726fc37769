#include "tools/ascii_export/table_forms.h"

#include "tools/ascii_export/model.h"
#include "tools/common/rowid_name.h"

#include <string.h>

// ---- the module and its content option, from the CREATE VIRTUAL TABLE

struct Token {
    std::string text; // unquoted
    bool quoted = false;
};

// The statement's tokens: words, quoted names and strings (their quotes
// taken off), and each other character alone; comments are passed over.
static std::vector<Token> tokens(const std::string &sql)
{
    std::vector<Token> list;
    size_t n = sql.size();
    for (size_t at = 0; at < n;) {
        char c = sql[at];
        Token token;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            at++;
            continue;
        }
        if (c == '-' && at + 1 < n && sql[at + 1] == '-') {
            size_t end = sql.find('\n', at);
            at = end == std::string::npos ? n : end + 1;
            continue;
        }
        if (c == '/' && at + 1 < n && sql[at + 1] == '*') {
            size_t end = sql.find("*/", at + 2);
            at = end == std::string::npos ? n : end + 2;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            char close = c == '[' ? ']' : c;
            token.quoted = true;
            for (at++; at < n; at++) {
                if (sql[at] != close) {
                    token.text += sql[at];
                } else if (close != ']' && at + 1 < n && sql[at + 1] == close) {
                    token.text += close; // a doubled quote
                    at++;
                } else {
                    break;
                }
            }
            at++;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                   (unsigned char)c >= 0x80) {
            while (at < n && ((sql[at] >= 'A' && sql[at] <= 'Z') || (sql[at] >= 'a' && sql[at] <= 'z') ||
                              (sql[at] >= '0' && sql[at] <= '9') || sql[at] == '_' || (unsigned char)sql[at] >= 0x80))
                token.text += sql[at++];
        } else {
            token.text = c;
            at++;
        }
        list.push_back(token);
    }
    return list;
}

static bool isWord(const Token &token, const char *word)
{
    return !token.quoted && sqlite3_stricmp(token.text.c_str(), word) == 0;
}

enum Content { CONTENT_OWN, CONTENT_EXTERNAL, CONTENT_NONE };

// The full-text module a virtual table's statement names ("" for another
// module), and where its rows' text lives by its content option.
static std::string fullTextModule(const std::string &sql, Content *content)
{
    std::vector<Token> list = tokens(sql);
    size_t at = 0;
    while (at < list.size() && !isWord(list[at], "USING"))
        at++;
    if (at + 1 >= list.size())
        return "";
    std::string module = list[at + 1].text;
    if (!isWord(list[at + 1], "fts3") && !isWord(list[at + 1], "fts4") && !isWord(list[at + 1], "fts5"))
        return "";
    *content = CONTENT_OWN;
    // Arguments between the top-level commas: "content = VALUE".
    int depth = 0;
    bool argumentStart = true;
    for (at += 2; at < list.size(); at++) {
        const Token &token = list[at];
        if (!token.quoted && token.text == "(") {
            depth++;
            argumentStart = depth == 1;
            continue;
        }
        if (!token.quoted && token.text == ")")
            depth--;
        else if (!token.quoted && token.text == "," && depth == 1)
            argumentStart = true;
        else if (argumentStart && depth == 1 && isWord(token, "content") && at + 2 < list.size() &&
                 !list[at + 1].quoted && list[at + 1].text == "=") {
            const Token &value = list[at + 2];
            *content = value.text.empty() ? CONTENT_NONE : CONTENT_EXTERNAL;
            argumentStart = false;
        } else {
            argumentStart = false;
        }
    }
    return module;
}

// ---- what the model says of the table

// A text as an SQL string: in single quotes, quotes doubled; a text with
// a line end or another control byte as X'hex', so that the line stays one.
static std::string settingValue(sqlite3_stmt *row, int column)
{
    if (sqlite3_column_type(row, column) == SQLITE_INTEGER)
        return std::to_string(sqlite3_column_int64(row, column));
    const char *text = (const char *)sqlite3_column_text(row, column);
    std::string value(text ? text : "", text ? sqlite3_column_bytes(row, column) : 0);
    bool plain = true;
    for (char c : value)
        plain = plain && (unsigned char)c >= 0x20 && c != 0x7f;
    std::string written;
    if (plain) {
        written = "'";
        for (char c : value)
            written += c == '\'' ? "''" : std::string(1, c);
        return written + "'";
    }
    static const char digits[] = "0123456789abcdef";
    written = "X'";
    for (char c : value) {
        written += digits[(unsigned char)c >> 4];
        written += digits[(unsigned char)c & 15];
    }
    return written + "'";
}

// An FTS5 table's settings (its rank function, page size, merge rules): the
// rows of its _config table but the version, which the module writes itself.
static bool readSettings(sqlite3 *model, const std::string &name, std::vector<std::string> *lines,
                         std::string *error)
{
    sqlite3_stmt *row = 0;
    std::string sql = "SELECT k, v FROM main." + quotedName(name + "_config") + " WHERE k <> 'version' ORDER BY k";
    int rc = sqlite3_prepare_v2(model, sql.c_str(), -1, &row, 0);
    while (rc == SQLITE_OK && (rc = sqlite3_step(row)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        lines->push_back(SETTING_LINE_START + settingValue(row, 0) + " " + settingValue(row, 1) + "\n");
    }
    sqlite3_finalize(row);
    if (rc != SQLITE_DONE) {
        *error = "cannot read the settings of the full-text table " + name + ": " + sqlite3_errmsg(model);
        return false;
    }
    return true;
}

// Whether the table is a rowid table whose rowid no column stands for: a
// table (not a virtual one) with rowids and no INTEGER PRIMARY KEY.
static bool hiddenRowid(sqlite3 *model, const std::string &name, bool *hidden, std::string *error)
{
    sqlite3_stmt *row = 0;
    *hidden = false;
    int rc = sqlite3_prepare_v2(model, ("PRAGMA main.table_list(" + quotedName(name) + ")").c_str(), -1, &row, 0);
    bool rowidTable = false;
    while (rc == SQLITE_OK && (rc = sqlite3_step(row)) == SQLITE_ROW) { // schema, name, type, ncol, wr, strict
        rc = SQLITE_OK;
        const char *type = (const char *)sqlite3_column_text(row, 2);
        rowidTable = type && strcmp(type, "table") == 0 && sqlite3_column_int(row, 4) == 0;
    }
    sqlite3_finalize(row);
    if (rc == SQLITE_DONE && rowidTable) {
        int keys = 0;
        bool integerKey = false;
        rc = sqlite3_prepare_v2(model, ("PRAGMA main.table_info(" + quotedName(name) + ")").c_str(), -1, &row, 0);
        while (rc == SQLITE_OK && (rc = sqlite3_step(row)) == SQLITE_ROW) { // cid, name, type, notnull, dflt, pk
            rc = SQLITE_OK;
            if (sqlite3_column_int(row, 5) > 0) {
                keys++;
                const char *type = (const char *)sqlite3_column_text(row, 2);
                integerKey = type && sqlite3_stricmp(type, "INTEGER") == 0;
            }
        }
        sqlite3_finalize(row);
        *hidden = !(keys == 1 && integerKey);
    }
    if (rc != SQLITE_DONE) {
        *error = "cannot read the columns of " + name + ": " + sqlite3_errmsg(model);
        return false;
    }
    return true;
}

// The first of SQLite's names for the rowid that no column of the table
// takes; "" when every one is a column's (or the columns cannot be read).
static std::string rowidName(sqlite3 *model, const std::string &name)
{
    std::vector<std::string> columns;
    sqlite3_stmt *row = 0;
    int rc = sqlite3_prepare_v2(model, ("PRAGMA main.table_xinfo(" + quotedName(name) + ")").c_str(), -1, &row, 0);
    while (rc == SQLITE_OK && (rc = sqlite3_step(row)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        const char *column = (const char *)sqlite3_column_text(row, 1);
        columns.push_back(column ? column : "");
    }
    sqlite3_finalize(row);
    if (rc != SQLITE_DONE)
        return "";
    const char *rowid = rowidName(columns);
    return rowid ? rowid : "";
}

bool readTableForm(sqlite3 *model, const std::string &name, const std::string &createSql, bool preserveRowids,
                   TableForm *form, std::string *error)
{
    *form = TableForm();
    Content content = CONTENT_OWN;
    std::string module = fullTextModule(createSql, &content);
    if (!module.empty()) {
        if (content == CONTENT_NONE) {
            form->refusal = "it is a contentless full-text table (content=''): its only data is its index, which "
                            "cannot be carried as rows; it is not exported";
            return true;
        }
        if (content == CONTENT_EXTERNAL) {
            form->noRows = true; // its rows are its content table's
            form->lines.push_back(REBUILD_LINE "\n");
        } else {
            form->rowidName = rowidName(model, name);
        }
        if (!form->rowidName.empty())
            form->lines.insert(form->lines.begin(), ROWID_LINE "\n");
        return sqlite3_stricmp(module.c_str(), "fts5") != 0 || readSettings(model, name, &form->lines, error);
    }
    bool hidden = false;
    if (!preserveRowids)
        return true;
    if (!hiddenRowid(model, name, &hidden, error))
        return false;
    if (hidden)
        form->rowidName = rowidName(model, name);
    if (!form->rowidName.empty())
        form->lines.push_back(ROWID_LINE "\n");
    return true;
}
