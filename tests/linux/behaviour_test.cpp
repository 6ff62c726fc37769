// Runs every behaviour case of tests/cases against the Linux build, each in
// a fresh folder, and checks that no memory block or module outlives it.
#include "ascii_server.h"
#include "platform/linux/faults.h"
#include "platform/linux/handles.h"
#include "tests/runner/case_name.h"
#include "tests/runner/case_runner.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Turns each parsed case into one gtest run. loadAllCases hands out pointers into the case files,
// the suite at the end makes one test of each, and the test passes the case, the server calls, the
// host and the box script to runCase, which reports what went wrong as texts. The host carries a
// case's modules, folders and faults over to the Linux build, while message boxes reach the script
// through answerFromScript.
class LinuxCaseHost : public CaseHost {
public:
    ModuleHandle openModule(const CaseModule &module) override
    {
        std::vector<AsciiHostString> strings;
        // The pointers borrow the bytes of module.strings, so the loop must go by reference and
        // not over copies; a null text goes over as nullptr, which keeps it apart from an empty
        // one.
        for (const auto &s : module.strings)
            strings.push_back({s.first, s.second.isNull ? nullptr : s.second.bytes.c_str()});
        return ascii_hostCreateStringModule(strings.data(), (uint32_t)strings.size());
    }
    void closeModule(ModuleHandle module) override { ascii_hostDestroyStringModule(module); }
    bool makeFolder(const std::string &path) override { return mkdir(path.c_str(), 0777) == 0; }
    bool injectFault(CaseFault fault, int64_t argument) override
    {
        // Faults go into the shared platformFaults; the open and close faults are plain flags and
        // ignore the argument.
        switch (fault) {
        case FAULT_ALLOC: platformFaults.failAllocation = (uint32_t)argument; break;
        case FAULT_WRITE: platformFaults.failWriteAtByte = argument; break;
        case FAULT_OPEN: platformFaults.failOpen = true; break;
        case FAULT_CLOSE: platformFaults.failClose = true; break;
        case FAULT_RESOURCE: platformFaults.failResource = (uint32_t)argument; break;
        }
        return true;
    }
    void clearFaults() override { resetPlatformFaults(); }
};

int32_t answerFromScript(void *userData, const char *text, const char *caption, uint32_t style)
{
    return static_cast<BoxScript *>(userData)->answer(text, caption, style);
}

struct LoadedCase {
    const CaseFile *file;
    const Case *c;
};

// Every case file, read once and kept for the whole run.
std::vector<LoadedCase> loadAllCases()
{
    // Static because each LoadedCase points into this vector and is used until the last test has
    // run.
    static std::vector<CaseFile> files;
    std::string error;
    if (!readCaseFiles(CASES_DIR, &files, parseCaseFile, &error)) {
        fprintf(stderr, "%s\n", error.c_str());
        abort();
    }
    std::vector<LoadedCase> cases;
    for (const CaseFile &file : files)
        for (const Case &c : file.cases)
            cases.push_back({&file, &c});
    return cases;
}

// Names the case when a test fails, instead of dumping its bytes.
void PrintTo(const LoadedCase &loaded, std::ostream *out)
{
    *out << loaded.c->file << ":" << loaded.c->line << " " << loaded.c->name;
}

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

class BehaviourCase : public testing::TestWithParam<LoadedCase> {};

TEST_P(BehaviourCase, Holds)
{
    const LoadedCase &loaded = GetParam();
    char folder[] = "/tmp/ascii-case-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    char home[4096];
    ASSERT_NE(getcwd(home, sizeof home), nullptr);
    ASSERT_EQ(chdir(folder), 0);

    // Counted before the case, so that the checks below compare with this start and not with zero.
    uint32_t blocksBefore = liveHandleCount(HANDLE_MEMORY);
    uint32_t resourcesBefore = liveHandleCount(HANDLE_RESOURCE);
    LinuxCaseHost host;
    BoxScript script;
    ascii_hostSetMessageHandler(answerFromScript, &script);
    std::vector<std::string> problems;
    ServerCalls calls;
    std::string error;
    ASSERT_TRUE(loadServerCalls(&calls, "", &error)) << error;
    runCase(*loaded.file, *loaded.c, calls, &host, &script, &problems);
    // The script is a local of this test, so the handler must not go on pointing to it.
    ascii_hostSetMessageHandler(nullptr, nullptr);

    EXPECT_EQ(liveHandleCount(HANDLE_MEMORY), blocksBefore) << "memory blocks leaked";
    EXPECT_EQ(liveHandleCount(HANDLE_RESOURCE), resourcesBefore) << "resources not freed";
    for (const std::string &problem : problems)
        ADD_FAILURE() << loaded.c->file << " " << problem;

    ASSERT_EQ(chdir(home), 0);
    // FTW_DEPTH visits the contents before their folder, so remove finds it empty; with FTW_PHYS
    // links are removed, not followed.
    nftw(folder, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

INSTANTIATE_TEST_SUITE_P(Cases, BehaviourCase, testing::ValuesIn(loadAllCases()), caseName<LoadedCase>);

} // namespace
