// Running one behaviour case.
#include "case_runner.h"

#include <stdio.h>

#include <map>

// Plays one case against the library through the ServerCalls table and collects mismatches as
// text. runCase makes the modules and walks the steps; runStep prepares or checks files, sets
// faults, or queues a call's boxes in BoxScript, makes the call and compares its result. While a
// call runs, BoxScript::answer checks a box against the queue and may run nested steps, which
// re-enter runStep with the same CaseState. The queues therefore form a stack, innermost call on
// top, and each expect needs its finish. A mismatch lets the case go on; a step that cannot be
// carried out ends it.
std::string hexOf(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        if (!hex.empty())
            hex += ' ';
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex.empty() ? "(empty)" : hex;
}

// Hex keeps blanks, line ends and control bytes visible: a CR and LF read hex(0D 0A). Null is kept
// apart from an empty text.
static std::string describe(const CaseText &text)
{
    return text.isNull ? std::string("null") : "hex(" + hexOf(text.bytes) + ")";
}

static std::string describe(const char *text)
{
    CaseText t;
    t.isNull = text == 0;
    if (text)
        t.bytes = text;
    return describe(t);
}

// Null matches null alone, not an empty text. Otherwise actual counts up to its terminating zero,
// so expected bytes with a zero inside do not match.
static bool sameText(const CaseText &expected, const char *actual)
{
    if (expected.isNull || !actual)
        return expected.isNull && !actual;
    return expected.bytes == actual;
}

// Opens a level for the call about to be made, even when it expects no box, so that a nested call
// cannot use up the boxes of the call around it.
void BoxScript::expect(const std::vector<CaseBox> &boxes)
{
    pending_.emplace_back(boxes.begin(), boxes.end());
}

int32_t BoxScript::answer(const char *text, const char *caption, uint32_t style)
{
    // When the innermost call has no box left, the box is noted as unexpected and gets 0, the
    // answer of a box that cannot be shown.
    if (pending_.empty() || pending_.back().empty()) {
        char styleText[16];
        snprintf(styleText, sizeof styleText, "0x%X", (unsigned)style);
        problems_.push_back("unexpected box: text " + describe(text) + ", caption " + describe(caption) +
                            ", style " + styleText);
        return 0;
    }
    // Copied and taken off before the nested steps run, because they push and pop levels of
    // pending_ and a reference into it might not last.
    CaseBox box = pending_.back().front();
    pending_.back().pop_front();
    std::string where = "line " + std::to_string(box.line) + ": box ";
    if (!sameText(box.text, text))
        problems_.push_back(where + "text " + describe(text) + ", expected " + describe(box.text));
    if (!sameText(box.caption, caption))
        problems_.push_back(where + "caption " + describe(caption) + ", expected " + describe(box.caption));
    if (box.style != style)
        problems_.push_back(where + "style " + std::to_string(style) + ", expected " + std::to_string(box.style));
    // The mismatches of this box are recorded by now, so they come before those of its nested
    // steps.
    if (!box.inside.empty() && runInside)
        runInside(box.inside);
    return box.answer;
}

// Looks at the front box of the innermost call and leaves it queued; refuse takes it off.
bool BoxScript::nextIsUnshown() const
{
    return !pending_.empty() && !pending_.back().empty() && pending_.back().front().answer == 0;
}

// Drops the front box without comparing its text, caption or style, and does nothing when none is
// waiting.
void BoxScript::refuse()
{
    if (!pending_.empty() && !pending_.back().empty())
        pending_.back().pop_front();
}

// Reports the boxes left on the innermost level, removes that level and hands over the problems
// gathered so far. With no level open it just hands over, as in the last call from runCase.
void BoxScript::finish(std::vector<std::string> *problems)
{
    if (!pending_.empty()) {
        for (const CaseBox &box : pending_.back())
            problems_.push_back("line " + std::to_string(box.line) + ": box not shown");
        pending_.pop_back();
    }
    problems->insert(problems->end(), problems_.begin(), problems_.end());
    problems_.clear();
}

