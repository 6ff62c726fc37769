// The 44 header texts as they stand on disk, written through
// ascii_serverAppendExportInit, held against the layout rule of the catalogue.
#include "ascii_server.h"
#include "tests/runner/case_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// Has the library write each header to a temporary file and reads the bytes back. headerOnDisk
// makes the file, splitCrLfLines cuts it into lines, and checkColumnLine judges one column line at
// a time, with fieldWidth giving the place where the type must start. The first test applies this
// to all 44 indexes; the second holds a few lines and sizes against fixed values, independently of
// the rule code.
struct Entry {
    const char *table;
    int columns;
};

// Each catalogue index's table and its number of columns.
const Entry entries[44] = {
    {"ENTITY_INDEX", 9}, {"ENT_PHYSICAL_PV", 8}, {"TOVAN_ATTRIBUTE", 15}, {"TOVAN_ENTITY", 9},
    {"DIAGRAM_OPTION", 5}, {"TOVAN_RELATIONSHIP", 23}, {"TOVAN_SUBTYPE_REL", 4}, {"TOVAN_DIAG_VIEW_OBJ", 34},
    {"IDX_MBR_PHYS_PV", 10}, {"INDEX_MEMBER", 8}, {"TEXT_BLOCK", 4}, {"PHYSICAL_OBJECT", 5},
    {"PHYS_OBJ_PROP_VALUE", 7}, {"TVN_TEXT", 3}, {"INDEX_PHYSICAL_PV", 9}, {"ENTITY_TRIGGER", 12},
    {"ENTITY_TRIGGER_UPD", 8}, {"VALIDATION_RULE", 12}, {"VALID_VALUES", 7}, {"TABLE_CONSTRAINT", 7},
    {"TOVAN_DOMAIN", 5}, {"DOMAIN_PROP_VALUE", 11}, {"TOVAN_DEFAULT", 7}, {"REL_PHYS_PROP", 6},
    {"REL_TEMPLATE", 7}, {"TEMPLATE", 6}, {"GLOBAL_TEMPLATE", 5}, {"ENTITY_SP_TEMPLATE", 6},
    {"FONT", 18}, {"COLOR", 4}, {"SUBJECT", 7}, {"DISPLAY", 19},
    {"TOVAN_REPORT", 5}, {"TOVAN_REPORT_OPTION", 8}, {"RIDD", 10}, {"ENTITY_SYNONYM", 4},
    {"SYNONYM_PHYSICAL_PV", 7}, {"TOVAN_DATA_RULE", 5}, {"TOVAN_BITMAP", 8}, {"TOVAN_DWXSRC", 10},
    {"TOVAN_DWXSRC_TABLE", 7}, {"TOVAN_DWXSRC_COLUMN", 9}, {"TOVAN_UDP", 11}, {"TOVAN_UDPU", 7},
};

// The on-disk bytes of one header, written by a full-mode database.
std::string headerOnDisk(int32_t index)
{
    // mkstemp creates the file as well as choosing its name, so it is removed again before the
    // table is created.
    char name[] = "/tmp/ascii-header-XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    unlink(name); // no overwrite prompt
    DatabaseHandle db = ascii_serverOpenDatabase(0, 0, 0, 0);
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a function
    // that returns a string.
    EXPECT_NE(db, 0u);
    EXPECT_EQ(ascii_serverCreateTable(db, name, 0, 0), SERVER_OK);
    EXPECT_EQ(ascii_serverAppendExportInit(db, index), SERVER_OK);
    EXPECT_EQ(ascii_serverCloseTable(db), SERVER_OK);
    EXPECT_EQ(ascii_serverCloseDatabase(db), SERVER_OK);
    std::string bytes;
    EXPECT_TRUE(readWholeFile(name, &bytes));
    unlink(name);
    return bytes;
}

// The lines of a text whose every line ends with CR LF; false if one does not.
bool splitCrLfLines(const std::string &bytes, std::vector<std::string> *lines)
{
    size_t start = 0;
    while (start < bytes.size()) {
        // A lone CR or LF does not end a line but stays inside it; a last piece without CR LF
        // makes the whole text fail, and an empty text gives no lines and true.
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos)
            return false;
        lines->push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return true;
}

// The field width of a column line, by the rule and its two exceptions.
size_t fieldWidth(int index, const std::string &column)
{
    // The width runs from the start of the name to the start of the type, spaces included: DIAG_ID
    // has 7 characters, so 17 spaces follow it in index 5 and 18 in index 4.
    if (index >= 38)
        return 22;
    if (index == 5 && column == "DIAG_ID")
        return 24;
    return 25;
}

const std::set<std::string> allowedTypes = {
    "INTEGER",      "BYTE",        "CHAR(1)",      "CHAR(6)",      "CHAR(128)",    "CHAR(254)", "CHAR(256)",
    "VARCHAR(8)",   "VARCHAR(10)", "VARCHAR(128)", "VARCHAR(221)", "VARCHAR(254)", "VARCHAR(255)",
};

