#include "tools/ascii_import/schema_script.h"

#include "tools/common/input_file.h"

#include <sqlite3.h>

#include <stdlib.h>
#include <string.h>

// ascii-export's name for the file (tools/common/block_file.h).
#define SCHEMA_FILE "schema.sql"

static const char *const blockStarts[] = {"-- table ", "-- view "};

static int linesIn(const std::string &text, size_t from, size_t to)
{
    int lines = 0;
    for (size_t i = from; i < to; i++)
        lines += text[i] == '\n';
    return lines;
}

// The end of the statement starting at start: the position after the ";"
// that completes it, or npos. Quotes and comments are stepped over so that
// a ";" inside them ends nothing; SQLite's own test says whether the
// statement is whole (a trigger's body holds ";" of its own).
static size_t statementEnd(const std::string &text, size_t start)
{
    size_t n = text.size();
    for (size_t at = start; at < n;) {
        char c = text[at];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            char close = c == '[' ? ']' : c;
            size_t end = text.find(close, at + 1);
            if (end == std::string::npos)
                return std::string::npos;
            at = end + 1; // a doubled quote is two quoted runs side by side
        } else if (c == '-' && at + 1 < n && text[at + 1] == '-') {
            size_t end = text.find('\n', at);
            at = end == std::string::npos ? n : end + 1;
        } else if (c == '/' && at + 1 < n && text[at + 1] == '*') {
            size_t end = text.find("*/", at + 2);
            at = end == std::string::npos ? n : end + 2;
        } else if (c == ';') {
            at++;
            if (sqlite3_complete(text.substr(start, at - start).c_str()))
                return at;
        } else {
            at++;
        }
    }
    return std::string::npos;
}

// A table's AUTOINCREMENT counter, on a line of its own after the block's
// first line and its record: "-- sequence N", N decimal digits. False when
// the line is none; a line that starts so but holds no such number marks
// the block.
static bool takeSequenceLine(const std::string &line, ScriptBlock *block)
{
    static const char start[] = "-- sequence ";
    size_t length = sizeof start - 1;
    if (line.compare(0, length, start) != 0)
        return false;
    std::string digits = line.substr(length);
    bool good = !digits.empty() && digits.size() <= 18 && digits.find_first_not_of("0123456789") == std::string::npos;
    block->badSequence = !good;
    block->sequence = good ? std::stoll(digits) : -1;
    return true;
}

// One value of a setting line at *at: digits (with a sign), 'text' (quotes
// doubled) or X'hex' (a text's bytes). False when there is none.
static bool settingValue(const std::string &line, size_t *at, FullTextSetting *setting, bool key)
{
    size_t p = *at;
    while (p < line.size() && line[p] == ' ')
        p++;
    std::string text;
    if (p < line.size() && line[p] == '\'') {
        for (p++; p < line.size(); p++) {
            if (line[p] != '\'')
                text += line[p];
            else if (p + 1 < line.size() && line[p + 1] == '\'')
                text += line[p++];
            else
                break;
        }
        if (p >= line.size())
            return false;
        p++;
    } else if (p + 1 < line.size() && (line[p] == 'X' || line[p] == 'x') && line[p + 1] == '\'') {
        size_t end = line.find('\'', p + 2);
        if (end == std::string::npos || (end - p - 2) % 2 != 0)
            return false;
        for (size_t h = p + 2; h < end; h += 2) {
            int value = 0;
            for (size_t d = h; d < h + 2; d++) {
                char c = line[d];
                int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                           : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
                if (digit < 0)
                    return false;
                value = value * 16 + digit;
            }
            text += (char)value;
        }
        p = end + 1;
    } else if (!key) {
        size_t start = p;
        if (p < line.size() && line[p] == '-')
            p++;
        while (p < line.size() && line[p] >= '0' && line[p] <= '9')
            p++;
        if (p == start || (p == start + 1 && line[start] == '-') || p - start > 19)
            return false;
        setting->integer = true;
        setting->number = strtoll(line.c_str() + start, 0, 10);
        *at = p;
        return true;
    } else {
        return false;
    }
    (key ? setting->key : setting->text) = text;
    *at = p;
    return true;
}

