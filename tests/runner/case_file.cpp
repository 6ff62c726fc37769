// Reading the .cases files.
#include "case_file.h"

#include "ascii_server.h"

#include <ctype.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>

namespace {

// Turns the text of a .cases file into modules, cases and steps. splitCaseLines joins continued
// lines and cuts them into tokens, parseLine adds what one line says to the CaseFile, and
// parseCall, parseText and their helpers read single tokens. A pointer to the case in progress is
// carried from line to line, so a line's meaning depends on those before it: a box belongs to the
// call above it, and '>' leads into the last box. Module names are checked after the last line has
// been read. The parsers return false on bad input.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Tested by endOfRun outside quotes and parentheses, so the '+' in "a+b" or in ("a"+"b")*2 does
// not split the text there.
bool isPlus(char c)
{
    return c == '+';
}

// Where the run that begins at start ends: at the first byte for which
// isEnd holds outside quotes and parentheses, or at the end of text; npos
// when a quote or a parenthesis is left open.
size_t endOfRun(const std::string &text, size_t start, bool (*isEnd)(char))
{
    // Quotes win over parentheses: while inQuote holds, '(' and ')' are plain bytes, so "a)"
    // leaves depth alone.
    bool inQuote = false;
    int depth = 0;
    size_t i = start;
    for (; i < text.size(); i++) {
        char c = text[i];
        if (inQuote) {
            // The byte after a backslash is stepped over unseen, so \" does not end the quote. A
            // backslash at the very end moves i past the text, but inQuote still holds then and
            // the result is npos.
            if (c == '\\')
                i++;
            else if (c == '"')
                inQuote = false;
        } else if (c == '"') {
            inQuote = true;
        } else if (c == '(') {
            depth++;
        } else if (c == ')') {
            depth--;
        } else if (depth == 0 && isEnd(c)) {
            break;
        }
    }
    // A lone ')' leaves depth at -1 and is refused like an open one. For the text ab cd, start 0
    // and isBlank, the result is 2, the index of the blank.
    return inQuote || depth != 0 ? std::string::npos : i;
}

// Splits a line into tokens at blanks outside quotes and parentheses; a
// '#' that starts a token starts a comment.
bool splitLine(const std::string &line, std::vector<std::string> *tokens, std::string *error)
{
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            i++;
        if (i == line.size() || line[i] == '#')
            break;
        // The byte at i is neither a blank nor '#', so the run is at least one byte long and the
        // loop moves on.
        size_t end = endOfRun(line, i, isBlank);
        if (end == std::string::npos) {
            *error = "unclosed quote or parenthesis";
            return false;
        }
        tokens->push_back(line.substr(i, end - i));
        i = end;
    }
    return true;
}

// The value 0 to 15 of a digit in either letter case, or -1, which callers test for before they
// combine two digits into a byte.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Base 0 lets strtoll pick the base from the prefix: 0x1F gives 31, 017 gives 15 and 17 gives 17.
// The whole token must be used up, so 12x is refused and value stays untouched.
bool parseNumber(const std::string &token, int64_t *value)
{
    // On an empty string strtoll stops at the terminating zero, which the test below would take
    // for a number fully read.
    if (token.empty())
        return false;
    char *end = 0;
    long long parsed = strtoll(token.c_str(), &end, 0);
    if (*end != '\0')
        return false;
    *value = parsed;
    return true;
}

// Declared ahead because a piece in parentheses is a text of its own, so parsePiece and parseText
// call each other.
bool parseText(const std::string &token, CaseText *text);

