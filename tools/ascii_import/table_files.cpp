/*
 * Picks the table files of a folder and settles which of them a run may load. chosenTableFiles
 * lists the folder through listTableFiles, then narrows the list through chooseTables when names
 * were asked for. setAsideRefused puts each name to refusedTableName and splits the list in two.
 * Tables are passed along as file names without their suffix, in one vector that each step changes
 * in place.
 */
#include "tools/ascii_import/table_files.h"

#include "tools/common/file_names.h"

#include <sqlite3.h>

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>

bool listTableFiles(const std::string &outDir, std::vector<std::string> *tables, std::string *why)
{
    DIR *folder = opendir(outDir.c_str());
    if (!folder) {
        *why = "cannot read the folder " + outDir + ": " + strerror(errno);
        return false;
    }
    const size_t suffix = strlen(TABLE_FILE_SUFFIX);
    // Kept apart from errno, which closedir may change before the message is made.
    int readError = 0;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno, cleared before each
        // call, tells them apart.
        errno = 0;
        struct dirent *entry = readdir(folder);
        if (!entry) {
            readError = errno;
            break;
        }
        std::string name = entry->d_name;
        // A file named by the suffix alone would give an empty table name, so the name must be
        // longer than the suffix.
        if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, TABLE_FILE_SUFFIX) != 0)
            continue;
        struct stat info;
        // stat follows links, so a link to a regular file counts; an entry that cannot be looked
        // at is passed over, not reported.
        if (stat((outDir + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        tables->push_back(name.substr(0, name.size() - suffix));
    }
    closedir(folder);
    if (readError) {
        *why = "cannot read the folder " + outDir + ": " + strerror(readError);
        return false;
    }
    std::sort(tables->begin(), tables->end());
    return true;
}

bool chooseTables(const std::vector<std::string> &wanted, std::vector<std::string> *tables, std::string *why)
{
    // A name is looked for by its table's file name (an escaped name's
    // file holds it only in its block).
    std::vector<std::string> files;
    for (const std::string &name : wanted) {
        std::string fileName, reason;
        // A name that can have no file is kept as an empty string, so that files stays in step
        // with wanted; it equals no table's file name, and the check below reports it.
        files.push_back(tableFileName(name, &fileName, &reason) ? fileName : std::string());
    }
    std::vector<std::string> chosen;
    for (const std::string &table : *tables)
        for (const std::string &file : files)
            if (sqlite3_stricmp((table + TABLE_FILE_SUFFIX).c_str(), file.c_str()) == 0) {
                chosen.push_back(table);
                // One match is enough: a name given twice in wanted must not load its table twice.
                break;
            }
    // Each wanted name must have found a file; on failure *tables is left as it was.
    for (size_t i = 0; i < wanted.size(); i++) {
        bool found = false;
        for (const std::string &table : chosen)
            found = found || sqlite3_stricmp((table + TABLE_FILE_SUFFIX).c_str(), files[i].c_str()) == 0;
        if (!found) {
            *why = "--table=" + wanted[i] + ": there is no file " +
                   (files[i].empty() ? wanted[i] + TABLE_FILE_SUFFIX : files[i]) + " in the folder";
            return false;
        }
    }
    *tables = chosen;
    return true;
}

bool chosenTableFiles(const std::string &outDir, const std::vector<std::string> &wanted,
                      std::vector<std::string> *tables, std::string *why)
{
    if (!listTableFiles(outDir, tables, why) || (!wanted.empty() && !chooseTables(wanted, tables, why)))
        return false;
    if (tables->empty()) {
        *why = "the folder " + outDir + " holds no table files (NAME" TABLE_FILE_SUFFIX ")";
        return false;
    }
    return true;
}

std::string refusedTableName(const std::string &table)
{
    std::string fileName, why;
    if (!tableFileName(table, &fileName, &why))
        return why;
    // An escaped name's file is named by the rule and keeps its name; a
    // name the rule escapes was never written so (a name beginning with
    // sqlite_ keeps that beginning when escaped).
    if (fileName != table + TABLE_FILE_SUFFIX)
        return "no table's file is named so (a table of this name is exported as " + fileName + ")";
    if (sqlite3_strnicmp(table.c_str(), "sqlite_", 7) == 0)
        return "SQLite keeps the names that begin with sqlite_ for its own tables";
    return std::string();
}

void setAsideRefused(std::vector<std::string> *tables, std::vector<RefusedFile> *refused)
{
    std::vector<std::string> taken;
    for (const std::string &table : *tables) {
        RefusedFile file;
        file.why = refusedTableName(table);
        if (file.why.empty()) {
            taken.push_back(table);
        } else {
            file.table = table;
            refused->push_back(file);
        }
    }
    // Both lists keep the order the tables came in.
    tables->swap(taken);
}
