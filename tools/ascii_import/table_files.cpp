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
    int readError = 0;
    for (;;) {
        errno = 0;
        struct dirent *entry = readdir(folder);
        if (!entry) {
            readError = errno;
            break;
        }
        std::string name = entry->d_name;
        if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, TABLE_FILE_SUFFIX) != 0)
            continue;
        struct stat info;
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
    std::vector<std::string> chosen;
    for (const std::string &table : *tables)
        for (const std::string &name : wanted)
            if (sqlite3_stricmp(table.c_str(), name.c_str()) == 0) {
                chosen.push_back(table);
                break;
            }
    for (const std::string &name : wanted) {
        bool found = false;
        for (const std::string &table : chosen)
            found = found || sqlite3_stricmp(table.c_str(), name.c_str()) == 0;
        if (!found) {
            *why = "--table=" + name + ": there is no file " + name + TABLE_FILE_SUFFIX + " in the folder";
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
    tables->swap(taken);
}
