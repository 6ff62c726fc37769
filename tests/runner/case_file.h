// The behaviour cases: calls to the library with their expected results,
// message boxes and file bytes, read from the .cases files that every
// build's test host runs unchanged. The format is described at the top of
// tests/cases/README.
#ifndef TESTS_RUNNER_CASE_FILE_H
#define TESTS_RUNNER_CASE_FILE_H

#include "tests/runner/whole_file.h"

#include <stdint.h>

#include <string>
#include <vector>

// A text argument: bytes, or the null pointer.
struct CaseText {
    bool isNull = false;
    std::string bytes;
};

enum CaseCall {
    CALL_VERSION,
    CALL_INIT,
    CALL_CLEANUP,
    CALL_RC,
    CALL_OPEN,
    CALL_CLOSEDB,
    CALL_CREATE,
    CALL_CLOSETABLE,
    CALL_NUM,
    CALL_STR,
    CALL_LONG,
    CALL_REPLACE,
    CALL_CURCOL,
    CALL_ROW,
    CALL_HEADER,
};

enum CaseFault {
    FAULT_ALLOC, // the n-th memory block asked for from now on is refused
    FAULT_WRITE, // streams opened from now on fail at disk byte n
    FAULT_OPEN,  // the next table stream open fails
    FAULT_CLOSE, // the next table stream close fails
    FAULT_RESOURCE, // the n-th resource looked up from now on is not found
};

enum StepKind {
    STEP_CALL,
    STEP_FILE,    // fixture: a file with the given bytes
    STEP_FOLDER,  // fixture: a folder
    STEP_EXPECT,  // the file holds exactly these bytes
    STEP_MISSING, // no file of that name exists
    STEP_FAULT,   // a fault of the Linux layer
};

struct CaseStep;

// A message box the call before it must show, and the scripted answer.
struct CaseBox {
    int line = 0;
    CaseText text;
    CaseText caption;
    uint32_t style = 0;
    int32_t answer = 0;           // 0: the box cannot be shown
    std::vector<CaseStep> inside; // steps the host takes while the box shows, before it answers
};

struct CaseStep {
    StepKind kind = STEP_CALL;
    int line = 0;
    CaseCall call = CALL_VERSION;
    std::string handleName;         // a database named in the case; empty when rawHandle is used
    uintptr_t rawHandle = 0;        // a handle given as a number
    std::vector<CaseText> texts;    // text arguments, in order
    std::vector<int64_t> numbers;   // number arguments, in order
    std::string moduleName;         // rc: the module; empty for zero
    bool expectsHandle = false;     // open: a non-zero handle, named handleName
    int64_t expectedResult = 0;     // the result the call must return
    std::vector<CaseBox> boxes;     // boxes the call shows, in order
    std::string path;               // fixtures and expectations
    std::string bytes;              // their bytes
    CaseFault fault = FAULT_ALLOC;  // STEP_FAULT
    int64_t faultArgument = 0;
};

// A string module a case may hand to the library.
struct CaseModule {
    std::string name;
    std::vector<std::pair<uint32_t, CaseText>> strings; // id and text
};

struct Case {
    std::string name;
    std::string file;
    int line = 0;
    bool linuxOnly = false; // holds on the Linux build only
    std::vector<CaseStep> steps;
};

struct CaseFile {
    std::vector<CaseModule> modules;
    std::vector<Case> cases;
};

// One line of a case file, joined with the lines a '+' carries it on to,
// split into tokens at blanks outside quotes and parentheses, its comment
// left out; line is where it starts.
struct CaseLine {
    int line = 0;
    std::vector<std::string> tokens;
};

// The lines of text that hold tokens (named file in messages); false with
// a message naming the line when a quote or parenthesis is left open.
bool splitCaseLines(const std::string &text, const std::string &file, std::vector<CaseLine> *lines,
                    std::string *error);

// A TEXT or BYTES token, as the README of tests/cases writes them.
bool parseCaseText(const std::string &token, CaseText *text);

// Reads the cases of text (named file in messages) into out; false with a
// message naming the line when the text is not well formed.
bool parseCaseFile(const std::string &text, const std::string &file, CaseFile *out, std::string *error);

// The names of the .cases files in folder, in byte order (none when the
// folder cannot be read).
std::vector<std::string> caseFileNames(const std::string &folder);

// Reads every .cases file of folder into files, one each, by parse (as
// parseCaseFile is called). False, with the message, at the first that
// cannot be read or is not well formed.
template <typename File, typename Parse>
bool readCaseFiles(const std::string &folder, std::vector<File> *files, Parse parse, std::string *error);


// Bytes as lowercase hex digits, two to a byte: how expectations are written.
std::string hex(const std::string &bytes);

template <typename File, typename Parse>
bool readCaseFiles(const std::string &folder, std::vector<File> *files, Parse parse, std::string *error)
{
    std::vector<std::string> names = caseFileNames(folder);
    files->clear();
    files->resize(names.size());
    for (size_t i = 0; i < names.size(); i++) {
        std::string text;
        if (!readWholeFile(folder + "/" + names[i], &text)) {
            *error = "cannot read " + names[i];
            return false;
        }
        if (!parse(text, names[i], &(*files)[i], error))
            return false;
    }
    return true;
}

#endif