// Problems of one column line; empty when it keeps the rule.
std::string checkColumnLine(int index, const std::string &line, bool first, bool last)
{
    // Both prefixes are seven characters long, so the names start in the same place on the first
    // column line and on the others.
    std::string prefix = first ? "      (" : "       ";
    if (line.compare(0, prefix.size(), prefix) != 0)
        return "does not begin with " + std::string(first ? "six spaces and (" : "seven spaces");
    std::string rest = line.substr(prefix.size());
    size_t nameEnd = rest.find(' ');
    if (nameEnd == std::string::npos)
        return "has no type";
    std::string name = rest.substr(0, nameEnd);
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return "has a column name that is not upper case, digits and _";
    size_t width = fieldWidth(index, name);
    if (name.size() + 2 > width)
        return "has a name that leaves fewer than two spaces";
    // The length check makes sure that something is left after the padding for the type taken
    // below.
    if (rest.size() <= width || rest.find_first_not_of(' ', nameEnd) != width)
        return "does not start its type at field width " + std::to_string(width);
    std::string type = rest.substr(width);
    // A comma after the last column is not taken off: it stays in the type, which the list of
    // allowed types then refuses.
    if (!last) {
        if (type.empty() || type.back() != ',')
            return "lacks the comma";
        type.pop_back();
    }
    const std::string notNull = " NOT NULL";
    // "INTEGER NOT NULL" becomes "INTEGER" here. The size test comes first because for a short
    // type such as BYTE the subtraction would wrap around.
    if (type.size() > notNull.size() && type.compare(type.size() - notNull.size(), notNull.size(), notNull) == 0)
        type.resize(type.size() - notNull.size());
    if (!allowedTypes.count(type))
        return "has the type '" + type + "'";
    return "";
}

TEST(CatalogueTexts, EveryTextKeepsTheLayoutRuleOnDisk)
{
    for (int index = 0; index < 44; index++) {
        SCOPED_TRACE("catalogue index " + std::to_string(index));
        std::string bytes = headerOnDisk(index);
        // Keeps the subtraction below from wrapping, and the opening and closing marks from
        // sharing bytes.
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(bytes.substr(0, 4), "/*\r\n");
        EXPECT_EQ(bytes.substr(bytes.size() - 4), "*/\r\n");
        // Unsigned, because where plain char is signed a byte such as 0x83 would be negative and
        // pass as below 0x80.
        for (unsigned char c : bytes) {
            EXPECT_LT(c, 0x80) << "7-bit ASCII only";
            EXPECT_NE(c, '\t');
        }
        std::vector<std::string> lines;
        ASSERT_TRUE(splitCrLfLines(bytes, &lines)) << "a line that does not end with CR LF";
        // Four lines surround the columns: the opening mark, CREATE TABLE, the closing bracket and
        // the closing mark. ENTITY_INDEX with its 9 columns has 13.
        ASSERT_EQ((int)lines.size(), entries[index].columns + 4);
        EXPECT_EQ(lines[0], "/*");
        EXPECT_EQ(lines[1], std::string("CREATE TABLE ") + entries[index].table);
        for (int column = 0; column < entries[index].columns; column++) {
            const std::string &line = lines[2 + column];
            EXPECT_EQ(line.find('\r'), std::string::npos);
            EXPECT_NE(line.back(), ' ') << "no space at the end of a line";
            EXPECT_EQ(line.find(" ,"), std::string::npos);
            EXPECT_EQ(line.find("  NOT NULL"), std::string::npos) << "one space before NOT NULL";
            EXPECT_EQ(checkColumnLine(index, line, column == 0, column == entries[index].columns - 1), "")
                << "column line " << column << ": " << line;
        }
        EXPECT_EQ(lines[lines.size() - 2], ");");
        EXPECT_EQ(lines.back(), "*/");
    }
}

TEST(CatalogueTexts, TheNamedLinesAndSizes)
{
    // Sizes as stored, LF line ends: one CR per line on disk.
    struct {
        int index;
        // 0 means that the size is not checked for this row.
        size_t storedBytes;
        // Counted from 0, so 2 is the first column line.
        int lineNumber;
        const char *line;
    } cases[] = {
        {4, 264, 3, "       DIAG_ID                  INTEGER NOT NULL,"},
        {13, 176, 2, "      (TOVAN_TEXT_ID            INTEGER NOT NULL,"},
        {5, 0, 4, "       DIAG_ID                 INTEGER NOT NULL,"},
        {38, 0, 2, "      (BITMAP_ID             INTEGER NOT NULL,"},
        {43, 0, 1, "CREATE TABLE TOVAN_UDPU"},
    };
    for (const auto &c : cases) {
        std::string bytes = headerOnDisk(c.index);
        std::vector<std::string> lines;
        ASSERT_TRUE(splitCrLfLines(bytes, &lines));
        if (c.storedBytes) {
            // Index 4 has 5 columns and so 9 lines: 273 bytes on disk less 9 CRs give 264.
            EXPECT_EQ(bytes.size() - lines.size(), c.storedBytes) << "index " << c.index;
        }
        ASSERT_GT(lines.size(), (size_t)c.lineNumber);
        EXPECT_EQ(lines[c.lineNumber], c.line) << "index " << c.index;
    }
}

} // namespace