// One piece of a text: "..." with \\ \" \r \n \t and \xNN escapes,
// hex(NN NN ...), or a text in parentheses.
bool parsePiece(const std::string &piece, std::string *bytes)
{
    // The outer parentheses are cut off and the rest is read as a whole text, with its own '+' and
    // counts. A null has no bytes to join and is refused.
    if (piece.size() >= 2 && piece[0] == '(' && piece.back() == ')') {
        CaseText inner;
        if (!parseText(piece.substr(1, piece.size() - 2), &inner) || inner.isNull)
            return false;
        *bytes += inner.bytes;
        return true;
    }
    if (piece.size() >= 2 && piece[0] == '"' && piece.back() == '"') {
        for (size_t i = 1; i + 1 < piece.size(); i++) {
            char c = piece[i];
            if (c != '\\') {
                *bytes += c;
                continue;
            }
            // Moves on to the escape letter. If that is already the closing quote, nothing is left
            // to escape and the piece is refused.
            if (++i + 1 >= piece.size())
                return false;
            switch (piece[i]) {
            case '\\': *bytes += '\\'; break;
            case '"': *bytes += '"'; break;
            case 'r': *bytes += '\r'; break;
            case 'n': *bytes += '\n'; break;
            case 't': *bytes += '\t'; break;
            case 'x': {
                // Both digits must lie before the closing quote. For "\x41" i is 2 and the size is
                // 6, so i + 3 is 5 and fits; the byte is 4 * 16 + 1 = 65.
                if (i + 3 >= piece.size() || hexDigit(piece[i + 1]) < 0 || hexDigit(piece[i + 2]) < 0)
                    return false;
                *bytes += (char)(hexDigit(piece[i + 1]) * 16 + hexDigit(piece[i + 2]));
                i += 2;
                break;
            }
            default: return false;
            }
        }
        return true;
    }
    if (piece.compare(0, 4, "hex(") == 0 && piece.back() == ')') {
        // Holds the first digit of a byte until the second arrives, and -1 between bytes. For
        // hex(0D 0A) it is 0 until D makes byte 13, then 0 again until A makes byte 10.
        int high = -1;
        for (size_t i = 4; i + 1 < piece.size(); i++) {
            char c = piece[i];
            if (c == ' ' || c == '\t')
                continue;
            int digit = hexDigit(c);
            if (digit < 0)
                return false;
            if (high < 0) {
                high = digit;
            } else {
                *bytes += (char)(high * 16 + digit);
                high = -1;
            }
        }
        // A digit still waiting means an odd number of digits, which is refused. hex() passes and
        // adds no bytes.
        return high < 0;
    }
    return false;
}

// A text: null, or pieces joined by '+', each with an optional "*count".
bool parseText(const std::string &token, CaseText *text)
{
    // null stands for the whole token; joined to something by '+' it is no valid piece and the
    // text is refused.
    text->isNull = token == "null";
    text->bytes.clear();
    if (text->isNull)
        return true;
    size_t start = 0;
    while (start < token.size()) {
        size_t end = endOfRun(token, start, isPlus);
        if (end == std::string::npos)
            return false;
        std::string piece = token.substr(start, end - start);
        int64_t count = 1;
        // The last '*' starts a count when it follows a closing quote or parenthesis, so the one
        // in "a*b" stays a byte. For ("a"+"b"*2)*2 the count is 2, the inside gives abb, and the
        // result is abbabb.
        size_t star = piece.rfind('*');
        if (star != std::string::npos && star > 0 && (piece[star - 1] == '"' || piece[star - 1] == ')')) {
            // A count of 0 is allowed and makes the piece add nothing; a negative one is refused.
            if (!parseNumber(piece.substr(star + 1), &count) || count < 0)
                return false;
            // The count is cut off because parsePiece expects the closing quote or parenthesis as
            // the last byte.
            piece.resize(star);
        }
        std::string bytes;
        if (!parsePiece(piece, &bytes))
            return false;
        for (int64_t i = 0; i < count; i++)
            text->bytes += bytes;
        start = end + 1;
    }
    return true;
}

// A path: written as it stands, or as a text when it needs quotes.
bool parsePath(const std::string &token, std::string *path)
{
    // A leading quote or parenthesis is what makes the token a text, so a path that begins with
    // hex( is taken letter for letter.
    if (token.empty() || (token[0] != '"' && token[0] != '(')) {
        *path = token;
        return true;
    }
    CaseText text;
    if (!parseText(token, &text) || text.isNull)
        return false;
    *path = text.bytes;
    return true;
}

