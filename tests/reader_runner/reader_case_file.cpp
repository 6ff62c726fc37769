// Reading the reader's .cases files.
#include "tests/reader_runner/reader_cases.h"
#include "tests/runner/case_file.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Turns the text of a .cases file into ReaderCase records. parseReaderCases has splitCaseLines cut
// the text into tokens, handles the "case" and "end" lines itself and passes the lines between
// them to parseCaseLine. That function stores settings in the open case and appends checks to it,
// with the small parse helpers reading counts, byte strings, fields and positions. Within a case
// the settings come before the first check, and the checks keep the order of the file. The first
// problem stops the parse with a message that names the file.
struct Named {
    const char *name;
    int value;
};

const Named flagNames[] = {
    {"UNQUOTED_LITERAL", ASCII_READER_UNQUOTED_LITERAL},
    {"NO_ESCAPES", ASCII_READER_NO_ESCAPES},
    {"NO_HEADER", ASCII_READER_NO_HEADER},
    {"ANY_FIELD_COUNT", ASCII_READER_ANY_FIELD_COUNT},
};

const Named codeNames[] = {
    {"ARGUMENT", ASCII_READER_ERR_ARGUMENT}, {"MEMORY", ASCII_READER_ERR_MEMORY},
    {"INPUT", ASCII_READER_ERR_INPUT},       {"QUOTE", ASCII_READER_ERR_QUOTE},
    {"BACKSLASH", ASCII_READER_ERR_BACKSLASH}, {"FIELD_COUNT", ASCII_READER_ERR_FIELD_COUNT},
    {"NUL", ASCII_READER_ERR_NUL},           {"ROW_TOO_LONG", ASCII_READER_ERR_ROW_TOO_LONG},
    {"HEADER", ASCII_READER_ERR_HEADER},     {"TOO_MANY_FIELDS", ASCII_READER_ERR_TOO_MANY_FIELDS},
};

const Named formNames[] = {
    {"NULL", ASCII_FORM_NULL}, {"INTEGER", ASCII_FORM_INTEGER}, {"REAL", ASCII_FORM_REAL},
    {"TEXT", ASCII_FORM_TEXT}, {"BLOB", ASCII_FORM_BLOB},
};

// Indexed by input kind, so the order here has to match the READ_ constants: the index found for a
// name is used directly as the index into the case's inputs.
const char *inputNames[READ_KINDS] = {"file", "buffer", "bytes", "chunks"};

// The array is taken by reference so that its length N is deduced and no table needs an end
// marker. On a miss *value is left alone, which parseFields relies on when a field has no form.
template <size_t N> bool lookUp(const Named (&table)[N], const std::string &name, int *value)
{
    for (const Named &n : table) {
        if (name == n.name) {
            *value = n.value;
            return true;
        }
    }
    return false;
}

// Base 0 lets strtoull accept prefixes: "0x10" gives 16 and "010" gives 8. *value is written only
// on success.
bool parseCount(const std::string &token, uint64_t *value)
{
    // strtoull accepts a minus sign and wraps the result, so "-1" would become the largest count.
    // An empty token would otherwise parse as 0.
    if (token.empty() || token[0] == '-')
        return false;
    char *end = 0;
    unsigned long long parsed = strtoull(token.c_str(), &end, 0);
    // Text left over after the digits, as in "12x", makes the token no number.
    if (*end != '\0')
        return false;
    *value = parsed;
    return true;
}

// Accepts any case text except a null one, since a field or name here needs actual bytes, even if
// there are none of them.
bool parseBytes(const std::string &token, std::string *bytes)
{
    CaseText text;
    if (!parseCaseText(token, &text) || text.isNull)
        return false;
    *bytes = text.bytes;
    return true;
}

// Fields from tokens[from] on: q|u BYTES [FORM], again and again.
bool parseFields(const std::vector<std::string> &t, size_t from, std::vector<ReaderCaseField> *fields)
{
    // With the tokens row, q, BYTES, TEXT, u, BYTES and from 1, the first field takes tokens 1 to
    // 3 and the second takes 4 and 5. No tokens at all from "from" on is a success with no fields,
    // so callers that need a field must check for that themselves.
    size_t i = from;
    while (i < t.size()) {
        ReaderCaseField field;
        if ((t[i] != "q" && t[i] != "u") || i + 1 >= t.size() || !parseBytes(t[i + 1], &field.bytes))
            return false;
        field.quoted = t[i] == "q";
        i += 2;
        // The form is optional. A token that is no form name is left for the next round, where it
        // must be q or u or the line is refused.
        if (i < t.size() && lookUp(formNames, t[i], &field.form))
            i++;
        fields->push_back(field);
    }
    return true;
}