namespace {

struct CaseState {
    std::map<std::string, DatabaseHandle> databases; // by name, dead ones included
    std::map<std::string, bool> open;                // by name: not yet closed
    std::map<std::string, ModuleHandle> modules;     // by name
    // Set by runInside, which returns nothing to the step loop because the library's call lies
    // between them.
    bool stopped = false;                            // a step inside a box could not go on
};

// The pointer leads into the step's own string, so it holds while the step lives and is unchanged.
const char *textArgument(const CaseStep &step, size_t i)
{
    return step.texts[i].isNull ? 0 : step.texts[i].bytes.c_str();
}

// The call's handle argument: a named database, or a raw number.
bool handleArgument(const CaseStep &step, CaseState *state, DatabaseHandle *db, std::string *problem)
{
    if (step.handleName.empty()) {
        *db = step.rawHandle;
        return true;
    }
    // A name is known once an open has given it a non-zero handle; before that, using it ends the
    // case.
    auto found = state->databases.find(step.handleName);
    if (found == state->databases.end()) {
        *problem = "no database " + step.handleName;
        return false;
    }
    *db = found->second;
    return true;
}

// Makes the call and gives its result; false when the case is broken.
bool makeCall(const CaseStep &step, const ServerCalls &calls, CaseState *state, int64_t *result,
              std::string *problem)
{
    DatabaseHandle db = 0;
    // open is left out though it carries a name, since that name enters databases when the call
    // has succeeded.
    bool needsHandle = step.call != CALL_VERSION && step.call != CALL_INIT && step.call != CALL_CLEANUP &&
                       step.call != CALL_RC && step.call != CALL_OPEN;
    if (needsHandle && !handleArgument(step, state, &db, problem))
        return false;
    const std::vector<int64_t> &n = step.numbers;
    switch (step.call) {
    case CALL_VERSION: *result = calls.version(); break;
    case CALL_INIT: *result = calls.init((uintptr_t)n[0]); break;
    case CALL_CLEANUP: *result = calls.cleanup(); break;
    case CALL_RC: {
        ModuleHandle module = 0;
        if (!step.moduleName.empty()) {
            // A module the host could not make is stored as 0, and that matters first when an rc
            // step asks for it.
            auto found = state->modules.find(step.moduleName);
            if (found == state->modules.end() || !found->second) {
                *problem = "module " + step.moduleName + " could not be made";
                return false;
            }
            module = found->second;
        }
        calls.setRcHandle(module);
        *result = 0;
        break;
    }
    case CALL_OPEN: {
        DatabaseHandle opened = calls.openDatabase(0x1111, 0x2222, 0x3333, (int32_t)n[0]);
        if (opened) {
            state->databases[step.handleName] = opened;
            state->open[step.handleName] = true;
        }
        *result = (int64_t)opened;
        break;
    }
    case CALL_CLOSEDB:
        *result = calls.closeDatabase(db);
        // The name counts as closed whatever the call returned, so runCase does not report or
        // close it again. A raw handle has no name to mark.
        if (!step.handleName.empty())
            state->open[step.handleName] = false;
        break;
    case CALL_CREATE: *result = calls.createTable(db, textArgument(step, 0), 0x4444, (int32_t)n[0]); break;
    case CALL_CLOSETABLE: *result = calls.closeTable(db); break;
    case CALL_NUM: *result = calls.setNumColumn(db, (int32_t)n[0]); break;
    case CALL_STR: *result = calls.setStrColumn(db, textArgument(step, 0), (int32_t)n[0]); break;
    case CALL_LONG: *result = calls.setLongColumn(db, textArgument(step, 0)); break;
    case CALL_REPLACE:
        *result = calls.setStrReplaceColumn(db, textArgument(step, 0), (int32_t)n[0], textArgument(step, 1),
                                            textArgument(step, 2));
        break;
    case CALL_CURCOL: *result = calls.setNumCurrCol(db, (int32_t)n[0]); break;
    case CALL_ROW: *result = calls.sendRow(db); break;
    case CALL_HEADER: *result = calls.appendExportInit(db, (int32_t)n[0]); break;
    }
    return true;
}

// Runs one step; false when the case cannot go on.
bool runStep(const CaseStep &step, const ServerCalls &calls, CaseHost *host, BoxScript *script, CaseState *state,
             std::vector<std::string> *problems)
{
    std::string where = "line " + std::to_string(step.line) + ": ";
    std::string bytes;
    switch (step.kind) {
    case STEP_FILE: {
        FILE *file = fopen(step.path.c_str(), "wb");
        bool good = file && fwrite(step.bytes.data(), 1, step.bytes.size(), file) == step.bytes.size();
        // The stream is closed even after a failed write, and the result of fclose counts because
        // buffered bytes may first be written there.
        if (file && fclose(file) != 0)
            good = false;
        if (!good)
            problems->push_back(where + "cannot make the file " + step.path);
        return good;
    }
    case STEP_FOLDER:
        if (!host->makeFolder(step.path)) {
            problems->push_back(where + "cannot make the folder " + step.path);
            return false;
        }
        return true;
    case STEP_EXPECT:
        if (!readWholeFile(step.path, &bytes))
            problems->push_back(where + step.path + " cannot be read");
        else if (bytes != step.bytes)
            problems->push_back(where + step.path + " holds " + hexOf(bytes) + ", expected " + hexOf(step.bytes));
        // A wrong or unreadable file is a finding and no reason to stop, unlike a fixture that
        // could not be made.
        return true;
    case STEP_MISSING:
        if (readWholeFile(step.path, &bytes))
            problems->push_back(where + step.path + " exists, expected none");
        return true;
    case STEP_FAULT:
        if (!host->injectFault(step.fault, step.faultArgument)) {
            problems->push_back(where + "this build cannot inject that fault");
            return false;
        }
        return true;
    case STEP_CALL: break;
    }

    // Queued before the call, because the boxes come up while it runs.
    script->expect(step.boxes);
    int64_t result = 0;
    std::string problem;
    if (!makeCall(step, calls, state, &result, &problem)) {
        // Takes the level off though no call was made; otherwise it would stay on the stack for
        // later calls.
        script->finish(problems);
        problems->push_back(where + problem);
        return false;
    }
    script->finish(problems); // each box problem names its own line
    // With expectsHandle a non-zero value is enough. rc gives no result to compare, so the 0 from
    // makeCall is ignored.
    if (step.call == CALL_OPEN) {
        if (step.expectsHandle && result == 0)
            problems->push_back(where + "open gave 0, expected a handle");
        else if (!step.expectsHandle && result != step.expectedResult)
            problems->push_back(where + "open gave " + std::to_string(result) + ", expected " +
                                std::to_string(step.expectedResult));
    } else if (step.call != CALL_RC && result != step.expectedResult) {
        problems->push_back(where + "result " + std::to_string(result) + ", expected " +
                            std::to_string(step.expectedResult));
    }
    return true;
}

} // namespace

