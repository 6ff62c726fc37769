// Writes the fuzzer's seed corpus from the behaviour cases: each case's
// calls in the fuzzer's input format, one file per case.
// Usage: make_seed_corpus CASES_FOLDER CORPUS_FOLDER
#include "ascii_server.h"
#include "tests/fuzz/call_decoder.h"
#include "tests/runner/case_file.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Each parsed case goes through callsOf, which turns its call steps into OracleCalls and its
// fixture steps into bits of the setup byte; encodeCalls then makes the bytes of the seed. Values
// are fitted to narrower bounds on the way: texts are cut, file names folded and table numbers
// clamped, so a seed follows its case's calls without always repeating their exact arguments. A
// case with no calls, or one that encodeCalls refuses, is passed over without an error.
OracleText textOf(const CaseText &t)
{
    OracleText o;
    o.null = t.isNull;
    // Ends at the first NUL or after 254 bytes, whichever comes first: a text of 300 bytes without
    // a NUL keeps 254, and "ab", NUL, "cd" keeps 2.
    o.bytes = t.bytes.substr(0, std::min<size_t>(strlen(t.bytes.c_str()), 254));
    return o;
}

// A case's file names folded onto the fuzzer's few.
std::string fileNameOf(const std::string &path)
{
    for (const char *name : fuzzFileNames)
        if (path == name)
            return path;
    if (path.empty())
        return "";
    // Every other path with a slash becomes this single name, whatever its folder was.
    if (path.find('/') != std::string::npos)
        return "nosuch/x.csv";
    // The length picks the name: table.csv has 9 characters and becomes a.csv, out1.csv has 8 and
    // becomes b.csv. Different names of equal parity therefore fall together.
    return path.size() % 2 ? "a.csv" : "b.csv";
}

// The first overwrite box of the step decides; a step without one gets yes.
int32_t answerOf(const CaseStep &step)
{
    for (const CaseBox &box : step.boxes)
        if (box.style == ASCII_BOX_OVERWRITE)
            return box.answer;
    return ASCII_ANSWER_YES;
}

// The case's calls; fixtures only choose the setup byte.
std::vector<OracleCall> callsOf(const Case &c, uint8_t *setup)
{
    std::vector<OracleCall> calls;
    std::map<std::string, int> slots;
    *setup = 0;
    for (const CaseStep &step : c.steps) {
        // Only the presence of a fixture counts, not its name or contents: a case with both files
        // and folders gets 4 + 8 = 12, however many there are.
        if (step.kind == STEP_FILE)
            *setup |= 4;
        if (step.kind == STEP_FOLDER)
            *setup |= 8;
        if (step.kind != STEP_CALL)
            continue;
        OracleCall o;
        // A name that no earlier open has entered falls back to the raw handle: 0 stays the zero
        // handle, any other value becomes the never issued one.
        if (!step.handleName.empty() && slots.count(step.handleName))
            o.database = slots[step.handleName];
        else
            o.database = step.rawHandle == 0 ? ORACLE_ZERO_HANDLE : ORACLE_NEVER_ISSUED;
        // Arguments the step leaves out become 0, or a default OracleText for texts, so no index
        // runs past the end.
        auto number = [&](size_t i) { return i < step.numbers.size() ? (int32_t)step.numbers[i] : 0; };
        auto text = [&](size_t i) { return i < step.texts.size() ? textOf(step.texts[i]) : OracleText(); };
        switch (step.call) {
        case CALL_OPEN:
            o.kind = ORACLE_OPEN;
            o.number = number(0);
            slots[step.handleName] = (int)slots.size();
            break;
        case CALL_CLOSEDB: o.kind = ORACLE_CLOSE_DATABASE; break;
        case CALL_CREATE:
            o.kind = ORACLE_CREATE_TABLE;
            o.file = fileNameOf(step.texts.empty() ? "" : step.texts[0].bytes);
            // Held to the range of a signed byte: 300 becomes 127 and -200 becomes -128.
            o.number = std::max(-128, std::min(127, number(0)));
            o.answer = answerOf(step);
            break;
        case CALL_CLOSETABLE: o.kind = ORACLE_CLOSE_TABLE; break;
        case CALL_NUM: o.kind = ORACLE_NUM_COLUMN; o.number = number(0); break;
        case CALL_STR: o.kind = ORACLE_STR_COLUMN; o.text = text(0); o.number = number(0); break;
        case CALL_LONG: o.kind = ORACLE_LONG_COLUMN; o.text = text(0); break;
        case CALL_REPLACE:
            o.kind = ORACLE_REPLACE_COLUMN;
            o.text = text(0);
            o.number = number(0);
            o.from = text(1);
            o.to = text(2);
            break;
        case CALL_CURCOL: o.kind = ORACLE_SET_COUNT; o.number = number(0); break;
        case CALL_ROW: o.kind = ORACLE_SEND_ROW; break;
        case CALL_HEADER: o.kind = ORACLE_HEADER; o.number = number(0); break;
        default: continue; // version, init, cleanup, rc: not part of a sequence
        }
        // The default case continues the loop over the steps, so only the kinds handled above get
        // here.
        calls.push_back(o);
    }
    return calls;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: make_seed_corpus CASES_FOLDER CORPUS_FOLDER\n");
        return 2;
    }
    std::vector<std::string> names = caseFileNames(argv[1]);
    int written = 0;
    for (const std::string &name : names) {
        std::string text, error;
        CaseFile file;
        if (!readWholeFile(std::string(argv[1]) + "/" + name, &text) || !parseCaseFile(text, name, &file, &error)) {
            fprintf(stderr, "make_seed_corpus: %s: %s\n", name.c_str(), error.c_str());
            return 1;
        }
        for (const Case &c : file.cases) {
            uint8_t setup;
            std::vector<OracleCall> calls = callsOf(c, &setup);
            std::string bytes;
            if (calls.empty() || !encodeCalls(setup, calls, &bytes))
                continue;
            // The last six characters of the file name are dropped: abcdefghij with case one gives
            // abcd-one. An existing file of that name is overwritten.
            std::string path = std::string(argv[2]) + "/" + name.substr(0, name.size() - 6) + "-" + c.name;
            FILE *out = fopen(path.c_str(), "wb");
            // fclose is checked as well, because buffered bytes may only fail to be written at the
            // close.
            if (!out || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || fclose(out) != 0) {
                fprintf(stderr, "make_seed_corpus: cannot write %s\n", path.c_str());
                return 1;
            }
            written++;
        }
    }
    printf("%d seeds\n", written);
    return 0;
}
