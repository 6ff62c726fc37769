// Faults injected into one realistic export, in full and in bare mode: every
// memory block the library asks for refused in turn, the table files' writes
// failed at every byte, an open and a close that fail. Each call must give
// its defined result, nothing may outlive the export (blocks, resources,
// file descriptors), and no call may say OK about bytes that are not on disk.
#include "ascii_server.h"
#include "platform/linux/faults.h"
#include "tests/linux/probes.h"
#include "tests/runner/case_file.h"

#include <ftw.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// ---- the export

enum class Step { Open, Create, Header, Num, Str, Long, Replace, CurCol, Row, CloseTable, CloseDb };

// The two tables: t.csv is new, u.csv exists and is replaced at the prompt.
const int NEW_TABLE = 0;
const int OLD_TABLE = 1;
const int NO_TABLE = -1;
const char *const tableNames[2] = {"t.csv", "u.csv"};
const char oldContent[] = "old rows\r\n";
const char hostMessage[] = "Table file: %s";

struct Call {
    Step step;
    int table;             // NEW_TABLE, OLD_TABLE or NO_TABLE
    std::string text;      // the value of a text call
    int32_t number;        // mode, values per row, value, index, count or quote flag
    std::string fromChars; // the replacement list of a Replace
    std::string toChars;
};

struct Shape {
    int32_t mode;      // 0: full mode, 1: bare mode
    int rows;          // rows of t.csv
    size_t longLength; // filler bytes in each row's long value
};

// A header, rows of every column kind (numbers at both ends of the range,
// quoted and plain texts with CR, LF, quotes and a double-byte pair, an
// escaped text with its replacement list, a count set by SetNumCurrCol),
// then a small second table over an existing file.
std::vector<Call> exportCalls(const Shape &shape)
{
    static const int32_t numbers[] = {INT32_MIN, 0, 41, INT32_MAX, -7, 1000000};
    std::vector<Call> calls;
    calls.push_back({Step::Open, NO_TABLE, "", shape.mode, "", ""});
    calls.push_back({Step::Create, NEW_TABLE, "", 5, "", ""});
    calls.push_back({Step::Header, NEW_TABLE, "", 13, "", ""});
    for (int r = 0; r < shape.rows; r++) {
        std::string n = std::to_string(r);
        calls.push_back({Step::Num, NEW_TABLE, "", numbers[r % 6], "", ""});
        calls.push_back({Step::Str, NEW_TABLE, "name " + n + ", \"said\"\r", 1, "", ""});
        calls.push_back({Step::Long, NEW_TABLE, "line\r\nbreak " + std::string(shape.longLength, (char)('a' + r % 26)),
                         0, "", ""});
        calls.push_back({Step::Replace, NEW_TABLE, "tab\there \"q\" back\\slash \x95\x5C\r\n", 1, "\t\r\n", "tr\x01"});
        if (r % 2 == 0)
            calls.push_back({Step::Num, NEW_TABLE, "", r, "", ""});
        else
            calls.push_back({Step::CurCol, NEW_TABLE, "", 5, "", ""});
        calls.push_back({Step::Row, NEW_TABLE, "", 0, "", ""});
    }
    calls.push_back({Step::CloseTable, NEW_TABLE, "", 0, "", ""});
    calls.push_back({Step::Create, OLD_TABLE, "", 2, "", ""});
    calls.push_back({Step::Str, OLD_TABLE, "x", 0, "", ""});
    calls.push_back({Step::Num, OLD_TABLE, "", 7, "", ""});
    calls.push_back({Step::Row, OLD_TABLE, "", 0, "", ""});
    calls.push_back({Step::CloseTable, OLD_TABLE, "", 0, "", ""});
    calls.push_back({Step::CloseDb, NO_TABLE, "", 0, "", ""});
    return calls;
}

struct Box {
    std::string text;
    std::string caption;
    uint32_t style;
    bool operator==(const Box &other) const
    {
        return text == other.text && caption == other.caption && style == other.style;
    }
};

void PrintTo(const Box &box, std::ostream *out)
{
    *out << "box \"" << box.text << "\", caption \"" << box.caption << "\", style " << box.style;
}

struct CallResult {
    int64_t result = 0;       // the handle for Open
    std::vector<Box> boxes;   // shown during the call
    bool streamFailed = false; // the table stream had failed when the call returned
};

struct ExportRun {
    std::vector<CallResult> calls; // one per call made: only the open when it gave 0
    std::string files[2];          // t.csv and u.csv afterwards
    bool present[2] = {false, false};
};

