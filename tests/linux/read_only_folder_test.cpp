// A folder that its user cannot write into (mode 0555). Root writes into any
// folder, so a child process drops to the user nobody first; then a new
// table and a table over an existing file both end in the open-failure box
// and FAILED, and nothing in the folder changes.
#include "ascii_server.h"
#include "tests/linux/probes.h"
#include "tests/runner/case_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

const uid_t NOBODY = 65534;
const int CHILD_SKIPPED = 77;
const char oldContent[] = "old rows\r\n";

struct Box {
    std::string text;
    uint32_t style;
};

// The prompt is answered Yes, every other box OK.
int32_t recordBox(void *userData, const char *text, const char *, uint32_t style)
{
    static_cast<std::vector<Box> *>(userData)->push_back({text ? text : "(null)", style});
    return style == ASCII_BOX_OVERWRITE ? ASCII_ANSWER_YES : ASCII_ANSWER_OK;
}

struct ReadOnlyCase {
    int32_t mode;
    const char *name;
    bool exists; // the prompt comes first, answered Yes
};

const ReadOnlyCase readOnlyCases[] = {
    {0, "new.csv", false},
    {1, "new.csv", false},
    {0, "old.csv", true},
    {1, "old.csv", true},
};

// Runs in the child, as nobody: every case, each problem as one line on
// report. The exit status is 0, or CHILD_SKIPPED with the reason as the line.
int exportAsNobody(const std::string &folder, int report)
{
    std::string lines;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) {
        lines = std::string("privileges cannot be dropped to nobody: ") + strerror(errno) + "\n";
        return write(report, lines.data(), lines.size()) < 0 ? 1 : CHILD_SKIPPED;
    }
    std::string probe = folder + "/probe";
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        close(fd);
        unlink(probe.c_str());
        lines = "the folder can still be written into after dropping privileges\n";
        return write(report, lines.data(), lines.size()) < 0 ? 1 : CHILD_SKIPPED;
    }

    AsciiHostString message = {HOST_MESSAGE_ID, "Table file: %s"};
    ModuleHandle module = ascii_hostCreateStringModule(&message, 1);
    ascii_set_rc_handle(module);
    for (const ReadOnlyCase &c : readOnlyCases) {
        std::string name = folder + "/" + c.name;
        std::string where = std::string(c.mode == 0 ? "full mode, " : "bare mode, ") + c.name + ": ";
        std::vector<Box> boxes;
        ascii_hostSetMessageHandler(recordBox, &boxes);
        Holdings before = holdings();
        DatabaseHandle db = ascii_serverOpenDatabase(0, 0, 0, c.mode);
        if (!db) {
            lines += where + "no database\n";
            continue;
        }
        if (ascii_serverCreateTable(db, name.c_str(), 0, 1) != SERVER_FAILED)
            lines += where + "the create did not fail\n";
        std::vector<uint32_t> styles;
        for (const Box &box : boxes) {
            styles.push_back(box.style);
            if (box.text != "Table file: " + name)
                lines += where + "a box says \"" + box.text + "\"\n";
        }
        if (styles != (c.exists ? std::vector<uint32_t>{ASCII_BOX_OVERWRITE, ASCII_BOX_OPEN_FAILURE}
                                  : std::vector<uint32_t>{ASCII_BOX_OPEN_FAILURE}))
            lines += where + "not the " + (c.exists ? "prompt and then the " : "") + "open-failure box\n";
        // A table without a file: counted and dropped.
        if (ascii_serverSetNumColumn(db, 1) != SERVER_OK || ascii_serverSendRow(db) != SERVER_OK ||
            ascii_serverCloseTable(db) != SERVER_OK || ascii_serverCloseDatabase(db) != SERVER_OK)
            lines += where + "a call after the failed create did not give OK\n";
        Holdings after = holdings();
        if (after.blocks != before.blocks || after.resources != before.resources ||
            after.descriptors != before.descriptors)
            lines += where + "something was left allocated or open\n";
    }
    ascii_hostSetMessageHandler(nullptr, nullptr);
    ascii_set_rc_handle(0);
    ascii_hostDestroyStringModule(module);
    return write(report, lines.data(), lines.size()) < 0 ? 1 : 0;
}

std::set<std::string> entriesOf(const std::string &folder)
{
    std::set<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir))
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

TEST(ReadOnlyFolder, OpenFailsWithItsBoxAndNothingIsWritten)
{
    // Nobody must reach the folder: the parent is opened up, the folder
    // itself is 0555 and its one file 0444.
    char base[] = "/tmp/ascii-read-only-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    ASSERT_EQ(chmod(base, 0755), 0);
    std::string folder = std::string(base) + "/folder";
    std::string old = folder + "/old.csv";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    int fd = open(old.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, oldContent, strlen(oldContent)), (ssize_t)strlen(oldContent));
    close(fd);
    ASSERT_EQ(chmod(old.c_str(), 0444), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        _exit(exportAsNobody(folder, report[1]));
    }
    close(report[1]);
    std::string lines;
    char buffer[512];
    ssize_t got;
    while ((got = read(report[0], buffer, sizeof buffer)) > 0)
        lines.append(buffer, (size_t)got);
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    std::set<std::string> left = entriesOf(folder);
    std::string kept;
    bool keptRead = readWholeFile(old, &kept);
    chmod(folder.c_str(), 0755);
    unlink(old.c_str());
    rmdir(folder.c_str());
    rmdir(base);

    ASSERT_TRUE(WIFEXITED(status)) << "the child did not end normally (status " << status << ")";
    if (WEXITSTATUS(status) == CHILD_SKIPPED)
        GTEST_SKIP() << lines;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(lines, "") << "as nobody in a read-only folder";
    EXPECT_EQ(left, std::set<std::string>{"old.csv"}) << "the folder changed";
    EXPECT_TRUE(keptRead);
    EXPECT_EQ(kept, oldContent) << "the existing file changed";
}

} // namespace
