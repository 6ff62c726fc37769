// The oracle: the library's behaviour written out again as plainly as
// possible. Each table file is a string; an open table file holds the bytes
// written to it until they go out (at its close, or when a bare-mode
// closetable writes them out), and then they land at the place in the file
// where that stream stands, as a real stream's bytes would.
#include "tests/oracle/format_oracle.h"
#include "tests/runner/whole_file.h"

#include "ascii_server.h"

#include <stdio.h>
#include <stdlib.h>

#include <set>
#include <sstream>

#ifndef ORACLE_ENTRIES_FILE
#error "ORACLE_ENTRIES_FILE must name catalogue/entries.txt"
#endif

namespace {

const int32_t RESULT_OK = 0;
const int32_t RESULT_FAILED = 2;


const int HEADER_COUNT = 44;

[[noreturn]] void giveUp(const std::string &why)
{
    fprintf(stderr, "format_oracle: %s\n", why.c_str());
    abort();
}

// ---- The header texts, rendered from the catalogue's entries ----

struct Column {
    std::string name, type;
    bool notNull = false;
};

struct Entry {
    std::string table;
    std::vector<Column> columns;
};

// Reads the entries; "field N" markers are not read: the widths come from
// the layout rule alone, so a wrong marker shows up as a difference.
std::vector<Entry> readEntries()
{
    std::string text;
    if (!readWholeFile(ORACLE_ENTRIES_FILE, &text))
        giveUp(std::string("cannot read ") + ORACLE_ENTRIES_FILE);

    std::vector<Entry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::vector<std::string> w;
        std::string word;
        while (words >> word)
            w.push_back(word);
        if (w.empty() || w[0] == "block")
            continue;
        if (w[0] == "table") {
            if (w.size() < 2)
                giveUp("a table line without a name: " + line);
            entries.push_back(Entry());
            entries.back().table = w[1];
            continue;
        }
        if (entries.empty() || w.size() < 2)
            giveUp("a column line outside a table: " + line);
        Column c;
        c.name = w[0];
        c.type = w[1];
        c.notNull = w.size() >= 4 && w[2] == "NOT" && w[3] == "NULL";
        entries.back().columns.push_back(c);
    }
    if ((int)entries.size() != HEADER_COUNT)
        giveUp("the catalogue does not hold 44 entries");
    return entries;
}

int nameFieldWidth(int index, const std::string &column)
{
    if (index >= 38)
        return 22;
    if (index == 5 && column == "DIAG_ID")
        return 24;
    return 25;
}

std::string renderHeader(int index, const Entry &e)
{
    std::string t = "/*\nCREATE TABLE " + e.table + "\n";
    for (size_t i = 0; i < e.columns.size(); i++) {
        const Column &c = e.columns[i];
        std::string name = c.name;
        name.resize(nameFieldWidth(index, c.name), ' ');
        t += i == 0 ? "      (" : "       ";
        t += name + c.type;
        if (c.notNull)
            t += " NOT NULL";
        if (i + 1 < e.columns.size())
            t += ",";
        t += "\n";
    }
    t += ");\n*/\n";
    return t;
}

const std::vector<std::string> &headerTexts()
{
    static std::vector<std::string> texts;
    if (texts.empty()) {
        std::vector<Entry> entries = readEntries();
        for (int i = 0; i < HEADER_COUNT; i++)
            texts.push_back(renderHeader(i, entries[i]));
    }
    return texts;
}

// ---- The folder ----

struct Stream {
    std::string key;    // the file's name in the folder
    size_t at = 0;      // where the held bytes go in the file
    std::string held;   // written, not yet out
};

struct Database {
    bool open = true;
    bool full = true;
    bool hasStream = false;
    Stream stream;
    int32_t count = 0;
    int32_t expected = 0;
};

struct World {
    std::string message; // string 2999 as loaded: at most 255 bytes
    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    std::vector<Database> databases;
    std::vector<OracleBox> *boxes;
};

enum NameKind {
    NAME_FILE,        // a regular file, there or not yet
    NAME_FOLDER,      // exists, cannot be opened for writing
    NAME_UNREACHABLE, // does not exist and cannot be made
};

std::string joined(const std::vector<std::string> &parts, size_t count)
{
    std::string s;
    for (size_t i = 0; i < count; i++)
        s += (i ? "/" : "") + parts[i];
    return s;
}

