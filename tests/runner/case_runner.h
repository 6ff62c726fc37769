// Runs behaviour cases against the library through a table of its
// exports, so that every build's test host runs the same data.
#ifndef TESTS_RUNNER_CASE_RUNNER_H
#define TESTS_RUNNER_CASE_RUNNER_H

#include "ascii_server.h"
#include "case_file.h"
#include "tests/runner/server_calls.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

// The boxes a call is expected to show. The host's box handler asks it for
// each box the library shows. A call made from inside a box expects boxes
// of its own until its finish: the script keeps one list per call that
// runs, the innermost last.
class BoxScript {
public:
    void expect(const std::vector<CaseBox> &boxes);
    // Checks a box the library shows, takes the box's own steps through
    // runInside while it shows, and gives the scripted answer.
    int32_t answer(const char *text, const char *caption, uint32_t style);
    // Whether the next box is scripted as one that cannot be shown; a host
    // that must refuse a box before it is filled in asks this, then refuses.
    bool nextIsUnshown() const;
    void refuse();
    // Problems so far, and whether every box the innermost call expects was
    // shown; ends that call's list.
    void finish(std::vector<std::string> *problems);

    // Takes the steps of a box while it shows; set by runCase.
    std::function<void(const std::vector<CaseStep> &)> runInside;

private:
    std::vector<std::deque<CaseBox>> pending_;
    std::vector<std::string> problems_;
};

// What differs between the builds' test hosts.
class CaseHost {
public:
    virtual ~CaseHost() {}
    // A resource module holding the module's strings; 0 when none can be had.
    virtual ModuleHandle openModule(const CaseModule &module) = 0;
    virtual void closeModule(ModuleHandle module) = 0;
    // Makes a folder; false when it cannot.
    virtual bool makeFolder(const std::string &path) = 0;
    // Injects a fault; false when this build cannot.
    virtual bool injectFault(CaseFault fault, int64_t argument) = 0;
    // Back to no faults.
    virtual void clearFaults() = 0;
};

// Runs one case in the current folder, which should be empty; problems
// found are appended, each naming its line. Boxes reach script.
void runCase(const CaseFile &file, const Case &c, const ServerCalls &calls, CaseHost *host, BoxScript *script,
             std::vector<std::string> *problems);

// The bytes as hex, for messages.
std::string hexOf(const std::string &bytes);

#endif