// The two words stand for 0 and 2; other results are written as numbers in the forms parseNumber
// takes.
bool parseResult(const std::string &token, int64_t *value)
{
    if (token == "OK") {
        *value = 0;
        return true;
    }
    if (token == "FAILED") {
        *value = 2;
        return true;
    }
    return parseNumber(token, value);
}

// Looks up the exact lowercase word. An unknown one leaves answer as it was and makes the whole
// box line fail.
bool parseAnswer(const std::string &token, int32_t *answer)
{
    static const std::map<std::string, int32_t> answers = {
        {"ok", ASCII_ANSWER_OK},   {"cancel", ASCII_ANSWER_CANCEL},    {"yes", ASCII_ANSWER_YES},
        {"no", ASCII_ANSWER_NO}, {"unshown", ASCII_ANSWER_UNSHOWN}};
    auto found = answers.find(token);
    if (found == answers.end())
        return false;
    *answer = found->second;
    return true;
}

// What a call takes after its name: h a handle, t a text, n a number.
struct CallShape {
    CaseCall call;
    // One letter per argument in written order, so the length of the string is the number of
    // arguments parseCall demands.
    const char *arguments;
};

// Built once, on the first call. rc is left out because it takes a module name, for which there is
// no letter; parseLine reads it itself.
const std::map<std::string, CallShape> &callShapes()
{
    static const std::map<std::string, CallShape> shapes = {
        {"version", {CALL_VERSION, ""}},      {"init", {CALL_INIT, "n"}},
        {"cleanup", {CALL_CLEANUP, ""}},      {"open", {CALL_OPEN, "hn"}},
        {"closedb", {CALL_CLOSEDB, "h"}},     {"create", {CALL_CREATE, "htn"}},
        {"closetable", {CALL_CLOSETABLE, "h"}}, {"num", {CALL_NUM, "hn"}},
        {"str", {CALL_STR, "htn"}},           {"long", {CALL_LONG, "ht"}},
        {"replace", {CALL_REPLACE, "htntt"}}, {"curcol", {CALL_CURCOL, "hn"}},
        {"row", {CALL_ROW, "h"}},             {"header", {CALL_HEADER, "hn"}},
    };
    return shapes;
}

// A name cannot begin with a digit or a sign, so it is not mistaken for a number: parseCall tells
// named handles from raw ones this way, and rc tells a module from 0.
bool isName(const std::string &token)
{
    // The casts are needed because isalpha and isalnum are undefined for negative values other
    // than EOF, which a plain char may hold.
    if (token.empty() || !(isalpha((unsigned char)token[0]) || token[0] == '_'))
        return false;
    for (char c : token)
        if (!(isalnum((unsigned char)c) || c == '_' || c == '-'))
            return false;
    return true;
}

