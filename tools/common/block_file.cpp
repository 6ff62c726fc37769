/*
 * Builds the text of files made of a comment preamble and named blocks, and merges new blocks into
 * an earlier file. A block starts in schemaBlock, and addFileRecord and addBlockLine slip lines in
 * below its first line. checkBlockFile runs the merge with no new blocks, only to learn whether
 * the file can be parsed, and writes nothing. saveBlockFile keeps nothing from that check: it
 * reads and parses the file again, then hands the whole new text to writeFileReplacing.
 */
#include "tools/common/block_file.h"

#include "tools/common/input_file.h"
#include "tools/common/shown.h"

#include <sqlite3.h>

#include <string.h>

const BlockFileKind sqliteSchemaFile = {
    SCHEMA_FILE_NAME,
    "-- The schema of the tables ascii-export wrote into this folder, in the order\n"
    "-- the model made them. Load it into a new database with:\n"
    "--     sqlite3 new.db < " SCHEMA_FILE_NAME "\n"
    "-- A table's triggers follow its indexes.\n",
    false,
};

static const char *const blockStarts[] = {"-- table ", "-- view "};

SchemaBlock schemaBlock(bool view, const std::string &name, const std::vector<std::string> &statements)
{
    SchemaBlock block;
    block.name = name;
    block.text = std::string(blockStarts[view ? 1 : 0]) + shown(name) + "\n";
    for (const std::string &sql : statements) {
        // SQLite keeps a statement without its ";"; should it end in a
        // comment, the ";" goes on a line of its own.
        bool ends = sqlite3_complete((sql + ";").c_str()) != 0;
        // With "CREATE TABLE t(a) -- x" the added ";" would fall inside the comment, so the test
        // fails and the ";" goes on the next line.
        block.text += sql + (ends ? ";\n" : "\n;\n");
    }
    return block;
}

void addFileRecord(SchemaBlock *block, const FileRecord &record)
{
    // Relies on the "\n" schemaBlock puts after the first line. The record lands directly below
    // that line even when addBlockLine ran earlier, so the two may be called in either order.
    size_t firstLineEnd = block->text.find('\n') + 1;
    block->text.insert(firstLineEnd, fileRecordLine(record));
}

void addBlockLine(SchemaBlock *block, const std::string &line)
{
    size_t at = block->text.find('\n') + 1;
    // Passes over the record and earlier added lines, and stops at the first statement or at the
    // end of the text. An added line must itself start with "-- ", or the next one would go in
    // before it.
    while (block->text.compare(at, 3, "-- ") == 0) // statements start with a keyword, never so
        at = block->text.find('\n', at) + 1;
    block->text.insert(at, line);
}

std::string blockFileText(const BlockFileKind &kind, const std::vector<SchemaBlock> &blocks)
{
    std::string text = kind.preamble;
    for (const SchemaBlock &block : blocks)
        text += block.text;
    return text;
}

// ---- merging into an earlier file

// The shown name of the block a line starts; false when it starts none.
static bool blockStart(const std::string &line, std::string *name)
{
    for (const char *start : blockStarts) {
        size_t length = strlen(start);
        if (line.compare(0, length, start) == 0) {
            *name = line.substr(length);
            // Takes off "\r" too, so a file with CRLF line ends gives the same names.
            while (!name->empty() && (name->back() == '\n' || name->back() == '\r'))
                name->pop_back();
            return true;
        }
    }
    return false;
}

static bool blankOrComment(const std::string &line)
{
    size_t first = line.find_first_not_of(" \t\r\n");
    return first == std::string::npos || line.compare(first, 2, "--") == 0;
}

static void endLine(std::string *text)
{
    // An earlier file may lack its last "\n"; a block added straight after it would have its first
    // line glued to a statement and not be found by the next merge.
    if (!text->empty() && text->back() != '\n')
        *text += '\n';
}

// A byte range of the earlier text, end not included. The end is the text's size until the next
// block is found: blocks starting at 100 and 250 become 100 to 250 and 250 to the end, with no
// byte lost between them.
struct EarlierBlock {
    size_t start, end;
    std::string shownName; // as its first line shows it
};