// The prompt is answered Yes, every other box OK.
int32_t answerBox(void *userData, const char *text, const char *caption, uint32_t style)
{
    ExportRun *run = static_cast<ExportRun *>(userData);
    run->calls.back().boxes.push_back({text ? text : "(null)", caption ? caption : "(null)", style});
    return style == ASCII_BOX_OVERWRITE ? ASCII_ANSWER_YES : ASCII_ANSWER_OK;
}

int64_t makeCall(const Call &call, DatabaseHandle db, const std::string &folder)
{
    std::string name = call.table == NO_TABLE ? "" : folder + "/" + tableNames[call.table];
    switch (call.step) {
    case Step::Open: return (int64_t)ascii_serverOpenDatabase(0, 0, 0, call.number);
    case Step::Create: return ascii_serverCreateTable(db, name.c_str(), 0, call.number);
    case Step::Header: return ascii_serverAppendExportInit(db, call.number);
    case Step::Num: return ascii_serverSetNumColumn(db, call.number);
    case Step::Str: return ascii_serverSetStrColumn(db, call.text.c_str(), call.number);
    case Step::Long: return ascii_serverSetLongColumn(db, call.text.c_str());
    case Step::Replace:
        return ascii_serverSetStrReplaceColumn(db, call.text.c_str(), call.number, call.fromChars.c_str(),
                                               call.toChars.c_str());
    case Step::CurCol: return ascii_serverSetNumCurrCol(db, call.number);
    case Step::Row: return ascii_serverSendRow(db);
    case Step::CloseTable: return ascii_serverCloseTable(db);
    case Step::CloseDb: return ascii_serverCloseDatabase(db);
    }
    return -1;
}

