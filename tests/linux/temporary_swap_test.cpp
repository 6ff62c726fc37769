// The tools' temporary-and-rename rule driving the library as a host does,
// with the temporary's name, or the private folder's, swapped between two
// rows by someone who can reach them: a table whose temporary is no longer
// the file written fails and nothing is renamed; what only the folder's
// name went through changes nothing; nothing is ever written through a
// link.
#include "ascii_server.h"
#include "tests/runner/case_file.h"
#include "tools/common/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const char *handedName; // the one name the prompt is answered Yes for

int32_t answerForTheTemporary(void *, const char *text, const char *, uint32_t style)
{
    if (style == ASCII_BOX_OVERWRITE)
        return handedName && strcmp(text, handedName) == 0 ? ASCII_ANSWER_YES : ASCII_ANSWER_CANCEL;
    return ASCII_ANSWER_OK;
}

std::string contents(const std::string &path)
{
    std::string bytes;
    return readWholeFile(path, &bytes) ? bytes : "(none)";
}

void put(const std::string &path, const char *bytes, mode_t mode)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes, strlen(bytes)), (ssize_t)strlen(bytes));
    close(fd);
    chmod(path.c_str(), mode);
}

mode_t modeOf(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool isLink(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

class TemporarySwap : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/ascii-swap-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        base_ = name;
        out_ = base_ + "/out";
        victim_ = base_ + "/victim";
        ASSERT_EQ(mkdir(out_.c_str(), 0777), 0);
        put(victim_, "theirs\n", 0600);
        // Every box's text is the file's name alone, as the tools have it.
        AsciiHostString message = {HOST_MESSAGE_ID, "%s"};
        module_ = ascii_hostCreateStringModule(&message, 1);
        ascii_set_rc_handle(module_);
        ascii_hostSetMessageHandler(answerForTheTemporary, nullptr);
    }
    void TearDown() override
    {
        ascii_hostSetMessageHandler(nullptr, nullptr);
        ascii_set_rc_handle(0);
        ascii_hostDestroyStringModule(module_);
        handedName = nullptr;
        ASSERT_EQ(system(("rm -rf '" + base_ + "'").c_str()), 0);
    }
    // The private folder's name in out_, while there is one.
    std::string privateFolder()
    {
        std::string found;
        if (DIR *dir = opendir(out_.c_str())) {
            while (struct dirent *entry = readdir(dir))
                if (strncmp(entry->d_name, ".tmp-", 5) == 0)
                    found = entry->d_name;
            closedir(dir);
        }
        return found;
    }
    std::string base_, out_, victim_;
    ModuleHandle module_ = 0;
};

enum Swap {
    NO_SWAP,
    TEMPORARY_FOR_A_LINK,  // its name now a link to the victim
    TEMPORARY_FOR_A_FILE,  // another regular file renamed over it
    TEMPORARY_REMOVED,
    FOLDER_FOR_A_LINK,     // the private folder renamed away, its name a link to the victim's folder
    FINAL_NAME_FOR_A_LINK, // a link to the victim planted at the final name
};

struct SwapCase {
    const char *what;
    Swap swap;
    bool beforeTheOpen; // swapped before the library opens the name, not between two rows
    bool renamed;       // the table's file took its final name
};

const SwapCase swapCases[] = {
    {"no swap", NO_SWAP, false, true},
    {"the temporary swapped for a link", TEMPORARY_FOR_A_LINK, false, false},
    {"the temporary swapped for a link before the open", TEMPORARY_FOR_A_LINK, true, false},
    {"the temporary swapped for another file", TEMPORARY_FOR_A_FILE, false, false},
    {"the temporary swapped for another file before the open", TEMPORARY_FOR_A_FILE, true, false},
    {"the temporary removed", TEMPORARY_REMOVED, false, false},
    {"the private folder's name swapped for a link", FOLDER_FOR_A_LINK, false, true},
    {"a link planted at the final name", FINAL_NAME_FOR_A_LINK, false, true},
};

// Someone who can reach the names swaps one.
void swapNames(Swap swap, const std::string &base, const std::string &out, const std::string &folder,
               const std::string &victim)
{
    std::string inside = out + "/" + folder + "/t.csv";
    switch (swap) {
    case NO_SWAP:
        break;
    case TEMPORARY_FOR_A_LINK:
        ASSERT_EQ(unlink(inside.c_str()), 0);
        ASSERT_EQ(symlink(victim.c_str(), inside.c_str()), 0);
        break;
    case TEMPORARY_FOR_A_FILE:
        put(base + "/other", "other\r\n", 0644);
        ASSERT_EQ(rename((base + "/other").c_str(), inside.c_str()), 0);
        break;
    case TEMPORARY_REMOVED:
        ASSERT_EQ(unlink(inside.c_str()), 0);
        break;
    case FOLDER_FOR_A_LINK:
        ASSERT_EQ(rename((out + "/" + folder).c_str(), (base + "/moved").c_str()), 0);
        ASSERT_EQ(symlink(base.c_str(), (out + "/" + folder).c_str()), 0);
        break;
    case FINAL_NAME_FOR_A_LINK:
        ASSERT_EQ(unlink((out + "/t.csv").c_str()), 0);
        ASSERT_EQ(symlink(victim.c_str(), (out + "/t.csv").c_str()), 0);
        break;
    }
}

