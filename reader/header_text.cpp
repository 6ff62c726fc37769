// The header: a leading comment that holds the CREATE TABLE text of the
// catalogue, parsed into the table name and its columns.
#include "reader/input_window.h"

#include <stdlib.h>
#include <string.h>

static int isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

static int isMark(unsigned char c)
{
    return c == '(' || c == ')' || c == ',' || c == ';';
}

// One token of the statement: a mark, a word, or a quoted name.
struct Token {
    size_t start, end; // in the buffer; end == start: no token left
    unsigned char mark; // '(' ')' ',' ';' or 0 for a word
};

struct HeaderParse {
    const unsigned char *b;
    size_t at, end; // the statement's bytes
    char *text;     // where the next name or type goes
    size_t failAt;  // where the text stops making sense
    int failCode;   // ASCII_READER_ERR_HEADER, or TOO_MANY_FIELDS for one column past the field limit
};

static Token nextToken(HeaderParse *p)
{
    while (p->at < p->end && isSpace(p->b[p->at]))
        p->at++;
    Token t = {p->at, p->at, 0};
    if (p->at == p->end)
        return t;
    unsigned char c = p->b[p->at];
    if (isMark(c)) {
        t.mark = c;
        t.end = ++p->at;
    } else if (c == '"') {
        // A quoted name, a quote inside it doubled.
        size_t i = p->at + 1;
        while (i < p->end && !(p->b[i] == '"' && (i + 1 == p->end || p->b[i + 1] != '"')))
            i += p->b[i] == '"' ? 2 : 1;
        t.end = p->at = i < p->end ? i + 1 : p->end;
    } else {
        while (p->at < p->end && !isSpace(p->b[p->at]) && !isMark(p->b[p->at]))
            p->at++;
        t.end = p->at;
    }
    return t;
}

static int isWord(const HeaderParse *p, Token t, const char *word)
{
    size_t length = strlen(word);
    if (t.mark || t.end - t.start != length)
        return 0;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = p->b[t.start + i];
        if (c >= 'a' && c <= 'z')
            c = (unsigned char)(c - 'a' + 'A');
        if (c != (unsigned char)word[i])
            return 0;
    }
    return 1;
}

// Copies a name into the text, without the quotes of a quoted one.
static const char *keepName(HeaderParse *p, Token t)
{
    char *name = p->text;
    if (p->b[t.start] == '"' && t.end - t.start >= 2 && p->b[t.end - 1] == '"') {
        for (size_t i = t.start + 1; i < t.end - 1; i++) {
            *p->text++ = (char)p->b[i];
            if (p->b[i] == '"')
                i++; // the doubled quote stands once
        }
    } else {
        memcpy(p->text, p->b + t.start, t.end - t.start);
        p->text += t.end - t.start;
    }
    *p->text++ = '\0';
    return name;
}

// Copies a type's bytes with each run of white space as one space.
static const char *keepType(HeaderParse *p, size_t start, size_t end)
{
    char *type = p->text;
    int space = 0;
    for (size_t i = start; i < end; i++) {
        if (isSpace(p->b[i])) {
            space = 1;
            continue;
        }
        if (space && p->text != type)
            *p->text++ = ' ';
        space = 0;
        *p->text++ = (char)p->b[i];
    }
    *p->text++ = '\0';
    return type;
}

static int isName(Token t)
{
    return !t.mark && t.end > t.start;
}