// Reads a line that follows a block's first line and its record and says
// what else its file holds; a comment line of another kind is passed over.
static void readBlockLine(const std::string &line, ScriptBlock *block)
{
    static const char setting[] = "-- setting ";
    if (takeSequenceLine(line, block)) {
        return;
    } else if (line == "-- rowid column") {
        block->rowidColumn = true;
    } else if (line == "-- rebuild") {
        block->rebuild = true;
    } else if (line.compare(0, strlen(setting), setting) == 0) {
        FullTextSetting value;
        size_t at = strlen(setting);
        if (settingValue(line, &at, &value, true) && settingValue(line, &at, &value, false) &&
            line.find_first_not_of(' ', at) == std::string::npos)
            block->settings.push_back(value);
        else if (block->badLine.empty())
            block->badLine = line;
    }
}

bool splitSchemaText(const std::string &text, SchemaScript *script, std::string *why)
{
    size_t n = text.size(), at = 0;
    size_t recordAt = std::string::npos; // where a block's record line would start
    int line = 1, number = 0;
    while (at < n) {
        char c = text[at];
        if (c == '\n') {
            line++;
            at++;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            at++;
        } else if (c == '-' && at + 1 < n && text[at + 1] == '-') {
            size_t end = text.find('\n', at);
            end = end == std::string::npos ? n : end;
            if (at == recordAt) {
                std::string recordLine = text.substr(at, end - at);
                while (!recordLine.empty() && recordLine.back() == '\r')
                    recordLine.pop_back();
                ScriptBlock &block = script->blocks.back();
                if (isFileRecordLine(recordLine) && !block.record.known && !block.badRecord) {
                    block.badRecord = !readFileRecordLine(recordLine, &block.record);
                } else {
                    readBlockLine(recordLine, &block);
                }
                recordAt = end + 1; // the lines that say more of the file follow it
            }
            // A block's first line starts a line, between statements.
            for (int kind = 0; kind < 2 && (at == 0 || text[at - 1] == '\n'); kind++) {
                size_t length = strlen(blockStarts[kind]);
                if (text.compare(at, length, blockStarts[kind]) != 0)
                    continue;
                ScriptBlock block;
                block.view = kind == 1;
                block.line = line;
                recordAt = end + 1;
                block.shownName = text.substr(at + length, end - at - length);
                while (!block.shownName.empty() && block.shownName.back() == '\r')
                    block.shownName.pop_back();
                script->blocks.push_back(block);
            }
            at = end;
        } else if (c == '/' && at + 1 < n && text[at + 1] == '*') {
            size_t end = text.find("*/", at + 2);
            end = end == std::string::npos ? n : end + 2;
            line += linesIn(text, at, end);
            at = end;
        } else {
            ScriptStatement statement;
            statement.number = ++number;
            statement.line = line;
            size_t end = statementEnd(text, at);
            if (end == std::string::npos) {
                *why = "statement " + std::to_string(number) + " (line " + std::to_string(line) + ") has no end";
                return false;
            }
            if (script->blocks.empty()) {
                *why = "statement " + std::to_string(number) + " (line " + std::to_string(line) +
                       ") stands before the first \"-- table NAME\" line";
                return false;
            }
            statement.sql = text.substr(at, end - at);
            line += linesIn(text, at, end);
            script->blocks.back().statements.push_back(statement);
            at = end;
        }
    }
    return true;
}

bool readSchemaScript(const std::string &outDir, SchemaScript *script, std::string *why)
{
    script->path = outDir + "/" SCHEMA_FILE;
    std::string text;
    bool found;
    if (!readInputFile(script->path, SCHEMA_FILE_CAP, &text, &found, why))
        return false;
    if (!found)
        return true;
    script->found = true;
    if (text.find('\0') != std::string::npos) {
        *why = script->path + " holds a NUL byte; it is no SQL text";
        return false;
    }
    std::string reason;
    if (!splitSchemaText(text, script, &reason)) {
        *why = script->path + ": " + reason;
        return false;
    }
    return true;
}

bool fileMatchesBlock(const SchemaScript &script, size_t block, int fd, const std::string &path, std::string *why)
{
    const ScriptBlock &which = script.blocks[block];
    std::string place = script.path + " (line " + std::to_string(which.line) + ")";
    if (which.badRecord) {
        *why = "the record of its file in its block in " + place + " is not of the form \"-- file: N bytes, hash " +
               "16 hex digits\"";
        return false;
    }
    if (!which.record.known)
        return true;
    std::string reason;
    if (fileMatchesRecord(fd, which.record, &reason))
        return true;
    *why = "is not the file its block in " + place + " was written for: " + path + " " + reason +
           " (one was changed or replaced without the other)";
    return false;
}

std::string statementPlace(const SchemaScript &script, const ScriptStatement &statement)
{
    return script.path + ", statement " + std::to_string(statement.number) + " (line " +
           std::to_string(statement.line) + ")";
}