// Texts and numbers go into separate lists, each in written order. makeCall later indexes these
// lists without a check, so the count test here is what keeps its reads in range.
bool parseCall(const std::vector<std::string> &tokens, CaseStep *step, std::string *error)
{
    auto shape = callShapes().find(tokens[0]);
    if (shape == callShapes().end()) {
        *error = "unknown word '" + tokens[0] + "'";
        return false;
    }
    step->kind = STEP_CALL;
    step->call = shape->second.call;
    const char *arguments = shape->second.arguments;
    size_t count = strlen(arguments);
    // The name, the arguments, '=' and the result make count + 3 tokens. create db "t" 0 = OK has
    // 3 arguments, so 6 tokens with '=' at index 4.
    if (tokens.size() != count + 3 || tokens[count + 1] != "=") {
        *error = tokens[0] + " takes " + std::to_string(count) + " arguments and '= result'";
        return false;
    }
    for (size_t i = 0; i < count; i++) {
        const std::string &token = tokens[i + 1];
        bool good = true;
        if (arguments[i] == 'h') {
            int64_t raw;
            // Tried as a name first, then as a raw number. open must have a name, since the handle
            // it gives is kept under that name for later steps.
            if (isName(token))
                step->handleName = token;
            else if (step->call != CALL_OPEN && parseNumber(token, &raw))
                step->rawHandle = (uintptr_t)raw;
            else
                good = false;
        } else if (arguments[i] == 't') {
            CaseText text;
            good = parseText(token, &text);
            step->texts.push_back(text);
        } else {
            int64_t number;
            good = parseNumber(token, &number);
            step->numbers.push_back(number);
        }
        if (!good) {
            *error = "bad argument '" + token + "'";
            return false;
        }
    }
    const std::string &result = tokens[count + 2];
    // With the word handle whatever non-zero value open gives will do, so expectedResult is left
    // alone.
    if (step->call == CALL_OPEN && result == "handle") {
        step->expectsHandle = true;
        return true;
    }
    if (!parseResult(result, &step->expectedResult)) {
        *error = "bad result '" + result + "'";
        return false;
    }
    return true;
}

// A first token of '>' only: the steps of a box the line's depth in.
size_t insideDepth(const std::string &token)
{
    // A token >> gives 2; 0 means that the token is already the line's first word.
    return token.find_first_not_of('>') == std::string::npos ? token.size() : 0;
}

// Where a step depth boxes in goes: the steps of the last box of the last
// call one level up. Null, with the message, when there is none to go in.
std::vector<CaseStep> *stepsAtDepth(Case *c, size_t depth, std::string *error)
{
    std::vector<CaseStep> *steps = &c->steps;
    for (size_t level = 0; level < depth; level++) {
        if (steps->empty() || steps->back().kind != STEP_CALL || steps->back().boxes.empty()) {
            *error = "a step marked '>' follows a box one level up";
            return 0;
        }
        CaseBox &box = steps->back().boxes.back();
        // Nested steps run while the box waits for its answer, and an unshown box has no such
        // time.
        if (box.answer == ASCII_ANSWER_UNSHOWN) {
            *error = "a box that is not shown holds no steps";
            return 0;
        }
        steps = &box.inside;
    }
    // The pointer leads into the vectors of the case and may dangle once one of them grows, so
    // parseLine makes its one addition through it and lets it go.
    return steps;
}