// Reads three tokens from "from", or four with the field, without checking that they exist; the
// callers test t.size() first. *at is filled in only when all of them parse, and without withField
// its field is 0.
bool parsePosition(const std::vector<std::string> &t, size_t from, ascii_reader_position *at, bool withField)
{
    uint64_t offset, line, row, field = 0;
    if (!parseCount(t[from], &offset) || !parseCount(t[from + 1], &line) || !parseCount(t[from + 2], &row) ||
        (withField && !parseCount(t[from + 3], &field)))
        return false;
    at->offset = offset;
    at->line = line;
    at->row = row;
    at->field = (uint32_t)field;
    return true;
}

// One line inside a case; false with a message.
bool parseCaseLine(const std::vector<std::string> &t, int line, ReaderCase *c, bool *inputSeen, std::string *error)
{
    const std::string &word = t[0];
    bool isSetting = word == "input" || word == "via" || word == "flags" || word == "replace" || word == "limit" ||
                     word == "field-limit" || word == "fail-at";
    // The runner applies all settings before it reads the first row, so a setting placed after a
    // check would seem to take effect midway when it does not.
    if (isSetting && !c->checks.empty()) {
        *error = "'" + word + "' after the first check";
        return false;
    }
    if (word == "input") {
        if (t.size() != 2 || *inputSeen || !parseBytes(t[1], &c->input)) {
            *error = "input BYTES, once";
            return false;
        }
        *inputSeen = true;
        return true;
    }
    if (word == "via") {
        // The list replaces the inputs chosen so far instead of adding to them, so everything is
        // switched off first. A second via line likewise overrides the first.
        for (bool &on : c->inputs)
            on = false;
        for (size_t i = 1; i < t.size(); i++) {
            size_t kind = 0;
            // Stopping at READ_KINDS means that no name matched.
            while (kind < READ_KINDS && t[i] != inputNames[kind])
                kind++;
            if (kind == READ_KINDS) {
                *error = "via file|buffer|bytes|chunks ...";
                return false;
            }
            c->inputs[kind] = true;
        }
        if (t.size() == 1) {
            *error = "via names at least one input";
            return false;
        }
        return true;
    }
    if (word == "flags") {
        for (size_t i = 1; i < t.size(); i++) {
            int flag;
            if (!lookUp(flagNames, t[i], &flag)) {
                *error = "unknown flag '" + t[i] + "'";
                return false;
            }
            // Flags add up, both within a line and over several flags lines.
            c->flags |= (unsigned)flag;
        }
        return true;
    }
    if (word == "replace") {
        if ((t.size() != 3 && !(t.size() == 4 && t[3] == "refused")) || !parseBytes(t[1], &c->fromChars) ||
            !parseBytes(t[2], &c->toChars)) {
            *error = "replace FROM TO [refused]";
            return false;
        }
        c->hasReplacements = true;
        // The fourth token can only be "refused" here. It makes the runner expect an argument
        // error from the call and fail the case if the list is accepted.
        c->replacementsRefused = t.size() == 4;
        return true;
    }
    if (word == "limit" || word == "field-limit" || word == "fail-at") {
        uint64_t value;
        if (t.size() != 2 || !parseCount(t[1], &value)) {
            *error = word + " N";
            return false;
        }
        if (word == "limit") {
            c->rowLimit = (size_t)value;
        } else if (word == "field-limit") {
            // A separate mark is kept because 0 is a field limit that can be tested. The row limit
            // has no such mark, and the runner makes no call for a row limit of 0.
            c->hasFieldLimit = true;
            c->fieldLimit = (size_t)value;
        } else {
            c->streamFails = true;
            c->failAt = value;
        }
        return true;
    }

    // The branches below fill this in and it is appended at the end of the function. A column line
    // is the exception: it extends the previous check and returns early.
    ReaderCheck check;
    check.line = line;
    if (word == "header") {
        if (t.size() != 2) {
            *error = "header TABLE | header none";
            return false;
        }
        if (t[1] == "none") {
            check.kind = CHECK_NO_HEADER;
        } else {
            check.kind = CHECK_HEADER;
            if (!parseBytes(t[1], &check.tableName)) {
                *error = "header TABLE, a TEXT";
                return false;
            }
        }
    } else if (word == "column") {
        ReaderCaseColumn column;
        // Columns do not become checks of their own, so the header stays last in the list while
        // its columns are read, and any other check in between ends it.
        if (c->checks.empty() || c->checks.back().kind != CHECK_HEADER) {
            *error = "a column follows its header";
            return false;
        }
        if ((t.size() != 3 && !(t.size() == 4 && t[3] == "NOT_NULL")) || !parseBytes(t[1], &column.name) ||
            !parseBytes(t[2], &column.type)) {
            *error = "column NAME TYPE [NOT_NULL]";
            return false;
        }
        column.notNull = t.size() == 4;
        c->checks.back().columns.push_back(column);
        return true;
    } else if (word == "row" || word == "rows") {
        check.kind = CHECK_ROW;
        // Index of the first field token: "rows" has its count in t[1], so its fields start one
        // later. A field takes at least two tokens, hence the minimum of first + 2. A repeat of 0
        // is refused because the runner's loop would then check nothing.
        size_t first = word == "rows" ? 2 : 1;
        if ((word == "rows" && (t.size() < 2 || !parseCount(t[1], &check.repeat) || check.repeat == 0)) ||
            t.size() < first + 2 || !parseFields(t, first, &check.fields)) {
            *error = word + (word == "rows" ? " N" : "") + " FIELD ..., each q|u BYTES [FORM]";
            return false;
        }
    } else if (word == "row-of") {
        // A wide row, written as its field count and the one field it
        // repeats: the same check as row with the field written N times.
        check.kind = CHECK_ROW;
        uint64_t width = 0;
        std::vector<ReaderCaseField> one;
        if (t.size() < 4 || !parseCount(t[1], &width) || width == 0 || !parseFields(t, 2, &one) || one.size() != 1) {
            *error = "row-of N FIELD, one q|u BYTES [FORM]";
            return false;
        }
        // "row-of 300 u BYTES" becomes 300 equal fields, so the runner needs no separate case for
        // wide rows.
        check.fields.assign((size_t)width, one[0]);
    } else if (word == "at") {
        check.kind = CHECK_POSITION;
        if (t.size() != 4 || !parsePosition(t, 1, &check.at, false)) {
            *error = "at OFFSET LINE ROW";
            return false;
        }
    } else if (word == "error") {
        check.kind = CHECK_ERROR;
        // The fields start at token 6, after the word, the code and four position numbers. The
        // last condition demands fields with FIELD_COUNT and forbids them with the other codes, as
        // only that error hands out the row it complains about.
        if (t.size() < 6 || !lookUp(codeNames, t[1], &check.code) || !parsePosition(t, 2, &check.at, true) ||
            !parseFields(t, 6, &check.fields) ||
            (check.code == ASCII_READER_ERR_FIELD_COUNT) != !check.fields.empty()) {
            *error = "error CODE OFFSET LINE ROW FIELD, and the row's fields with FIELD_COUNT only";
            return false;
        }
    } else if (word == "locked") {
        check.kind = CHECK_LOCKED;
        if (t.size() != 1) {
            *error = "locked takes nothing";
            return false;
        }
    } else {
        *error = "unknown word '" + word + "'";
        return false;
    }
    c->checks.push_back(check);
    return true;
}

} // namespace