// Parses CREATE TABLE name (column type [NOT NULL], ...) [;] into the
// reader's header. Returns 1, or 0 with p->failAt set.
static int parseStatement(ascii_reader *r, HeaderParse *p)
{
    Token t = nextToken(p);
    if (!isWord(p, t, "CREATE") || !isWord(p, nextToken(p), "TABLE")) {
        p->failAt = t.start;
        return 0;
    }
    t = nextToken(p);
    if (!isName(t)) {
        p->failAt = t.start;
        return 0;
    }
    r->header.tableName = keepName(p, t);
    t = nextToken(p);
    if (t.mark != '(') {
        p->failAt = t.start;
        return 0;
    }
    size_t room = 0;
    for (;;) {
        Token name = nextToken(p);
        if (!isName(name)) {
            p->failAt = name.start;
            return 0;
        }
        if (r->header.columnCount == r->fieldLimit) {
            p->failAt = name.start;
            p->failCode = ASCII_READER_ERR_TOO_MANY_FIELDS;
            return 0;
        }
        // The type runs to the comma or closing parenthesis outside any
        // parentheses of its own; NOT NULL as its last two words.
        size_t typeStart = p->at, typeEnd = p->at, notNullAt = 0;
        int depth = 0, notNull = 0;
        Token last = {0, 0, 0}, before = {0, 0, 0};
        for (;;) {
            t = nextToken(p);
            if (t.end == t.start) {
                p->failAt = t.start;
                return 0;
            }
            if (depth == 0 && (t.mark == ',' || t.mark == ')'))
                break;
            if (t.mark == '(')
                depth++;
            if (t.mark == ')')
                depth--;
            before = last;
            last = t;
            typeEnd = t.end;
        }
        if (depth == 0 && isWord(p, before, "NOT") && isWord(p, last, "NULL")) {
            notNull = 1;
            notNullAt = before.start;
        }
        if (r->header.columnCount == room) {
            room = room ? room * 2 : 16;
            ascii_column *columns = (ascii_column *)realloc(r->headerColumns, room * sizeof *columns);
            if (!columns) {
                p->failAt = (size_t)-1;
                return 0;
            }
            r->headerColumns = columns;
        }
        ascii_column *column = &r->headerColumns[r->header.columnCount++];
        column->name = keepName(p, name);
        column->type = keepType(p, typeStart, notNull ? notNullAt : typeEnd);
        column->notNull = notNull;
        if (t.mark == ')')
            break;
    }
    t = nextToken(p);
    if (t.mark == ';')
        t = nextToken(p);
    if (t.end != t.start) {
        p->failAt = t.start;
        return 0;
    }
    r->header.columns = r->headerColumns;
    return 1;
}

static uint64_t lineOf(const unsigned char *b, size_t at)
{
    uint64_t line = 1;
    for (size_t i = 0; i < at; i++)
        line += b[i] == '\n';
    return line;
}

int readHeader(ascii_reader *r)
{
    while (r->end < 2 && !r->inputEnded) {
        int got = fillWindow(r, 0);
        if (got < 0)
            return got;
    }
    const unsigned char *b = r->buffer;
    if (r->end < 2 || b[0] != '/' || b[1] != '*')
        return ASCII_READER_OK;
    // The whole comment and the line end after it come into the window.
    size_t searched = 2;
    for (;;) {
        while (searched + 1 < r->end && !(r->buffer[searched] == '*' && r->buffer[searched + 1] == '/'))
            searched++;
        if (searched + 1 < r->end && r->end - searched >= 4)
            break;
        if (r->inputEnded) {
            if (searched + 1 < r->end)
                break;
            return failAt(r, ASCII_READER_ERR_HEADER, 0, 1, 0);
        }
        int got = fillWindow(r, 0);
        if (got < 0)
            return got;
    }
    b = r->buffer;
    size_t close = searched;
    const void *nul = memchr(b, 0, close);
    if (nul) {
        size_t at = (size_t)((const unsigned char *)nul - b);
        return failAt(r, ASCII_READER_ERR_NUL, at, lineOf(b, at), 0);
    }
    size_t after = close + 2;
    if (after < r->end) {
        if (b[after] == '\n')
            after += 1;
        else if (b[after] == '\r' && after + 1 < r->end && b[after + 1] == '\n')
            after += 2;
        else
            return failAt(r, ASCII_READER_ERR_HEADER, after, lineOf(b, after), 0);
    }
    if (r->rowLimit && after > r->rowLimit)
        return failAt(r, ASCII_READER_ERR_ROW_TOO_LONG, 0, 1, 0);

    r->headerText = (char *)malloc(2 * close + 2);
    if (!r->headerText)
        return failAt(r, ASCII_READER_ERR_MEMORY, 0, 1, 0);
    HeaderParse p = {b, 2, close, r->headerText, 0, ASCII_READER_ERR_HEADER};
    if (!parseStatement(r, &p)) {
        if (p.failAt == (size_t)-1)
            return failAt(r, ASCII_READER_ERR_MEMORY, 0, 1, 0);
        if (p.failCode == ASCII_READER_ERR_TOO_MANY_FIELDS) {
            failAt(r, p.failCode, p.failAt, lineOf(b, p.failAt), (uint32_t)r->header.columnCount + 1);
            r->header.columnCount = 0;
            r->error.message = "the header names more columns than the limit";
            return p.failCode;
        }
        r->header.columnCount = 0;
        return failAt(r, ASCII_READER_ERR_HEADER, p.failAt, lineOf(b, p.failAt), 0);
    }
    r->hasHeader = 1;
    r->expectedFields = (r->flags & ASCII_READER_ANY_FIELD_COUNT) ? 0 : r->header.columnCount;
    r->line = lineOf(b, after);
    r->scan.cursor = after;
    return ASCII_READER_OK;
}