// What a relative name refers to, and the file's key when it is one.
NameKind classify(const World &w, const std::string &name, std::string *key)
{
    // Linux takes names shorter than 4,096 bytes, each part at most 255.
    if (name.empty() || name.size() >= 4096)
        return NAME_UNREACHABLE;
    if (name[0] == '/')
        giveUp("the name '" + name + "' is outside the folder");
    std::vector<std::string> parts;
    std::string part;
    bool namesFolder = false; // a trailing / or . names a folder
    for (size_t i = 0; i <= name.size(); i++) {
        if (i < name.size() && name[i] != '/') {
            part += name[i];
            continue;
        }
        namesFolder = part.empty() || part == ".";
        if (part == "..")
            giveUp("the name '" + name + "' may reach outside the folder");
        if (part.size() > 255)
            return NAME_UNREACHABLE;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
    }
    if (parts.empty())
        return NAME_FOLDER; // the folder itself
    std::string parent = joined(parts, parts.size() - 1);
    if (!parent.empty() && !w.folders.count(parent))
        return NAME_UNREACHABLE;
    *key = joined(parts, parts.size());
    if (w.folders.count(*key))
        return NAME_FOLDER;
    if (namesFolder)
        return NAME_UNREACHABLE;
    return NAME_FILE;
}

// ---- Writing ----

// Every LF the library writes stands on disk as CR LF.
void emit(Stream &s, const std::string &bytes)
{
    for (char c : bytes) {
        if (c == '\n')
            s.held += '\r';
        s.held += c;
    }
}

void writeOut(World &w, Stream &s)
{
    std::string &file = w.files[s.key];
    if (file.size() < s.at)
        file.resize(s.at, '\0'); // the file was cut short under this stream
    file.replace(s.at, s.held.size(), s.held);
    s.at += s.held.size();
    s.held.clear();
}

void closeStream(World &w, Database &d)
{
    if (!d.hasStream)
        return;
    writeOut(w, d.stream);
    d.hasStream = false;
    d.stream = Stream();
}

void separator(Database &d)
{
    if (d.count != 0)
        emit(d.stream, ",");
}

void countValue(Database &d)
{
    d.count = (int32_t)((uint32_t)d.count + 1u); // wraps like a 32-bit register
}

std::string withoutCr(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

bool quoted(int32_t word)
{
    return (word & 0xFFFF) != 0;
}

bool inRange(unsigned b, unsigned low, unsigned high)
{
    return b >= low && b <= high;
}

bool doubleBytePair(unsigned b0, unsigned b1)
{
    bool shiftJis = (inRange(b0, 0x81, 0x9F) || inRange(b0, 0xE0, 0xFC)) &&
                    (inRange(b1, 0x40, 0x7E) || inRange(b1, 0x80, 0xFC));
    bool euc = inRange(b0, 0xA1, 0xFE) && inRange(b1, 0xA1, 0xFE);
    bool third = inRange(b0, 0x81, 0xFD) && (inRange(b1, 0x30, 0x39) || inRange(b1, 0x41, 0x5A) ||
                                             inRange(b1, 0x61, 0x7A) || inRange(b1, 0x80, 0xFD));
    return shiftJis || euc || third;
}

std::string escaped(const std::string &text, const std::string &from, const std::string &to)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned b0 = (unsigned char)text[i];
        unsigned b1 = i + 1 < text.size() ? (unsigned char)text[i + 1] : 0;
        if (doubleBytePair(b0, b1)) {
            out += text.substr(i, 2);
            i += 2;
            continue;
        }
        char c = text[i];
        size_t at = from.find(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (at != std::string::npos && at < to.size()) {
            if (to[at] != '\x01') {
                out += '\\';
                out += to[at];
            }
        } else {
            out += c;
        }
        i++;
    }
    return out;
}

// A C string ends at its NUL; a null one is empty here.
std::string bytesOf(const OracleText &t)
{
    return t.null ? std::string() : std::string(t.bytes.c_str());
}

// ---- Boxes ----

// %s is the name, %% a percent sign, any other % stands.
std::string formatted(const std::string &message, const std::string &name)
{
    std::string out;
    for (size_t i = 0; i < message.size(); i++) {
        if (message[i] == '%' && i + 1 < message.size() && message[i + 1] == 's') {
            out += name;
            i++;
        } else if (message[i] == '%' && i + 1 < message.size() && message[i + 1] == '%') {
            out += '%';
            i++;
        } else {
            out += message[i];
        }
    }
    return out;
}

void showBox(World &w, const std::string &text, const char *caption, uint32_t style)
{
    OracleBox b;
    b.text = text;
    b.captionNull = caption == nullptr;
    b.caption = caption ? caption : "";
    b.style = style;
    w.boxes->push_back(b);
}

// ---- The calls ----

Database *databaseOf(World &w, int index)
{
    if (index < 0 || index >= (int)w.databases.size() || !w.databases[index].open)
        return nullptr; // zero, never issued, or closed
    return &w.databases[index];
}