// Cases are appended to *out, which may already hold those of other files; names must be unique
// among all of them. After a failure *out keeps the cases added before it, including the one being
// read.
bool parseReaderCases(const std::string &text, const std::string &file, std::vector<ReaderCase> *out,
                      std::string *error)
{
    std::vector<CaseLine> lines;
    if (!splitCaseLines(text, file, &lines, error))
        return false;
    ReaderCase *current = 0;
    bool inputSeen = false;
    for (const CaseLine &line : lines) {
        const std::vector<std::string> &t = line.tokens;
        std::string problem;
        if (t[0] == "case") {
            if (current || t.size() != 2) {
                problem = "case NAME, after the end of the case before";
            } else {
                for (const ReaderCase &c : *out)
                    if (c.name == t[1])
                        problem = "a second case " + t[1];
                out->push_back(ReaderCase());
                // This pointer into the vector stays valid because nothing more is appended until
                // "end" has cleared it.
                current = &out->back();
                current->name = t[1];
                current->file = file;
                current->line = line.line;
                inputSeen = false;
            }
        } else if (!current) {
            problem = "'" + t[0] + "' outside a case";
        } else if (t[0] == "end") {
            // An empty input is allowed but has to be written out. A failing read can only be
            // staged in the stream callback, which the file and buffer inputs do not go through.
            if (!inputSeen)
                problem = "case " + current->name + " has no input";
            else if (current->streamFails && (current->inputs[READ_FILE] || current->inputs[READ_BUFFER]))
                problem = "fail-at needs 'via bytes chunks' (or one of them)";
            current = 0;
        } else {
            // The result can be dropped because every failure in parseCaseLine also sets a
            // message, and a non-empty problem is what stops the loop below.
            parseCaseLine(t, line.line, current, &inputSeen, &problem);
        }
        if (!problem.empty()) {
            *error = file + ":" + std::to_string(line.line) + ": " + problem;
            return false;
        }
    }
    if (current) {
        *error = file + ": case " + current->name + " has no end";
        return false;
    }
    return true;
}
