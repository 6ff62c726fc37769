// Every header of the catalogue, written by the export library with a row
// after it, read back by the reader: the table's name, each column's name,
// type and NOT NULL as catalogue/entries.txt has them, and the row on the
// line after the header with the header's field count.
#include "ascii_reader.h"
#include "ascii_server.h"
#include "tests/runner/case_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct EntryColumn {
    std::string name, type;
    bool notNull = false;
};

struct Entry {
    std::string table;
    std::vector<EntryColumn> columns;
};

// The entries in catalogue order: a "table" line starts one, each indented
// line under it is a column (NAME TYPE [NOT NULL] [field N]).
std::vector<Entry> readEntries()
{
    std::string text;
    EXPECT_TRUE(readWholeFile(ENTRIES_FILE, &text));
    std::vector<Entry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty() || w[0] == "block")
            continue;
        if (w[0] == "table") {
            entries.push_back(Entry());
            entries.back().table = w.at(1);
            continue;
        }
        EntryColumn column;
        column.name = w.at(0);
        column.type = w.at(1);
        column.notNull = w.size() >= 4 && w[2] == "NOT" && w[3] == "NULL";
        entries.back().columns.push_back(column);
    }
    return entries;
}

// A table file holding header index and one row of as many numbers as
// the entry has columns.
std::string writeHeaderAndRow(int32_t index, size_t columns)
{
    char name[] = "/tmp/ascii-reader-header-XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    unlink(name); // no overwrite prompt
    DatabaseHandle db = ascii_serverOpenDatabase(0, 0, 0, 0);
    EXPECT_NE(db, 0u);
    EXPECT_EQ(ascii_serverCreateTable(db, name, 0, (int32_t)columns), SERVER_OK);
    EXPECT_EQ(ascii_serverAppendExportInit(db, index), SERVER_OK);
    for (size_t i = 0; i < columns; i++)
        ascii_serverSetNumColumn(db, (int32_t)i + 1);
    EXPECT_EQ(ascii_serverSendRow(db), SERVER_OK);
    EXPECT_EQ(ascii_serverCloseTable(db), SERVER_OK);
    EXPECT_EQ(ascii_serverCloseDatabase(db), SERVER_OK);
    return name;
}

TEST(CatalogueHeaders, EveryHeaderReadsBackAsTheCatalogueHasIt)
{
    std::vector<Entry> entries = readEntries();
    ASSERT_EQ(entries.size(), 44u);
    for (size_t index = 0; index < entries.size(); index++) {
        const Entry &entry = entries[index];
        SCOPED_TRACE("catalogue entry " + std::to_string(index) + ", " + entry.table);
        std::string path = writeHeaderAndRow((int32_t)index, entry.columns.size());
        std::string bytes;
        ASSERT_TRUE(readWholeFile(path, &bytes));

        ascii_reader *reader = 0;
        ASSERT_EQ(ascii_readerOpenFile(path.c_str(), &reader), ASCII_READER_OK);
        const ascii_header *header = ascii_readerHeader(reader);
        ASSERT_NE(header, nullptr) << ascii_readerError(reader)->message;
        EXPECT_EQ(header->tableName, entry.table);
        ASSERT_EQ(header->columnCount, entry.columns.size());
        for (size_t i = 0; i < entry.columns.size(); i++) {
            EXPECT_EQ(header->columns[i].name, entry.columns[i].name);
            EXPECT_EQ(header->columns[i].type, entry.columns[i].type) << entry.columns[i].name;
            EXPECT_EQ(header->columns[i].notNull, entry.columns[i].notNull ? 1 : 0) << entry.columns[i].name;
        }

        // The row: right after the header's bytes, on the line after its last.
        const ascii_field *fields = 0;
        size_t count = 0;
        ASSERT_EQ(ascii_readerNextRow(reader, &fields, &count), ASCII_READER_ROW)
            << ascii_readerError(reader)->message;
        ASSERT_EQ(count, entry.columns.size());
        for (size_t i = 0; i < count; i++)
            EXPECT_EQ(std::string(fields[i].bytes, fields[i].length), std::to_string(i + 1));
        std::string row;
        for (size_t i = 0; i < count; i++)
            row += (i ? "," : "") + std::to_string(i + 1);
        row += "\r\n";
        ASSERT_GT(bytes.size(), row.size());
        size_t headerBytes = bytes.size() - row.size();
        ascii_reader_position at;
        ascii_readerRowPosition(reader, &at);
        EXPECT_EQ(at.offset, headerBytes);
        EXPECT_EQ(at.line, 1 + (uint64_t)std::count(bytes.begin(), bytes.begin() + headerBytes, '\n'));
        EXPECT_EQ(at.row, 1u);
        EXPECT_EQ(ascii_readerNextRow(reader, &fields, &count), ASCII_READER_END);
        ascii_readerClose(reader);
        unlink(path.c_str());
    }
}

} // namespace