TEST_F(TemporarySwap, ATableIsRenamedOnlyWhenItsTemporaryIsTheFileWritten)
{
    for (const SwapCase &c : swapCases) {
        SCOPED_TRACE(c.what);
        std::string final = out_ + "/t.csv";
        put(final, "old\r\n", 0640);
        WorkFolder work;
        Temporary temporary;
        std::string why;
        ASSERT_TRUE(openWorkFolder(out_, &work, &why)) << why;
        ASSERT_TRUE(reserveTemporary(&work, "t.csv", &temporary, &why)) << why;
        std::string folder = privateFolder();
        ASSERT_FALSE(folder.empty());
        handedName = temporary.path.c_str();
        if (c.beforeTheOpen)
            swapNames(c.swap, base_, out_, folder, victim_);
        DatabaseHandle db = ascii_serverOpenDatabase(0, 0, 0, 0);
        // A link is never opened through; another file is, by its name.
        bool linked = c.beforeTheOpen && c.swap == TEMPORARY_FOR_A_LINK;
        EXPECT_EQ(ascii_serverCreateTable(db, temporary.path.c_str(), 0, 1), linked ? SERVER_FAILED : SERVER_OK);
        ascii_serverSetNumColumn(db, 1);
        EXPECT_EQ(ascii_serverSendRow(db), SERVER_OK);
        if (!c.beforeTheOpen)
            swapNames(c.swap, base_, out_, folder, victim_);
        ascii_serverSetNumColumn(db, 2);
        EXPECT_EQ(ascii_serverSendRow(db), SERVER_OK);
        EXPECT_EQ(ascii_serverCloseTable(db), SERVER_OK);
        EXPECT_EQ(ascii_serverCloseDatabase(db), SERVER_OK);

        bool committed = commitTemporary(&temporary, "t.csv", 0640, &why);
        EXPECT_EQ(committed, c.renamed) << why;
        if (!committed) {
            EXPECT_NE(why.find("temporary file was replaced or removed while it was written; nothing was renamed"),
                      std::string::npos)
                << why;
        }
        discardTemporary(&temporary);
        closeWorkFolder(&work);

        EXPECT_EQ(contents(victim_), "theirs\n");
        EXPECT_EQ(modeOf(victim_), 0600u);
        EXPECT_FALSE(isLink(final));
        EXPECT_EQ(contents(final), c.renamed ? "1\r\n2\r\n" : "old\r\n");
        EXPECT_EQ(modeOf(final), 0640u);
        // The private folder goes, unless its name was swapped: then the
        // link stands and the folder itself, empty, is where it was moved.
        if (c.swap == FOLDER_FOR_A_LINK) {
            EXPECT_TRUE(isLink(out_ + "/" + folder));
            EXPECT_EQ(rmdir((base_ + "/moved").c_str()), 0) << "the moved folder is left, empty";
            unlink((out_ + "/" + folder).c_str());
        }
        EXPECT_EQ(privateFolder(), "");
        unlink(final.c_str());
    }
}

// A whole file from memory takes the same way, and a link at its final name
// is refused before anything is made.
TEST_F(TemporarySwap, AFileFromMemoryIsWrittenByTheSameRule)
{
    std::string why;
    ASSERT_TRUE(writeFileReplacing(out_, "schema.sql", "-- one\n", FileIdentity(), &why)) << why;
    EXPECT_EQ(contents(out_ + "/schema.sql"), "-- one\n");
    ASSERT_EQ(symlink(victim_.c_str(), (out_ + "/load.sql").c_str()), 0);
    EXPECT_FALSE(writeFileReplacing(out_, "load.sql", "-- two\n", FileIdentity(), &why));
    EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
    EXPECT_EQ(contents(victim_), "theirs\n");
    EXPECT_EQ(privateFolder(), "");
}

// What killed runs left: the files in their private folders, an empty or
// closed private folder by its name, and temporaries of the older kind.
TEST_F(TemporarySwap, WhatKilledRunsLeftIsListedAndNotTouched)
{
    ASSERT_EQ(mkdir((out_ + "/.tmp-Ab12Cd").c_str(), 0700), 0);
    put(out_ + "/.tmp-Ab12Cd/t.csv", "half", 0600);
    put(out_ + "/.tmp-Ab12Cd/schema.sql", "half", 0600);
    ASSERT_EQ(mkdir((out_ + "/.tmp-Zz99Yy").c_str(), 0700), 0);
    put(out_ + "/.u.csv.tmp-Qq11Rr", "half", 0600);
    put(out_ + "/.tmp-file00", "not a folder", 0600); // a private folder's name, but a file
    put(out_ + "/t.csv", "1\r\n", 0644);
    std::vector<std::string> expected = {".tmp-Ab12Cd/schema.sql", ".tmp-Ab12Cd/t.csv", ".tmp-Zz99Yy",
                                         ".u.csv.tmp-Qq11Rr"};
    EXPECT_EQ(leftTemporaries(out_), expected);
    // A run's own folder is made after the list is taken, and goes at its end.
    WorkFolder work;
    std::string why;
    ASSERT_TRUE(openWorkFolder(out_, &work, &why)) << why;
    closeWorkFolder(&work);
    EXPECT_EQ(leftTemporaries(out_), expected);
    EXPECT_EQ(contents(out_ + "/.tmp-Ab12Cd/t.csv"), "half");
}

} // namespace
