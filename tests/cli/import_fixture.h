// What the tests of ascii-import add to those of ascii-export: the importer
// run as a user runs it, and a database read back exactly, every value by
// its storage class and its bytes, so that two databases can be compared.
#ifndef TESTS_CLI_IMPORT_FIXTURE_H
#define TESTS_CLI_IMPORT_FIXTURE_H

#include "tests/cli/cli_fixture.h"

#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>

class AsciiImport : public AsciiExport {
protected:
    Outcome import(std::vector<std::string> args) { return runProgram(ASCII_IMPORT, args); }

    static bool startsWith(const std::string &text, const std::string &start)
    {
        return text.compare(0, start.size(), start) == 0;
    }

    // One value as its storage class and exact bytes: "i:-5", "r:" and the
    // double's bits (so -0.0 is not 0.0), "t:" or "b:" and hex, "null".
    static std::string valueText(sqlite3_stmt *row, int column)
    {
        switch (sqlite3_column_type(row, column)) {
        case SQLITE_INTEGER:
            return "i:" + std::to_string(sqlite3_column_int64(row, column));
        case SQLITE_FLOAT: {
            double value = sqlite3_column_double(row, column);
            uint64_t bits;
            memcpy(&bits, &value, sizeof bits);
            char text[24];
            snprintf(text, sizeof text, "r:%016llx", (unsigned long long)bits);
            return text;
        }
        case SQLITE_TEXT: {
            const char *bytes = (const char *)sqlite3_column_text(row, column);
            return "t:" + hex(std::string(bytes, sqlite3_column_bytes(row, column)));
        }
        case SQLITE_BLOB: {
            const char *bytes = (const char *)sqlite3_column_blob(row, column);
            int size = sqlite3_column_bytes(row, column);
            return "b:" + hex(size ? std::string(bytes, size) : std::string());
        }
        }
        return "null";
    }

    // Calls each with every row of an SQL query; false when it cannot run.
    bool eachRow(const std::string &db, const std::string &sql, const std::function<void(sqlite3_stmt *)> &each)
    {
        sqlite3 *handle = 0;
        sqlite3_stmt *row = 0;
        bool good = sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, 0) == SQLITE_OK &&
                    sqlite3_prepare_v2(handle, sql.c_str(), -1, &row, 0) == SQLITE_OK;
        int rc = SQLITE_DONE;
        while (good && (rc = sqlite3_step(row)) == SQLITE_ROW)
            each(row);
        sqlite3_finalize(row);
        sqlite3_close(handle);
        return good && rc == SQLITE_DONE;
    }

    // The rows of an SQL query, a line each, values separated by " | ".
    std::string query(const std::string &db, const std::string &sql)
    {
        std::string text;
        bool good = eachRow(db, sql, [&](sqlite3_stmt *row) {
            for (int c = 0; c < sqlite3_column_count(row); c++)
                text += (c ? " | " : "") + valueText(row, c);
            text += "\n";
        });
        return good ? text : "(cannot run " + sql + " on " + db + ")";
    }

    // The first column of the first row as text ("" for none).
    std::string scalar(const std::string &db, const std::string &sql)
    {
        std::string text;
        bool first = true;
        eachRow(db, sql, [&](sqlite3_stmt *row) {
            const char *value = (const char *)sqlite3_column_text(row, 0);
            if (first && value)
                text.assign(value, sqlite3_column_bytes(row, 0));
            first = false;
        });
        return text;
    }

    // The tables a database keeps its rows in (not SQLite's own, not the
    // tables behind a virtual table), by name.
    std::vector<std::string> dataTables(const std::string &db)
    {
        std::vector<std::string> tables;
        eachRow(db,
                "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type IN ('table', 'virtual') AND name "
                "NOT LIKE 'sqlite^_%' ESCAPE '^' ORDER BY name",
                [&](sqlite3_stmt *row) { tables.push_back((const char *)sqlite3_column_text(row, 0)); });
        return tables;
    }

    static std::string quotedName(const std::string &name)
    {
        std::string quoted = "\"";
        for (char c : name)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        return quoted + "\"";
    }

    // Every data table's rows in the order SELECT * gives them.
    std::string dump(const std::string &db)
    {
        std::string text;
        for (const std::string &table : dataTables(db))
            text += "table " + table + "\n" + query(db, "SELECT * FROM " + quotedName(table));
        return text;
    }

    // The statements of the schema (tables, indexes, views, triggers), by
    // type and name; automatic indexes have none.
    std::string schema(const std::string &db)
    {
        return query(db, "SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL AND name NOT IN (SELECT "
                         "name FROM pragma_table_list WHERE type = 'shadow') ORDER BY type, name");
    }

    // The names of the files in a folder of the test, in byte order.
    std::vector<std::string> filesIn(const std::string &folder)
    {
        std::vector<std::string> names;
        DIR *dir = opendir(path(folder).c_str());
        while (dir) {
            struct dirent *entry = readdir(dir);
            if (!entry)
                break;
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, ".."))
                names.push_back(entry->d_name);
        }
        if (dir)
            closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Every file of two folders the same, byte for byte.
    void expectSameFiles(const std::string &first, const std::string &second)
    {
        std::vector<std::string> names = filesIn(first);
        EXPECT_EQ(names, filesIn(second));
        for (const std::string &name : names) {
            SCOPED_TRACE(name);
            EXPECT_EQ(fileHex(first + "/" + name), fileHex(second + "/" + name));
        }
    }
};

#endif