void writeFile(const std::string &path, const std::string &bytes)
{
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

// A scratch folder with the host's message module, and the export runner.
class ExportFaults : public testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/ascii-faults-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        AsciiHostString message = {HOST_MESSAGE_ID, hostMessage};
        module_ = ascii_hostCreateStringModule(&message, 1);
        ASSERT_NE(module_, 0u);
        ascii_set_rc_handle(module_);
    }

    void TearDown() override
    {
        resetPlatformFaults();
        ascii_hostSetMessageHandler(nullptr, nullptr);
        ascii_set_rc_handle(0);
        ascii_hostDestroyStringModule(module_);
        nftw(folder_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    std::string path(int table) const { return folder_ + "/" + tableNames[table]; }

    // Runs the export from fresh files: t.csv missing, u.csv with its old
    // rows. armBefore is called before each call, to set a fault; the
    // faults are cleared afterwards. Stops after an open that gave 0, as a
    // host does.
    ExportRun runExport(const std::vector<Call> &calls, const std::function<void(const Call &)> &armBefore)
    {
        unlink(path(NEW_TABLE).c_str());
        writeFile(path(OLD_TABLE), oldContent);
        ExportRun run;
        ascii_hostSetMessageHandler(answerBox, &run);
        DatabaseHandle db = 0;
        for (const Call &call : calls) {
            armBefore(call);
            run.calls.emplace_back();
            int64_t result = makeCall(call, db, folder_);
            run.calls.back().result = result;
            if (call.step == Step::Open) {
                db = (DatabaseHandle)result;
                if (!db)
                    break;
            }
            run.calls.back().streamFailed = streamHasFailed(db);
        }
        ascii_hostSetMessageHandler(nullptr, nullptr);
        for (int t = 0; t < 2; t++)
            run.present[t] = readWholeFile(path(t), &run.files[t]);
        return run;
    }

    // The fault-free run, which every faulty one is held against.
    ExportRun reference(const std::vector<Call> &calls)
    {
        ExportRun run = runExport(calls, [](const Call &) {});
        EXPECT_NE(run.calls[0].result, 0);
        for (size_t i = 1; i < run.calls.size(); i++) {
            EXPECT_EQ(run.calls[i].result, SERVER_OK) << "call " << i << " of the fault-free export";
            bool prompts = calls[i].step == Step::Create && calls[i].table == OLD_TABLE;
            EXPECT_EQ(run.calls[i].boxes, prompts ? std::vector<Box>{prompt()} : std::vector<Box>{}) << "call " << i;
        }
        EXPECT_TRUE(run.present[NEW_TABLE] && run.present[OLD_TABLE]);
        EXPECT_EQ(run.files[OLD_TABLE], "x,7\r\n");
        return run;
    }

    // The one box of the fault-free export: the prompt for u.csv.
    Box prompt() const { return {"Table file: " + path(OLD_TABLE), "Tovan", ASCII_BOX_OVERWRITE}; }
    Box openFailure(int table) const { return {"Table file: " + path(table), "Tovan", 0}; }

    std::string folder_;
    ModuleHandle module_ = 0;
};

const Shape fullSmall = {0, 6, 20};
const Shape bareSmall = {1, 6, 20};
// Past the stream's buffer several times over, so that bytes reach the
// disk, and can fail to, while rows are still being sent.
const Shape fullLarge = {0, 12, 12000};
const Shape bareLarge = {1, 12, 12000};

std::string modeName(const Shape &shape)
{
    return shape.mode == 0 ? "full mode" : "bare mode";
}

void PrintTo(const Shape &shape, std::ostream *out)
{
    *out << modeName(shape) << ", " << shape.rows << " rows";
}

// ---- every allocation refused in turn

class AllocationFaults : public ExportFaults, public testing::WithParamInterface<Shape> {};

// The n-th block refused, for n = 1, 2, ... until a run asks for fewer.
// Each refusal shows in exactly one place: the open gives 0 (the record,
// and in full mode the catalogue hold), a create fails without a box (the
// private copy of the name; the table then has no file), or the prompt
// shows the host's text unformatted (the block for the formatted text).
TEST_P(AllocationFaults, EachRefusalHasItsDefinedResultAndLeaksNothing)
{
    const Shape shape = GetParam();
    std::vector<Call> calls = exportCalls(shape);
    ExportRun good = reference(calls);
    int openFailures = 0;
    bool createFailed[2] = {false, false};
    bool unformattedPrompt = false;

    for (uint32_t n = 1;; n++) {
        ASSERT_LT(n, 100u) << "the export never stops asking for memory";
        SCOPED_TRACE("block " + std::to_string(n) + " refused, " + modeName(shape));
        Holdings before = holdings();
        ExportRun run = runExport(calls, [n](const Call &call) {
            if (call.step == Step::Open)
                platformFaults.failAllocation = n;
        });
        bool refused = platformFaults.failAllocation == 0;
        resetPlatformFaults();
        expectSameHoldings(before, holdings());
        if (!refused) {
            // Fewer than n blocks asked for: the fault-free export again.
            for (size_t i = 1; i < run.calls.size(); i++) {
                EXPECT_EQ(run.calls[i].result, SERVER_OK) << "call " << i;
                EXPECT_EQ(run.calls[i].boxes, good.calls[i].boxes) << "call " << i;
            }
            EXPECT_EQ(run.files[NEW_TABLE], good.files[NEW_TABLE]);
            EXPECT_EQ(run.files[OLD_TABLE], good.files[OLD_TABLE]);
            break;
        }

        int effects = 0;
        if (run.calls[0].result == 0) {
            // No database: nothing shown, no file made or touched.
            EXPECT_EQ(run.calls.size(), 1u) << "a host passes 0 to no call";
            EXPECT_TRUE(run.calls[0].boxes.empty());
            EXPECT_FALSE(run.present[NEW_TABLE]);
            EXPECT_EQ(run.files[OLD_TABLE], oldContent);
            openFailures++;
            continue;
        }
        ASSERT_EQ(run.calls.size(), calls.size());
        bool tableFailed[2] = {false, false};
        for (size_t i = 1; i < calls.size(); i++) {
            const Call &call = calls[i];
            const CallResult &got = run.calls[i];
            if (call.step == Step::Create && got.result == SERVER_FAILED) {
                EXPECT_TRUE(got.boxes.empty()) << "no box when the name cannot be copied";
                tableFailed[call.table] = createFailed[call.table] = true;
                effects++;
                continue;
            }
            // Every other call, those of a table without a file included.
            EXPECT_EQ(got.result, SERVER_OK) << "call " << i;
            if (got.boxes == good.calls[i].boxes)
                continue;
            ASSERT_EQ(got.boxes.size(), 1u) << "call " << i;
            Box unformatted = prompt();
            unformatted.text = hostMessage;
            EXPECT_EQ(got.boxes[0], unformatted) << "the prompt shows the host's text when no block holds it formatted";
            unformattedPrompt = true;
            effects++;
        }
        EXPECT_EQ(effects, 1) << "one refused block, one effect";
        if (tableFailed[NEW_TABLE]) {
            EXPECT_FALSE(run.present[NEW_TABLE]) << "no file for a table whose create failed";
        } else {
            EXPECT_EQ(run.files[NEW_TABLE], good.files[NEW_TABLE]);
        }
        EXPECT_EQ(run.files[OLD_TABLE], tableFailed[OLD_TABLE] ? std::string(oldContent) : good.files[OLD_TABLE]);
    }

    EXPECT_EQ(openFailures, shape.mode == 0 ? 2 : 1) << "the record, and in full mode the catalogue hold";
    EXPECT_TRUE(createFailed[NEW_TABLE]) << "the name copy of the new table was never refused";
    EXPECT_TRUE(createFailed[OLD_TABLE]) << "the name copy of the replaced table was never refused";
    EXPECT_TRUE(unformattedPrompt) << "the block of the prompt's text was never refused";
}

INSTANTIATE_TEST_SUITE_P(Modes, AllocationFaults, testing::Values(fullSmall, bareSmall),
                         [](const testing::TestParamInfo<Shape> &info) {
                             return info.param.mode == 0 ? std::string("FullMode") : std::string("BareMode");
                         });

// ---- writes failed at every byte

struct WriteSweep {
    Shape shape;
    const char *name;
    size_t stride;       // 1: every byte; more: every stride-th byte and the last 64
    bool rowsMustReport; // the table outgrows the stream's buffer, so some failures come before the close
};

void PrintTo(const WriteSweep &sweep, std::ostream *out)
{
    *out << sweep.name;
}

class WriteFaults : public ExportFaults, public testing::WithParamInterface<WriteSweep> {};

// Offsets 0 to the size of t.csv: every one, or for the large export every
// stride-th and the last 64, whose runs differ from their neighbours only
// in how many bytes land.
std::vector<int64_t> failureOffsets(size_t size, size_t stride)
{
    std::vector<int64_t> offsets;
    for (size_t n = 0; n <= size; n += stride)
        offsets.push_back((int64_t)n);
    for (size_t n = size > 64 ? size - 64 : 0; n <= size; n++)
        offsets.push_back((int64_t)n);
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    return offsets;
}

// Both table files fail at disk byte n. On disk is exactly the first n bytes
// of the fault-free file; the first row end after the stream has failed
// reports it, and so does every later one; the close reports it when a byte
// is missing and only then; no other call fails; no box is added.
TEST_P(WriteFaults, AreReportedAndNothingIsClaimedThatIsNotOnDisk)
{
    const WriteSweep sweep = GetParam();
    std::vector<Call> calls = exportCalls(sweep.shape);
    ExportRun good = reference(calls);
    int failedRows = 0;

    for (int64_t n : failureOffsets(good.files[NEW_TABLE].size(), sweep.stride)) {
        SCOPED_TRACE("disk byte " + std::to_string(n) + " fails, " + modeName(sweep.shape));
        Holdings before = holdings();
        ExportRun run = runExport(calls, [n](const Call &call) {
            if (call.step == Step::Open)
                platformFaults.failWriteAtByte = n;
        });
        resetPlatformFaults();
        expectSameHoldings(before, holdings());
        ASSERT_EQ(run.calls.size(), calls.size());

        bool everyCallOk = true;
        bool reported[2] = {false, false};
        for (size_t i = 1; i < calls.size(); i++) {
            const Call &call = calls[i];
            const CallResult &got = run.calls[i];
            EXPECT_EQ(got.boxes, good.calls[i].boxes) << "call " << i;
            everyCallOk = everyCallOk && got.result == SERVER_OK;
            if (call.step == Step::Row) {
                EXPECT_EQ(got.result, got.streamFailed ? SERVER_FAILED : SERVER_OK)
                    << "row end " << i << (got.streamFailed ? " after the stream failed" : " of a sound stream");
                if (reported[call.table]) {
                    EXPECT_EQ(got.result, SERVER_FAILED) << "row end " << i << " after a failure was reported";
                }
                if (got.result == SERVER_FAILED) {
                    reported[call.table] = true;
                    failedRows++;
                }
            } else if (call.step == Step::CloseTable) {
                size_t size = good.files[call.table].size();
                EXPECT_EQ(got.result, (size_t)n < size ? SERVER_FAILED : SERVER_OK)
                    << "closing a table of " << size << " bytes";
            } else {
                EXPECT_EQ(got.result, SERVER_OK) << "call " << i;
            }
        }
        for (int t = 0; t < 2; t++) {
            const std::string &whole = good.files[t];
            std::string landed = whole.substr(0, std::min((size_t)n, whole.size()));
            EXPECT_TRUE(run.files[t] == landed) << tableNames[t] << " holds " << run.files[t].size()
                                                << " bytes, expected the first " << landed.size() << " of "
                                                << whole.size();
        }
        if (everyCallOk) {
            EXPECT_TRUE(run.files[NEW_TABLE] == good.files[NEW_TABLE] && run.files[OLD_TABLE] == good.files[OLD_TABLE])
                << "every call said OK, so both files must be whole";
        }
    }
    if (sweep.rowsMustReport) {
        EXPECT_GT(failedRows, 0) << "no failure was ever reported by a row end";
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, WriteFaults,
                         testing::Values(WriteSweep{fullSmall, "FullModeEveryByte", 1, false},
                                         WriteSweep{bareSmall, "BareModeEveryByte", 1, false},
                                         WriteSweep{fullLarge, "FullModePastTheBuffer", 2503, true},
                                         WriteSweep{bareLarge, "BareModePastTheBuffer", 2503, true}),
                         [](const testing::TestParamInfo<WriteSweep> &info) { return std::string(info.param.name); });

// ---- an open and a close that fail

enum FileState { WHOLE, MISSING, OLD };

struct OpenCloseCase {
    const char *name;
    int32_t mode;
    bool failOpen;      // else the close fails
    Step armStep;       // the fault is set before this call...
    int armTable;       // ...of this table
    bool reported;      // that call gives FAILED; every other call OK
    FileState files[2]; // t.csv and u.csv afterwards
};

const OpenCloseCase openCloseCases[] = {
    // The open-failure box and FAILED; the table has no file, the next one is whole.
    {"OpenOfTheNewTableFullMode", 0, true, Step::Create, NEW_TABLE, true, {MISSING, WHOLE}},
    {"OpenOfTheNewTableBareMode", 1, true, Step::Create, NEW_TABLE, true, {MISSING, WHOLE}},
    // After Yes at the prompt: the existing file is left as it was.
    {"OpenAfterYesFullMode", 0, true, Step::Create, OLD_TABLE, true, {WHOLE, OLD}},
    {"OpenAfterYesBareMode", 1, true, Step::Create, OLD_TABLE, true, {WHOLE, OLD}},
    // Full mode closes at closetable and says so; the bytes went out first.
    {"CloseAtCloseTableFullMode", 0, false, Step::CloseTable, NEW_TABLE, true, {WHOLE, WHOLE}},
    // Bare mode writes out at closetable and closes at the next create or
    // at closedb, which report nothing.
    {"CloseAtTheNextCreateBareMode", 1, false, Step::CloseTable, NEW_TABLE, false, {WHOLE, WHOLE}},
    {"CloseAtCloseDbBareMode", 1, false, Step::CloseDb, NO_TABLE, false, {WHOLE, WHOLE}},
};

void PrintTo(const OpenCloseCase &c, std::ostream *out)
{
    *out << c.name;
}

class OpenCloseFaults : public ExportFaults, public testing::WithParamInterface<OpenCloseCase> {};

TEST_P(OpenCloseFaults, GiveTheirDefinedResultsAndLeakNothing)
{
    const OpenCloseCase &c = GetParam();
    std::vector<Call> calls = exportCalls({c.mode, 3, 20});
    ExportRun good = reference(calls);
    Holdings before = holdings();
    const Call *armedAt = nullptr;
    ExportRun run = runExport(calls, [&](const Call &call) {
        if (armedAt || call.step != c.armStep || call.table != c.armTable)
            return;
        armedAt = &call;
        (c.failOpen ? platformFaults.failOpen : platformFaults.failClose) = true;
    });
    EXPECT_FALSE(platformFaults.failOpen || platformFaults.failClose) << "the fault was never reached";
    resetPlatformFaults();
    expectSameHoldings(before, holdings());
    ASSERT_NE(armedAt, nullptr);
    ASSERT_EQ(run.calls.size(), calls.size());

    for (size_t i = 1; i < calls.size(); i++) {
        const Call &call = calls[i];
        bool failing = c.reported && &call == armedAt;
        EXPECT_EQ(run.calls[i].result, failing ? SERVER_FAILED : SERVER_OK) << "call " << i;
        std::vector<Box> boxes = good.calls[i].boxes;
        if (failing && c.failOpen)
            boxes.push_back(openFailure(call.table));
        EXPECT_EQ(run.calls[i].boxes, boxes) << "call " << i;
    }
    for (int t = 0; t < 2; t++) {
        switch (c.files[t]) {
        case WHOLE: EXPECT_EQ(run.files[t], good.files[t]) << tableNames[t]; break;
        case MISSING: EXPECT_FALSE(run.present[t]) << tableNames[t]; break;
        case OLD: EXPECT_EQ(run.files[t], oldContent) << tableNames[t]; break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenCloseFaults, testing::ValuesIn(openCloseCases),
                         [](const testing::TestParamInfo<OpenCloseCase> &info) { return std::string(info.param.name); });

} // namespace