int32_t createTable(World &w, Database &d, const OracleCall &c)
{
    closeStream(w, d); // a file left open reaches the disk before the name is tested
    d.expected = c.number;
    d.count = 0;
    std::string name = c.file.c_str();
    std::string key;
    NameKind kind = classify(w, name, &key);
    bool exists = kind == NAME_FOLDER || (kind == NAME_FILE && w.files.count(key));
    if (exists) {
        showBox(w, formatted(w.message, name), "Tovan", ASCII_BOX_OVERWRITE);
        if (c.answer == ASCII_ANSWER_CANCEL || c.answer == ASCII_ANSWER_UNSHOWN)
            return RESULT_FAILED;
        if (c.answer != ASCII_ANSWER_YES)
            return RESULT_OK; // No: the file is kept, the table's values are dropped
    }
    if (kind != NAME_FILE) {
        showBox(w, formatted(w.message, name), "Tovan", ASCII_BOX_OPEN_FAILURE);
        return RESULT_FAILED;
    }
    w.files[key].clear(); // created, or cut to length 0
    d.hasStream = true;
    d.stream = Stream();
    d.stream.key = key;
    return RESULT_OK;
}

int32_t sendRow(World &w, Database &d)
{
    int32_t result = RESULT_OK;
    if (d.hasStream) {
        if (d.expected != 0 && d.count != d.expected) {
            showBox(w, w.message, nullptr, ASCII_BOX_ROW_LENGTH);
            result = RESULT_FAILED;
        } else {
            emit(d.stream, "\n");
        }
    }
    d.count = 0;
    return result;
}

int64_t runCall(World &w, const OracleCall &c)
{
    if (c.kind == ORACLE_OPEN) {
        Database d;
        d.full = (c.number & 0xFFFF) == 0;
        w.databases.push_back(d);
        return 1;
    }
    Database *d = databaseOf(w, c.database);
    if (!d)
        return RESULT_FAILED;
    switch (c.kind) {
    case ORACLE_OPEN: break;
    case ORACLE_CLOSE_DATABASE:
        closeStream(w, *d); // in either mode: the record that owns the stream goes
        d->open = false;
        return RESULT_OK;
    case ORACLE_CREATE_TABLE: return createTable(w, *d, c);
    case ORACLE_CLOSE_TABLE:
        if (d->full)
            closeStream(w, *d);
        else if (d->hasStream)
            writeOut(w, d->stream); // bare mode keeps the file open but writes out what it holds
        return RESULT_OK;
    case ORACLE_NUM_COLUMN:
        if (d->hasStream) {
            separator(*d);
            emit(d->stream, std::to_string(c.number));
        }
        countValue(*d);
        return RESULT_OK;
    case ORACLE_STR_COLUMN:
    case ORACLE_LONG_COLUMN:
        if (d->hasStream) {
            bool q = c.kind == ORACLE_STR_COLUMN && quoted(c.number);
            separator(*d);
            emit(d->stream, (q ? "\"" : "") + withoutCr(bytesOf(c.text)) + (q ? "\"" : ""));
        }
        countValue(*d);
        return RESULT_OK;
    case ORACLE_REPLACE_COLUMN:
        if (d->hasStream) {
            bool q = quoted(c.number);
            separator(*d);
            emit(d->stream, (q ? "\"" : "") + escaped(bytesOf(c.text), bytesOf(c.from), bytesOf(c.to)) +
                                (q ? "\"" : ""));
        }
        countValue(*d);
        return RESULT_OK;
    case ORACLE_SEND_ROW: return sendRow(w, *d);
    case ORACLE_HEADER:
        if (!d->hasStream)
            return RESULT_OK; // no file: any index will do
        if (c.number < 0 || c.number >= HEADER_COUNT)
            return RESULT_FAILED;
        emit(d->stream, headerTexts()[c.number]);
        return RESULT_OK;
    case ORACLE_SET_COUNT:
        d->count = c.number;
        return RESULT_OK;
    }
    giveUp("a call of unknown kind");
}

} // namespace

OracleOutcome runOracle(const OracleSetup &setup, const std::vector<OracleCall> &calls)
{
    OracleOutcome outcome;
    World w;
    w.message = setup.message.substr(0, 255); // the host's string is loaded into 256 bytes
    w.files = setup.files;
    w.folders.insert(setup.folders.begin(), setup.folders.end());
    w.boxes = &outcome.boxes;
    for (const OracleCall &c : calls)
        outcome.results.push_back(runCall(w, c));
    for (Database &d : w.databases) {
        if (d.open) {
            closeStream(w, d);
            d.open = false;
        }
    }
    outcome.files = w.files;
    return outcome;
}
