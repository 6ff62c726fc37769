// The oracle over the behaviour cases: every case it can express is run
// through it, and its results, boxes and file bytes must be the case's own.
//
// Left out, each with its reason shown as the skip message:
// - linux-only cases, and cases with faults (the oracle injects none);
// - cases in which a box is shown while no module is set, or while the
//   module in force has no string 2999 or an empty one (the oracle always
//   has the host's text), and cases whose boxes come from two different
//   texts (the oracle has one text for the whole sequence);
// - a null file name, and raw handles other than 0, which the oracle's
//   calls cannot carry;
// - files or folders made after the first call, and a box other than the
//   prompt answered with anything but OK;
// - steps taken inside a box (the oracle's calls run one after another and
//   never from inside a box).
// A case that lists no box runs whatever module it sets: the text is never
// shown. The calls version, init, cleanup and rc change nothing the oracle
// models, so they are left out of the sequence and their results are not
// checked.
#include "ascii_server.h"
#include "tests/oracle/format_oracle.h"
#include "tests/runner/case_file.h"

#include <gtest/gtest.h>

#include <ctype.h>

#include <algorithm>
#include <ostream>

namespace {

// A create whose case lists no prompt must show none; should the oracle show
// one all the same, the box comparison reports it, whatever the answer.
const int32_t ANSWER_NOT_LISTED = ASCII_ANSWER_CANCEL;

// A file expectation, checked against a run of the calls before it.
struct Expectation {
    int line = 0;
    size_t callsBefore = 0;
    std::string path;
    bool missing = false;
    std::string bytes;
};

struct ExpectedBox {
    int line = 0;
    OracleBox box;
};

struct OracleCase {
    std::string name;  // the file's stem and the case's name
    std::string where; // file:line, for messages
    std::string skipped; // why the oracle cannot run it; empty when it can
    std::string broken;  // the case file cannot be read or parsed
    OracleSetup setup;
    std::vector<OracleCall> calls;
    std::vector<int> callLines;
    std::vector<int64_t> results;
    std::vector<ExpectedBox> boxes;
    std::vector<Expectation> expectations;
};

// String 2999 of a module, or false when it has none or an empty one.
bool messageOf(const CaseFile &file, const std::string &module, std::string *message)
{
    for (const CaseModule &m : file.modules) {
        if (m.name != module)
            continue;
        for (const auto &s : m.strings) {
            if (s.first == 2999 && !s.second.isNull && !s.second.bytes.empty()) {
                *message = s.second.bytes;
                return true;
            }
        }
    }
    return false;
}

OracleCallKind kindOf(CaseCall call)
{
    switch (call) {
    case CALL_OPEN: return ORACLE_OPEN;
    case CALL_CLOSEDB: return ORACLE_CLOSE_DATABASE;
    case CALL_CREATE: return ORACLE_CREATE_TABLE;
    case CALL_CLOSETABLE: return ORACLE_CLOSE_TABLE;
    case CALL_NUM: return ORACLE_NUM_COLUMN;
    case CALL_STR: return ORACLE_STR_COLUMN;
    case CALL_LONG: return ORACLE_LONG_COLUMN;
    case CALL_REPLACE: return ORACLE_REPLACE_COLUMN;
    case CALL_ROW: return ORACLE_SEND_ROW;
    case CALL_HEADER: return ORACLE_HEADER;
    case CALL_CURCOL: return ORACLE_SET_COUNT;
    default: return ORACLE_OPEN; // not reached: the callers leave the others out
    }
}

OracleText textOf(const CaseText &t)
{
    OracleText o;
    o.null = t.isNull;
    o.bytes = t.bytes;
    return o;
}

// Turns one case into oracle calls; sets skipped when it cannot.
OracleCase convert(const CaseFile &file, const Case &c)
{
    OracleCase oc;
    oc.name = c.file.substr(0, c.file.find('.')) + "_" + c.name;
    oc.where = c.file + ":" + std::to_string(c.line);
    if (c.linuxOnly) {
        oc.skipped = "linux-only";
        return oc;
    }
    std::map<std::string, int> opened; // a database's name to its open's number
    std::string module;                // the module set last; empty for none
    bool haveMessage = false;
    bool anyCall = false;
    for (const CaseStep &s : c.steps) {
        std::string at = " at line " + std::to_string(s.line);
        if (s.kind == STEP_FAULT) {
            oc.skipped = "a fault" + at;
            return oc;
        }
        if (s.kind == STEP_FILE || s.kind == STEP_FOLDER) {
            if (anyCall) {
                oc.skipped = "a fixture after the first call" + at;
                return oc;
            }
            if (s.kind == STEP_FILE)
                oc.setup.files[s.path] = s.bytes;
            else
                oc.setup.folders.push_back(s.path);
            continue;
        }
        if (s.kind == STEP_EXPECT || s.kind == STEP_MISSING) {
            Expectation e;
            e.line = s.line;
            e.callsBefore = oc.calls.size();
            e.path = s.path;
            e.missing = s.kind == STEP_MISSING;
            e.bytes = s.bytes;
            oc.expectations.push_back(e);
            continue;
        }
        if (s.call == CALL_RC) {
            module = s.moduleName;
            continue;
        }
        if (s.call == CALL_VERSION || s.call == CALL_INIT || s.call == CALL_CLEANUP)
            continue;
        anyCall = true;

        for (const CaseBox &b : s.boxes) {
            if (!b.inside.empty()) {
                oc.skipped = "steps inside a box" + at;
                return oc;
            }
        }
        if (!s.boxes.empty()) {
            std::string message;
            if (!messageOf(file, module, &message)) {
                oc.skipped = "a box without the host's text" + at;
                return oc;
            }
            if (haveMessage && message != oc.setup.message) {
                oc.skipped = "boxes from two different texts" + at;
                return oc;
            }
            oc.setup.message = message;
            haveMessage = true;
        }

        OracleCall call;
        call.kind = kindOf(s.call);
        if (s.call != CALL_OPEN) {
            if (!s.handleName.empty()) {
                auto found = opened.find(s.handleName);
                call.database = found == opened.end() ? ORACLE_NEVER_ISSUED : found->second;
            } else if (s.rawHandle == 0) {
                call.database = ORACLE_ZERO_HANDLE;
            } else {
                oc.skipped = "a raw handle other than 0" + at;
                return oc;
            }
        }
        switch (s.call) {
        case CALL_OPEN:
            call.number = (int32_t)s.numbers[0];
            opened[s.handleName] = (int)std::count_if(oc.calls.begin(), oc.calls.end(),
                                                      [](const OracleCall &o) { return o.kind == ORACLE_OPEN; });
            break;
        case CALL_CREATE:
            if (s.texts[0].isNull) {
                oc.skipped = "a null file name" + at;
                return oc;
            }
            call.file = s.texts[0].bytes;
            call.number = (int32_t)s.numbers[0];
            call.answer = ANSWER_NOT_LISTED;
            break;
        case CALL_NUM:
        case CALL_CURCOL:
        case CALL_HEADER: call.number = (int32_t)s.numbers[0]; break;
        case CALL_STR:
            call.text = textOf(s.texts[0]);
            call.number = (int32_t)s.numbers[0];
            break;
        case CALL_LONG: call.text = textOf(s.texts[0]); break;
        case CALL_REPLACE:
            call.text = textOf(s.texts[0]);
            call.number = (int32_t)s.numbers[0];
            call.from = textOf(s.texts[1]);
            call.to = textOf(s.texts[2]);
            break;
        default: break;
        }
        for (const CaseBox &b : s.boxes) {
            if (b.style == ASCII_BOX_OVERWRITE && s.call == CALL_CREATE) {
                call.answer = b.answer;
            } else if (b.answer != ASCII_ANSWER_OK) {
                oc.skipped = "a box other than the prompt not answered OK" + std::string(" at line ") +
                             std::to_string(b.line);
                return oc;
            }
            ExpectedBox e;
            e.line = b.line;
            e.box.text = b.text.bytes;
            e.box.captionNull = b.caption.isNull;
            e.box.caption = b.caption.bytes;
            e.box.style = b.style;
            oc.boxes.push_back(e);
        }
        oc.calls.push_back(call);
        oc.callLines.push_back(s.line);
        oc.results.push_back(s.call == CALL_OPEN ? (s.expectsHandle ? 1 : 0) : s.expectedResult);
    }
    if (oc.calls.empty())
        oc.skipped = "no call the oracle models";
    if (!haveMessage)
        oc.setup.message = "(no box is expected: %s)";
    return oc;
}

std::vector<OracleCase> allCases()
{
    std::vector<OracleCase> all;
    std::vector<std::string> names = caseFileNames(CASES_DIR);
    if (names.empty()) {
        OracleCase broken;
        broken.name = "no_cases";
        broken.broken = std::string("no case files in ") + CASES_DIR;
        all.push_back(broken);
        return all;
    }
    for (const std::string &n : names) {
        std::string text, error;
        CaseFile file;
        if (!readWholeFile(std::string(CASES_DIR) + "/" + n, &text) || !parseCaseFile(text, n, &file, &error)) {
            OracleCase broken;
            broken.name = n;
            broken.broken = error.empty() ? "cannot be read" : error;
            all.push_back(broken);
            continue;
        }
        for (const Case &c : file.cases)
            all.push_back(convert(file, c));
    }
    return all;
}

std::string spacedHex(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : bytes) {
        if (!h.empty())
            h += ' ';
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}

std::string describe(const OracleBox &b)
{
    return "\"" + b.text + "\" " + (b.captionNull ? "null" : "\"" + b.caption + "\"") + " " +
           std::to_string(b.style);
}

// Names the case in a failure message instead of its bytes.
void PrintTo(const OracleCase &c, std::ostream *os)
{
    *os << c.where << " " << c.name;
}

class OracleOnCases : public testing::TestWithParam<OracleCase> {};

TEST_P(OracleOnCases, GivesTheCaseResultsBoxesAndFiles)
{
    const OracleCase &c = GetParam();
    ASSERT_TRUE(c.broken.empty()) << c.name << ": " << c.broken;
    if (!c.skipped.empty())
        GTEST_SKIP() << c.where << " " << c.name << ": " << c.skipped;

    OracleOutcome out = runOracle(c.setup, c.calls);
    ASSERT_EQ(out.results.size(), c.calls.size());
    for (size_t i = 0; i < c.calls.size(); i++)
        EXPECT_EQ(out.results[i], c.results[i]) << "the call at line " << c.callLines[i];

    size_t shown = std::max(out.boxes.size(), c.boxes.size());
    for (size_t i = 0; i < shown; i++) {
        if (i >= out.boxes.size()) {
            ADD_FAILURE() << "the box at line " << c.boxes[i].line << " is not shown";
        } else if (i >= c.boxes.size()) {
            ADD_FAILURE() << "a box no case line lists: " << describe(out.boxes[i]);
        } else {
            const OracleBox &want = c.boxes[i].box, &got = out.boxes[i];
            EXPECT_TRUE(got.text == want.text && got.captionNull == want.captionNull && got.caption == want.caption &&
                        got.style == want.style)
                << "the box at line " << c.boxes[i].line << ": shown " << describe(got) << ", listed "
                << describe(want);
        }
    }

    // "Now" in a case: the calls so far, with every database then closed;
    // the cases look at a file only when all its bytes are out.
    for (const Expectation &e : c.expectations) {
        std::vector<OracleCall> before(c.calls.begin(), c.calls.begin() + e.callsBefore);
        OracleOutcome then = runOracle(c.setup, before);
        auto found = then.files.find(e.path);
        if (e.missing) {
            EXPECT_TRUE(found == then.files.end()) << "line " << e.line << ": " << e.path << " exists";
        } else if (found == then.files.end()) {
            ADD_FAILURE() << "line " << e.line << ": " << e.path << " is missing";
        } else {
            EXPECT_EQ(spacedHex(found->second), spacedHex(e.bytes)) << "line " << e.line << ": " << e.path;
        }
    }
}

std::string testName(const testing::TestParamInfo<OracleCase> &info)
{
    std::string n = info.param.name;
    for (char &ch : n)
        if (!isalnum((unsigned char)ch))
            ch = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Cases, OracleOnCases, testing::ValuesIn(allCases()), testName);

// The header as the oracle writes it, its lines without their CR LF.
std::vector<std::string> headerLines(int32_t index)
{
    std::vector<OracleCall> calls(4);
    calls[0].kind = ORACLE_OPEN;
    calls[1].kind = ORACLE_CREATE_TABLE;
    calls[1].file = "t.csv";
    calls[2].kind = ORACLE_HEADER;
    calls[2].number = index;
    calls[3].kind = ORACLE_CLOSE_TABLE;
    OracleSetup setup;
    setup.message = "%s";
    std::string bytes = runOracle(setup, calls).files["t.csv"];
    std::vector<std::string> lines;
    size_t start = 0, end;
    while ((end = bytes.find("\r\n", start)) != std::string::npos) {
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, bytes.size()) << "header " << index << " does not end with CR LF";
    return lines;
}

// The column lines no case looks at: the narrower name fields of entry 5's
// DIAG_ID line and of entries 38 to 43, and the lines around them.
TEST(OracleHeaders, NameFieldWidths)
{
    struct Line {
        int32_t index;
        size_t line; // from 0, the /* line
        const char *text;
    };
    const Line lines[] = {
        {5, 3, "       RELATIONSHIP_TYPE        CHAR(6) NOT NULL,"},
        {5, 4, "       DIAG_ID                 INTEGER NOT NULL,"},
        {5, 5, "       PARENT_ENTITY            INTEGER NOT NULL,"},
        {37, 4, "       DIAG_ID                  INTEGER NOT NULL,"},
        {38, 2, "      (BITMAP_ID             INTEGER NOT NULL,"},
        {38, 4, "       DIAG_ID               INTEGER NOT NULL,"},
        {43, 8, "       UDP_INHERIT           INTEGER NOT NULL"},
    };
    for (const Line &l : lines) {
        std::vector<std::string> got = headerLines(l.index);
        ASSERT_GT(got.size(), l.line) << "header " << l.index;
        EXPECT_EQ(got[l.line], l.text) << "header " << l.index << ", line " << l.line;
    }
}

// Sizes as stored (LF line ends): the shortest text, the example entry,
// and the entry with the most columns.
TEST(OracleHeaders, SizesAndColumnCounts)
{
    struct Size {
        int32_t index;
        size_t bytes;
        size_t columns;
    };
    const Size sizes[] = {{13, 176, 3}, {4, 264, 5}, {7, 0, 34}};
    for (const Size &s : sizes) {
        std::vector<std::string> got = headerLines(s.index);
        size_t stored = 0;
        for (const std::string &line : got)
            stored += line.size() + 1;
        if (s.bytes) {
            EXPECT_EQ(stored, s.bytes) << "header " << s.index;
        }
        EXPECT_EQ(got.size(), s.columns + 4) << "header " << s.index;
    }
}

} // namespace