void runCase(const CaseFile &file, const Case &c, const ServerCalls &calls, CaseHost *host, BoxScript *script,
             std::vector<std::string> *problems)
{
    CaseState state;
    for (const CaseModule &module : file.modules)
        state.modules[module.name] = host->openModule(module);
    // Each case starts as a host that has not yet set a module.
    calls.setRcHandle(0);
    // A box's steps run from inside the call that shows it; the case stops
    // once the box has been answered when one of them cannot go on.
    script->runInside = [&](const std::vector<CaseStep> &steps) {
        for (const CaseStep &step : steps) {
            // Once stopped is set, enclosing boxes skip the rest of their steps too, and the loop
            // over c.steps ends when the current call returns.
            if (state.stopped || !runStep(step, calls, host, script, &state, problems)) {
                state.stopped = true;
                break;
            }
        }
    };
    for (const CaseStep &step : c.steps)
        if (!runStep(step, calls, host, script, &state, problems) || state.stopped)
            break;
    // The function refers to state and problems of this run, so it must not outlive it.
    script->runInside = nullptr;
    // Done before the databases are closed, so that a fault still waiting does not hit those
    // calls.
    host->clearFaults();
    for (const auto &open : state.open) {
        if (!open.second)
            continue;
        problems->push_back("database " + open.first + " is still open at the end");
        // A box shown by this close finds no level queued and is noted as unexpected; the finish
        // below collects it.
        calls.closeDatabase(state.databases[open.first]);
    }
    script->finish(problems);
    // Reset before the modules are closed, so that the library is not left with the handle of a
    // closed one.
    calls.setRcHandle(0);
    for (const auto &module : state.modules)
        if (module.second)
            host->closeModule(module.second);
}
