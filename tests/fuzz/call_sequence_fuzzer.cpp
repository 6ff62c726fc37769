// The call-sequence fuzzer: turns its input into a sequence of calls (opens
// in either mode, tables, every column call with arbitrary bytes, rows,
// headers, closes), runs it against the library and against the oracle, and
// stops at the first difference in a result, a message box or a file's bytes.
#include "ascii_server.h"
#include "tests/fuzz/call_decoder.h"
#include "tests/linux/code_path_option.h"
#include "tests/oracle/format_oracle.h"
#include "tests/runner/whole_file.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Each input becomes a setup and a list of calls, and the setup's files are laid out in a
// temporary folder that is made the working directory, so relative names land there. callLibrary
// runs the calls in order, while recordBox gathers the message boxes in Boxes and answers them.
// Databases still open are then closed, the hooks taken back and the folder emptied into a map.
// Only then does runOracle give its outcome, which is compared in the order results, boxes, files;
// differ prints the calls and aborts.
struct Boxes {
    std::vector<OracleBox> shown;
    int32_t answer = 0; // for the overwrite prompt of the call that runs
};

// Copies the strings into the list, so nothing depends on the caller's pointers after the return.
// A null text is recorded as empty, but a null caption keeps its own flag and so differs from an
// empty one.
int32_t recordBox(void *userData, const char *text, const char *caption, uint32_t style)
{
    Boxes *boxes = (Boxes *)userData;
    OracleBox box;
    box.text = text ? text : "";
    box.captionNull = caption == nullptr;
    box.caption = caption ? caption : "";
    box.style = style;
    boxes->shown.push_back(box);
    return style == ASCII_BOX_OVERWRITE ? boxes->answer : ASCII_ANSWER_OK;
}

// The library gets a C string, so it sees the bytes up to the first NUL; the pointer lives as long
// as the call's text.
const char *textOf(const OracleText &t) { return t.null ? nullptr : t.bytes.c_str(); }

// A handle that no open gave: slot bits the layer never reached.
const DatabaseHandle neverIssued = 0x7FFF0FFF;

// Apart from the two special values, database is an index into opened, counted in order of the
// opens. It is not range-checked here, so a call may only name an open that has already run.
DatabaseHandle handleOf(const std::vector<DatabaseHandle> &opened, int database)
{
    if (database == ORACLE_ZERO_HANDLE)
        return 0;
    if (database == ORACLE_NEVER_ISSUED)
        return neverIssued;
    return opened[database];
}

// An open is reported as 1 or 0, not as its handle, so the comparison does not depend on the
// handle values the library picks.
int64_t callLibrary(const OracleCall &c, std::vector<DatabaseHandle> *opened, std::vector<bool> *closed,
                    Boxes *boxes)
{
    if (c.kind == ORACLE_OPEN) {
        DatabaseHandle db = ascii_serverOpenDatabase(0, 0, 0, c.number);
        // A failed open takes an entry too, or later indexes would shift. It counts as closed from
        // the start, so the final clean-up passes over it.
        opened->push_back(db);
        closed->push_back(db == 0);
        return db != 0;
    }
    DatabaseHandle db = handleOf(*opened, c.database);
    switch (c.kind) {
    case ORACLE_CLOSE_DATABASE:
        // Marked whatever the close returns. The handle stays in opened, so a later call on this
        // index still reaches the library with the closed handle.
        if (c.database >= 0)
            (*closed)[c.database] = true;
        return ascii_serverCloseDatabase(db);
    case ORACLE_CREATE_TABLE:
        // Set before the call, because recordBox reads it while the call is still running.
        boxes->answer = c.answer;
        return ascii_serverCreateTable(db, c.file.c_str(), 0, c.number);
    case ORACLE_CLOSE_TABLE: return ascii_serverCloseTable(db);
    case ORACLE_NUM_COLUMN: return ascii_serverSetNumColumn(db, c.number);
    case ORACLE_STR_COLUMN: return ascii_serverSetStrColumn(db, textOf(c.text), c.number);
    case ORACLE_LONG_COLUMN: return ascii_serverSetLongColumn(db, textOf(c.text));
    case ORACLE_REPLACE_COLUMN:
        return ascii_serverSetStrReplaceColumn(db, textOf(c.text), c.number, textOf(c.from), textOf(c.to));
    case ORACLE_SEND_ROW: return ascii_serverSendRow(db);
    case ORACLE_HEADER: return ascii_serverAppendExportInit(db, c.number);
    case ORACLE_SET_COUNT: return ascii_serverSetNumCurrCol(db, c.number);
    case ORACLE_OPEN: break;
    }
    return -1;
}

// The regular files of the folder and of its subfolders, by relative name;
// removes them as it goes.
void takeFiles(const std::string &folder, const std::string &prefix, std::map<std::string, std::string> *files)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (struct dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "/" + name;
        struct stat info;
        // lstat does not follow links: a link to a folder is unlinked like a file and never walked
        // into.
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            // The prefix grows with the depth: a.csv inside sub is stored as sub/a.csv. The
            // subfolder must be emptied first, as rmdir takes only an empty one.
            takeFiles(path, prefix + name + "/", files);
            rmdir(path.c_str());
        } else {
            readWholeFile(path, &(*files)[prefix + name]);
            unlink(path.c_str());
        }
    }
    closedir(dir);
}

// Two hex digits a byte, so line ends and control bytes show in the report: "a," CR LF becomes
// 612c0d0a. The unsigned loop variable keeps bytes from 0x80 up from being sign-extended.
std::string shown(const std::string &bytes)
{
    std::string text;
    char hex[4];
    for (unsigned char c : bytes) {
        snprintf(hex, sizeof hex, "%02x", c);
        text += hex;
    }
    return text;
}

