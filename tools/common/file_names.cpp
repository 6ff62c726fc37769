#include "tools/common/file_names.h"

#include <algorithm>
#include <utility>

// Room for the suffix within the 255 bytes a file name may have.
static const size_t longestTableName = 250;

bool tableFileName(const std::string &table, std::string *fileName, std::string *why)
{
    if (table.empty()) {
        *why = "the table name is empty";
        return false;
    }
    if (table.size() > longestTableName) {
        *why = "the table name is longer than " + std::to_string(longestTableName) + " bytes";
        return false;
    }
    for (unsigned char c : table) {
        if (c == '/' || c == '\\') {
            *why = "the table name holds a path separator";
            return false;
        }
        if (c < 0x20 || c == 0x7F) {
            *why = "the table name holds a control byte";
            return false;
        }
    }
    if (table.find("..") != std::string::npos) {
        *why = "the table name holds \"..\"";
        return false;
    }
    *fileName = table + TABLE_FILE_SUFFIX;
    return true;
}

std::string foldedName(const std::string &name)
{
    std::string lower = name;
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return lower;
}

std::vector<int> caseClashes(const std::vector<std::string> &names)
{
    // Sorted by the name in lower case, then by place: each run of one name
    // is its clashing names in order. A folder or a model may hold many
    // thousand tables, so no name is held against every other.
    std::vector<std::pair<std::string, int>> keys;
    keys.reserve(names.size());
    for (size_t i = 0; i < names.size(); i++)
        keys.emplace_back(foldedName(names[i]), (int)i);
    std::sort(keys.begin(), keys.end());
    std::vector<int> clashes(names.size(), -1);
    for (size_t start = 0, end; start < keys.size(); start = end) {
        for (end = start + 1; end < keys.size() && keys[end].first == keys[start].first; end++) {
        }
        if (end - start < 2)
            continue;
        // The first other name in place order, as each would be told.
        clashes[keys[start].second] = keys[start + 1].second;
        for (size_t k = start + 1; k < end; k++)
            clashes[keys[k].second] = keys[start].second;
    }
    return clashes;
}
