#include "tools/common/file_names.h"

#include <strings.h>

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

std::vector<int> caseClashes(const std::vector<std::string> &names)
{
    std::vector<int> clashes(names.size(), -1);
    for (size_t i = 0; i < names.size(); i++)
        for (size_t j = 0; j < names.size(); j++)
            if (i != j && strcasecmp(names[i].c_str(), names[j].c_str()) == 0) {
                clashes[i] = (int)j;
                break;
            }
    return clashes;
}