// abort is what libFuzzer records as a crash, keeping the input that led to it.
[[noreturn]] void differ(const std::vector<OracleCall> &calls, const std::string &what)
{
    fprintf(stderr, "library and oracle differ: %s\ncalls:\n", what.c_str());
    for (size_t i = 0; i < calls.size(); i++)
        fprintf(stderr, "  %zu: %s\n", i, describeCall(calls[i]).c_str());
    abort();
}

std::string workFolder; // made at the first input, removed at exit

// Only the emptying matters here; the contents read are dropped. abort runs no exit handlers, so
// the folder stays behind after a finding.
void removeWorkFolder()
{
    std::map<std::string, std::string> files;
    takeFiles(workFolder, "", &files);
    rmdir(workFolder.c_str());
}

} // namespace

// --code-path=NAME, taken out before libFuzzer reads its flags: the run
// holds that path to the oracle, or ends at once as skipped where the
// library cannot take it.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    switch (takeCodePathOption(argc, *argv, "call_sequence_fuzzer", nullptr)) {
    case CODE_PATH_MISSING: exit(CODE_PATH_SKIPPED);
    case CODE_PATH_WRONG: exit(2);
    default: return 0;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (workFolder.empty()) {
        char name[] = "/tmp/ascii-fuzz-XXXXXX";
        if (!mkdtemp(name))
            abort();
        workFolder = name;
        // Registered after workFolder was constructed, so it runs before that string is destroyed.
        atexit(removeWorkFolder);
    }
    OracleSetup setup;
    std::vector<OracleCall> calls;
    decodeCalls(data, size, &setup, &calls);

    // The folder as the setup has it (an input that stopped early may have left files).
    std::map<std::string, std::string> stale;
    takeFiles(workFolder, "", &stale);
    // Folders come before files, since fopen creates no missing folder.
    for (const std::string &folder : setup.folders)
        mkdir((workFolder + "/" + folder).c_str(), 0777);
    for (const auto &file : setup.files) {
        FILE *f = fopen((workFolder + "/" + file.first).c_str(), "wb");
        fwrite(file.second.data(), 1, file.second.size(), f);
        fclose(f);
    }
    char home[4096];
    // The working directory belongs to the whole process, so the old one is kept and restored
    // after the calls.
    if (!getcwd(home, sizeof home) || chdir(workFolder.c_str()) != 0)
        abort();

    // The message points into setup, which outlives the module.
    AsciiHostString message = {HOST_MESSAGE_ID, setup.message.c_str()};
    ModuleHandle module = ascii_hostCreateStringModule(&message, 1);
    Boxes boxes;
    ascii_hostSetMessageHandler(recordBox, &boxes);
    ascii_set_rc_handle(module);

    std::vector<int64_t> results;
    std::vector<DatabaseHandle> opened;
    std::vector<bool> closed;
    for (const OracleCall &c : calls)
        results.push_back(callLibrary(c, &opened, &closed, &boxes));
    // Done before the files are taken. These closes have no entry in results, but the handler is
    // still set, so a box they show is recorded and compared.
    for (size_t i = 0; i < opened.size(); i++)
        if (!closed[i])
            ascii_serverCloseDatabase(opened[i]);

    // The library lets go of the module before it is destroyed, and of boxes before it goes out of
    // scope.
    ascii_set_rc_handle(0);
    ascii_hostSetMessageHandler(nullptr, nullptr);
    ascii_hostDestroyStringModule(module);
    if (chdir(home) != 0)
        abort();
    std::map<std::string, std::string> files;
    takeFiles(workFolder, "", &files);

    OracleOutcome expected = runOracle(setup, calls);
    for (size_t i = 0; i < calls.size(); i++)
        if (results[i] != expected.results[i])
            differ(calls, "call " + std::to_string(i) + " gave " + std::to_string(results[i]) + ", expected " +
                              std::to_string(expected.results[i]));
    // Runs to the longer list, so a differing box is reported ahead of a differing count: with 2
    // shown and 3 expected, boxes 0 and 1 are compared first and index 2 reports the counts.
    for (size_t i = 0; i < boxes.shown.size() || i < expected.boxes.size(); i++) {
        if (i >= boxes.shown.size() || i >= expected.boxes.size())
            differ(calls, "the library showed " + std::to_string(boxes.shown.size()) + " boxes, expected " +
                              std::to_string(expected.boxes.size()));
        const OracleBox &got = boxes.shown[i], &want = expected.boxes[i];
        if (got.text != want.text || got.captionNull != want.captionNull || got.caption != want.caption ||
            got.style != want.style)
            differ(calls, "box " + std::to_string(i) + ": '" + got.text + "' / '" + got.caption + "' / " +
                              std::to_string(got.style) + ", expected '" + want.text + "' / '" + want.caption +
                              "' / " + std::to_string(want.style));
    }
    // This pass finds missing and changed files; the one after it finds files only the library
    // made.
    for (const auto &file : expected.files) {
        auto found = files.find(file.first);
        if (found == files.end())
            differ(calls, "no file " + file.first);
        if (found->second != file.second)
            differ(calls, "file " + file.first + " holds " + shown(found->second) + ", expected " +
                              shown(file.second));
    }
    for (const auto &file : files)
        if (!expected.files.count(file.first))
            differ(calls, "a file " + file.first + " the oracle does not have");
    return 0;
}
