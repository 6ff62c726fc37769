#include "tools/common/file_names.h"

#include "tools/common/content_hash.h"

#include <stdio.h>

#include <algorithm>
#include <utility>

// Room for the suffix within the 255 bytes a file name may have; the
// temporary is made under the same name in the run's private folder.
static const size_t longestTableName = 250;
// "~" and the hash's 16 hex digits end a name that had to be cut.
static const size_t hashMarkLength = 17;

static bool unsafeByte(unsigned char c)
{
    return c == '/' || c == '\\' || c < 0x20 || c == 0x7F;
}

static bool keepsItsName(const std::string &table)
{
    if (table.size() > longestTableName || table.find("..") != std::string::npos)
        return false;
    for (unsigned char c : table)
        if (unsafeByte(c))
            return false;
    return true;
}

static bool escapedByte(const std::string &table, size_t i)
{
    unsigned char c = table[i];
    if (c == '.')
        return (i > 0 && table[i - 1] == '.') || (i + 1 < table.size() && table[i + 1] == '.');
    return c == '%' || unsafeByte(c);
}

// Where to cut the escaped name at most limit bytes in: before an escape
// or a UTF-8 lead byte, never inside either.
static size_t cutPlace(const std::string &escaped, size_t limit)
{
    size_t cut = limit;
    while (cut > 0 && ((escaped[cut] & 0xC0) == 0x80 || (cut >= 1 && escaped[cut - 1] == '%') ||
                       (cut >= 2 && escaped[cut - 2] == '%')))
        cut--;
    return cut;
}

bool tableFileName(const std::string &table, std::string *fileName, std::string *why)
{
    if (table.empty()) {
        *why = "the table name is empty";
        return false;
    }
    if (keepsItsName(table)) {
        *fileName = table + TABLE_FILE_SUFFIX;
        return true;
    }
    static const char digits[] = "0123456789ABCDEF";
    std::string escaped;
    for (size_t i = 0; i < table.size(); i++) {
        unsigned char c = table[i];
        if (escapedByte(table, i)) {
            escaped += '%';
            escaped += digits[c >> 4];
            escaped += digits[c & 15];
        } else {
            escaped += (char)c;
        }
    }
    if (escaped.size() > longestTableName) {
        std::string folded = foldedName(table);
        char hash[hashMarkLength + 1];
        snprintf(hash, sizeof hash, "~%016llx", (unsigned long long)contentHashOf(folded.data(), folded.size()));
        escaped = escaped.substr(0, cutPlace(escaped, longestTableName - hashMarkLength)) + hash;
    }
    *fileName = escaped + TABLE_FILE_SUFFIX;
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