// *current is null outside a case; case sets it, end clears it, and it decides which words are
// allowed. On false, what earlier lines added to out stays there.
bool parseLine(const std::vector<std::string> &tokens, CaseFile *out, Case **current, std::string *error, int line,
               const std::string &file)
{
    size_t depth = insideDepth(tokens[0]);
    // The '>' token is dropped so that the words keep the same index at every depth.
    std::vector<std::string> t(tokens.begin() + (depth ? 1 : 0), tokens.end());
    if (t.empty()) {
        *error = "'>' and no step";
        return false;
    }
    const std::string &word = t[0];
    if (depth && (word == "module" || word == "case" || word == "end")) {
        *error = "'>' before " + word;
        return false;
    }
    if (word == "module") {
        CaseText text;
        int64_t id;
        if (*current || t.size() != 4 || !isName(t[1]) || !parseNumber(t[2], &id) || !parseText(t[3], &text)) {
            *error = "module NAME ID TEXT, outside cases";
            return false;
        }
        // Lines with the same name add to one module: module m 1 "a" and module m 2 "b" give one
        // module with two strings.
        for (CaseModule &module : out->modules) {
            if (module.name == t[1]) {
                module.strings.push_back({(uint32_t)id, text});
                return true;
            }
        }
        out->modules.push_back({t[1], {{(uint32_t)id, text}}});
        return true;
    }
    if (word == "case") {
        if (*current || t.size() < 2 || t.size() > 3 || (t.size() == 3 && t[2] != "linux-only")) {
            *error = "case NAME [linux-only], after the end of the case before";
            return false;
        }
        // The pointer taken here stays good until end, because another case line is refused while
        // *current is set and the vector cannot grow.
        out->cases.push_back(Case());
        *current = &out->cases.back();
        (*current)->name = t[1];
        (*current)->file = file;
        (*current)->line = line;
        (*current)->linuxOnly = t.size() == 3;
        return true;
    }
    if (!*current) {
        *error = "'" + word + "' outside a case";
        return false;
    }
    if (word == "end") {
        *current = 0;
        return true;
    }
    std::vector<CaseStep> *steps = stepsAtDepth(*current, depth, error);
    if (!steps)
        return false;
    CaseStep step;
    step.line = line;
    // A box is no step of its own: it joins the last call at the same depth, in the order in which
    // that call must show its boxes.
    if (word == "box") {
        CaseBox box;
        box.line = line;
        int64_t style;
        if (t.size() != 6 || t[4] != "->" || !parseText(t[1], &box.text) || !parseText(t[2], &box.caption) ||
            !parseNumber(t[3], &style) || !parseAnswer(t[5], &box.answer)) {
            *error = "box TEXT CAPTION STYLE -> yes|no|cancel|ok|unshown";
            return false;
        }
        box.style = (uint32_t)style;
        if (steps->empty() || steps->back().kind != STEP_CALL) {
            *error = "a box follows the call that shows it";
            return false;
        }
        steps->back().boxes.push_back(box);
        return true;
    }
    if (word == "file" || word == "expect") {
        CaseText text;
        if (t.size() != 3) {
            *error = word + " PATH BYTES";
            return false;
        }
        if (!parsePath(t[1], &step.path)) {
            *error = "bad path '" + t[1] + "'";
            return false;
        }
        // missing is a word for expect alone; after file it goes to parseText, which refuses it as
        // bytes.
        if (word == "expect" && t[2] == "missing") {
            step.kind = STEP_MISSING;
        } else if (parseText(t[2], &text) && !text.isNull) {
            step.kind = word == "file" ? STEP_FILE : STEP_EXPECT;
            step.bytes = text.bytes;
        } else {
            *error = "bad bytes '" + t[2] + "'";
            return false;
        }
    } else if (word == "folder") {
        if (t.size() != 2) {
            *error = "folder PATH";
            return false;
        }
        step.kind = STEP_FOLDER;
        if (!parsePath(t[1], &step.path)) {
            *error = "bad path '" + t[1] + "'";
            return false;
        }
    } else if (word == "fault") {
        static const std::map<std::string, CaseFault> faults = {
            {"alloc", FAULT_ALLOC}, {"write", FAULT_WRITE}, {"open", FAULT_OPEN}, {"close", FAULT_CLOSE},
            {"resource", FAULT_RESOURCE}};
        auto found = t.size() >= 2 ? faults.find(t[1]) : faults.end();
        // alloc, write and resource need N, which makes 3 tokens; open and close act on the next
        // stream and make 2.
        bool takesNumber = found != faults.end() && found->second != FAULT_OPEN && found->second != FAULT_CLOSE;
        if (found == faults.end() || t.size() != (takesNumber ? 3u : 2u) ||
            (takesNumber && !parseNumber(t[2], &step.faultArgument)) || !(*current)->linuxOnly) {
            *error = "fault alloc N | write N | resource N | open | close, in a linux-only case";
            return false;
        }
        step.kind = STEP_FAULT;
        step.fault = found->second;
    } else if (word == "rc") {
        // rc 0 leaves moduleName empty, which makeCall passes on as a zero handle.
        if (t.size() != 2 || (t[1] != "0" && !isName(t[1]))) {
            *error = "rc MODULE | rc 0";
            return false;
        }
        step.kind = STEP_CALL;
        step.call = CALL_RC;
        if (t[1] != "0")
            step.moduleName = t[1];
    } else if (!parseCall(t, &step, error)) {
        return false;
    }
    steps->push_back(step);
    return true;
}