bool mergeBlockText(const BlockFileKind &kind, const std::string &earlier, const std::vector<SchemaBlock> &blocks,
                    std::string *merged, std::string *why)
{
    // Block lines count only between statements: a statement's text (a
    // quoted name, a default value) may hold a line that looks like one.
    std::vector<EarlierBlock> found;
    // Holds when no block is found, so a file of comments alone is kept whole as the preamble.
    size_t preambleEnd = earlier.size();
    std::string statement;
    bool inStatement = false;
    int lineNumber = 0, statementLine = 0;
    for (size_t at = 0; at < earlier.size();) {
        size_t end = earlier.find('\n', at);
        end = end == std::string::npos ? earlier.size() : end + 1;
        std::string line = earlier.substr(at, end - at);
        lineNumber++;
        std::string name;
        if (!inStatement && blockStart(line, &name)) {
            if (found.empty())
                preambleEnd = at;
            else
                found.back().end = at;
            found.push_back({at, earlier.size(), name});
        } else if (!inStatement && !blankOrComment(line)) {
            // Such a statement belongs to no block, so no later run could replace it by name.
            if (found.empty()) {
                *why = "line " + std::to_string(lineNumber) + " holds a statement before the first \"-- table\" line";
                return false;
            }
            inStatement = true;
            statement.clear();
            statementLine = lineNumber;
        }
        if (inStatement) {
            statement += line;
            // The test needs the statement from its first line on, as sqlite3_complete remembers
            // nothing between calls. It also knows that a ";" inside a trigger's body does not end
            // the trigger.
            inStatement = !kind.lineStatements && sqlite3_complete(statement.c_str()) == 0;
        }
        at = end;
    }
    // New blocks appended here would become part of the open statement.
    if (inStatement) {
        *why = "the statement on line " + std::to_string(statementLine) + " has no end";
        return false;
    }

    // An empty file, or one that opens with a block, gets the kind's own preamble; otherwise the
    // earlier one stays, even if its words differ.
    std::string text = preambleEnd == 0 ? std::string(kind.preamble) : earlier.substr(0, preambleEnd);
    std::vector<bool> placed(blocks.size(), false);
    for (const EarlierBlock &old : found) {
        size_t which = 0;
        // The file holds only shown names, so the new names are compared in that form. "Orders"
        // replaces an earlier "orders", and a view replaces a table of its name, because
        // blockStart does not report which of the two it saw.
        while (which < blocks.size() && sqlite3_stricmp(shown(blocks[which].name).c_str(), old.shownName.c_str()) != 0)
            which++;
        if (which == blocks.size()) {
            text.append(earlier, old.start, old.end - old.start);
        } else if (!placed[which]) {
            endLine(&text);
            text += blocks[which].text;
            placed[which] = true;
        }
        // A second earlier block of that name is dropped: the new one stands
        // for both, and the file would not load with two.
    }
    for (size_t i = 0; i < blocks.size(); i++)
        if (!placed[i]) {
            endLine(&text);
            text += blocks[i].text;
        }
    *merged = text;
    return true;
}

// ---- the file

bool checkBlockFile(const std::string &folder, const BlockFileKind &kind, const FileIdentity &model, std::string *why)
{
    std::string path = folder + "/" + kind.fileName, earlier, merged, reason;
    bool found;
    Target target;
    if (!readInputFile(path, SCHEMA_FILE_CAP, &earlier, &found, why))
        return false;
    // With no new blocks the merge can fail only on the earlier text's form; its result is thrown
    // away.
    if (found && !mergeBlockText(kind, earlier, std::vector<SchemaBlock>(), &merged, &reason)) {
        *why = path + " cannot take the new tables' statements: " + reason + "; nothing was written";
        return false;
    }
    if (!checkTarget(path, model, &target, &reason)) {
        *why = path + " " + reason;
        return false;
    }
    return true;
}

bool saveBlockFile(const std::string &folder, const BlockFileKind &kind, const std::vector<SchemaBlock> &blocks,
                   bool merge, const FileIdentity &model, std::string *why)
{
    std::string path = folder + "/" + kind.fileName;
    // Stays the text to write unless an earlier file is found and merged, so a merging run into a
    // folder without the file writes the preamble and its blocks.
    std::string text = blockFileText(kind, blocks);
    if (merge) {
        std::string earlier, reason;
        bool found;
        if (!readInputFile(path, SCHEMA_FILE_CAP, &earlier, &found, why))
            return false;
        if (found && !mergeBlockText(kind, earlier, blocks, &text, &reason)) {
            *why = path + " cannot take the new tables' statements: " + reason + "; it is left as it was";
            return false;
        }
    }
    std::string reason;
    if (!writeFileReplacing(folder, kind.fileName, text, model, &reason)) {
        *why = path + " " + reason;
        return false;
    }
    return true;
}