// The first rc step, in steps or inside their boxes, that names a module
// the file does not make; null when there is none.
const CaseStep *unknownModuleIn(const std::vector<CaseStep> &steps, const std::vector<CaseModule> &modules)
{
    for (const CaseStep &step : steps) {
        // Boxes are searched before the step itself, so an unknown module in a nested step is
        // reported ahead of one in the step around it.
        for (const CaseBox &box : step.boxes)
            if (const CaseStep *found = unknownModuleIn(box.inside, modules))
                return found;
        if (step.kind != STEP_CALL || step.call != CALL_RC || step.moduleName.empty())
            continue;
        bool known = false;
        for (const CaseModule &module : modules)
            known = known || module.name == step.moduleName;
        if (!known)
            return &step;
    }
    return 0;
}

} // namespace

bool splitCaseLines(const std::string &text, const std::string &file, std::vector<CaseLine> *lines,
                    std::string *error)
{
    size_t start = 0;
    int line = 0;
    std::string pending; // a line that ends with '+' goes on on the next one
    int firstLine = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        line++;
        std::string part = text.substr(start, end - start);
        start = end + 1;
        // pending is empty exactly when no line is being continued, since a continued one holds at
        // least its '+'. The indent of a follow-on line is removed because a blank there would
        // split the token.
        if (pending.empty())
            firstLine = line;
        else
            part.erase(0, part.find_first_not_of(" \t"));
        size_t first = part.find_first_not_of(" \t");
        size_t last = part.find_last_not_of(" \t\r");
        // last looks past blanks and a carriage return, so files with CRLF line ends join as well.
        // A comment line that ends in '+' is not carried on.
        if (last != std::string::npos && part[last] == '+' && part[first] != '#') {
            pending += part.substr(0, last + 1);
            continue;
        }
        part = pending + part;
        pending.clear();
        CaseLine split;
        split.line = firstLine;
        std::string problem;
        if (!splitLine(part, &split.tokens, &problem)) {
            *error = file + ":" + std::to_string(firstLine) + ": " + problem;
            return false;
        }
        if (!split.tokens.empty())
            lines->push_back(split);
    }
    if (!pending.empty()) {
        *error = file + ": the last line ends with '+'";
        return false;
    }
    return true;
}

// Makes parseText, which is local to the unnamed namespace, callable from outside.
bool parseCaseText(const std::string &token, CaseText *text)
{
    return parseText(token, text);
}

// Adds to out without clearing it; readCaseFiles hands in a fresh CaseFile for each file.
bool parseCaseFile(const std::string &text, const std::string &file, CaseFile *out, std::string *error)
{
    Case *current = 0;
    std::vector<CaseLine> lines;
    if (!splitCaseLines(text, file, &lines, error))
        return false;
    for (const CaseLine &line : lines) {
        std::string problem;
        if (!parseLine(line.tokens, out, &current, &problem, line.line, file)) {
            *error = file + ":" + std::to_string(line.line) + ": " + problem;
            return false;
        }
    }
    if (current) {
        *error = file + ": case " + current->name + " has no end";
        return false;
    }
    // Checked after all lines are read, because a module line may come after the case that uses
    // it.
    for (const Case &c : out->cases) {
        if (const CaseStep *step = unknownModuleIn(c.steps, out->modules)) {
            *error = file + ":" + std::to_string(step->line) + ": no module " + step->moduleName;
            return false;
        }
    }
    return true;
}

std::vector<std::string> caseFileNames(const std::string &folder)
{
    static const std::string suffix = ".cases";
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            // Copied at once, because the next readdir may overwrite entry.
            std::string name = entry->d_name;
            // The strict size test leaves out a file called just .cases.
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    // readdir gives names in no set order; sorting makes the order the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // unsigned char keeps c >> 4 within 0 to 15, where a negative char would index before digits.
    // Byte 0x1F gives 1 and 15, written 1f.
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}
