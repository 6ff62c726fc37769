// Both tools writing into a folder someone else can write into: the
// temporaries swapped while a table is written, and another user's process
// that swaps every temporary name it sees for a link to a file of the
// user's. Nothing is ever written through a link, no link is renamed into
// place, and no table whose rows were lost is reported written.
#include "tests/cli/import_fixture.h"

#include <errno.h>
#include <grp.h>
#include <signal.h>
#include <sys/inotify.h>
#include <time.h>

namespace {

void pause(int ms)
{
    struct timespec time = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&time, 0);
}

// The files inside the private folders of folder, by "FOLDER/NAME".
std::vector<std::string> privateFiles(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (struct dirent *entry = readdir(dir)) {
            if (strncmp(entry->d_name, ".tmp-", 5) != 0)
                continue;
            if (DIR *inner = opendir((folder + "/" + entry->d_name).c_str())) {
                while (struct dirent *file = readdir(inner))
                    if (strcmp(file->d_name, ".") != 0 && strcmp(file->d_name, "..") != 0)
                        names.push_back(std::string(entry->d_name) + "/" + file->d_name);
                closedir(inner);
            }
        }
        closedir(dir);
    }
    return names;
}

// Every name in folder that is a symbolic link.
std::vector<std::string> linksIn(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (struct dirent *entry = readdir(dir)) {
            struct stat info;
            if (lstat((folder + "/" + entry->d_name).c_str(), &info) == 0 && S_ISLNK(info.st_mode))
                names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class HostileFolder : public AsciiImport {
protected:
    void SetUp() override
    {
        AsciiImport::SetUp();
        write("victim", "theirs\n");
        chmod(path("victim").c_str(), 0600);
    }
    // The victim as it must stay.
    void expectVictimUntouched()
    {
        EXPECT_EQ(fileHex("victim"), hex("theirs\n"));
        struct stat info;
        ASSERT_EQ(stat(path("victim").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
    // Starts program with args, its standard error into the file "stderr".
    pid_t start(const char *program, std::vector<std::string> args)
    {
        return startProgram(program, args, "/dev/null", path("stderr"));
    }
};

// Each tool stopped once its temporary for t.csv holds rows; the temporary
// is swapped for a link to the victim, and the tool goes on. The table
// fails, saying so; its previous file stays; the next table is written.
TEST_F(HostileFolder, ATemporarySwappedForALinkFailsItsTableAndTheVictimIsUntouched)
{
    std::string db = model("CREATE TABLE t (a, b);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500000)"
                           " INSERT INTO t SELECT i, 'some text of a row' FROM n;"
                           "CREATE TABLE u (x); INSERT INTO u VALUES (1);");
    // The table files --csv converts: the same rows.
    ASSERT_EQ(run({db, path("in"), "--quiet"}).status, 0);
    struct Case {
        const char *tool;
        const char *program;
        std::vector<std::string> args;
        std::string folder; // where the tool writes
        std::string failure;
        std::string u;      // u.csv, written
    };
    const Case cases[] = {
        {"ascii-export", ASCII_EXPORT, {db, path("out"), "--overwrite=yes"}, "out",
         "ascii-export: table t: t.csv was not put in place: its temporary file was replaced or removed while it "
         "was written; nothing was renamed\n",
         "310d0a"},
        {"ascii-import --csv", ASCII_IMPORT, {"--csv=" + path("pg"), "--overwrite=yes", path("in")}, "pg",
         "ascii-import: t.csv: " + path("pg/t.csv") +
             " was not put in place: its temporary file was replaced or removed while it was written; nothing was "
             "renamed\n",
         "780d0a310d0a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool);
        ASSERT_EQ(mkdir(path(c.folder).c_str(), 0777), 0);
        write(c.folder + "/t.csv", "old\r\n");
        pid_t child = start(c.program, c.args);
        std::string temporary;
        for (int i = 0; i < 20000 && temporary.empty(); i++) {
            for (const std::string &name : privateFiles(path(c.folder))) {
                struct stat info;
                if (name.size() > 6 && name.substr(name.size() - 6) == "/t.csv" &&
                    stat(path(c.folder + "/" + name).c_str(), &info) == 0 && info.st_size > 65536)
                    temporary = path(c.folder + "/" + name);
            }
            if (temporary.empty())
                pause(1);
        }
        ASSERT_FALSE(temporary.empty());
        kill(child, SIGSTOP);
        EXPECT_EQ(fileHex(c.folder + "/t.csv"), hex("old\r\n")) << "the table ended before it was stopped";
        ASSERT_EQ(unlink(temporary.c_str()), 0);
        ASSERT_EQ(symlink(path("victim").c_str(), temporary.c_str()), 0);
        kill(child, SIGCONT);
        EXPECT_EQ(statusOf(child), 1);
        std::string err;
        readWholeFile(path("stderr"), &err);
        EXPECT_EQ(err, c.failure);
        expectVictimUntouched();
        EXPECT_EQ(fileHex(c.folder + "/t.csv"), hex("old\r\n"));
        EXPECT_EQ(fileHex(c.folder + "/u.csv"), c.u);
        EXPECT_TRUE(linksIn(path(c.folder)).empty());
        EXPECT_TRUE(privateFiles(path(c.folder)).empty());
    }
}

const uid_t NOBODY = 65534;

// The other user's process: watches the folders and swaps every temporary
// name that appears (the private folders, and a temporary made beside its
// final name) for a link to victim, and tries to plant a link inside a
// private folder. Writes a byte on ready once it watches; runs until killed.
[[noreturn]] void swapAsNobody(const std::vector<std::string> &folders, const std::string &victim, int ready)
{
    if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
        _exit(77);
    int watch = inotify_init1(IN_CLOEXEC);
    std::vector<int> watched; // beside folders
    for (const std::string &folder : folders)
        watched.push_back(watch < 0 ? -1 : inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO));
    if (watch < 0 || std::count(watched.begin(), watched.end(), -1) > 0)
        _exit(78);
    if (::write(ready, "r", 1) != 1)
        _exit(79);
    alignas(struct inotify_event) char events[65536];
    for (unsigned n = 0;; ) {
        ssize_t got = read(watch, events, sizeof events);
        if (got <= 0)
            continue;
        for (char *p = events; p < events + got;) {
            struct inotify_event *event = (struct inotify_event *)p;
            p += sizeof *event + event->len;
            if (event->len == 0 || !strstr(event->name, ".tmp-") || strstr(event->name, ".moved-"))
                continue;
            size_t folder = std::find(watched.begin(), watched.end(), event->wd) - watched.begin();
            if (folder == folders.size())
                continue;
            std::string name = folders[folder] + "/" + event->name;
            (void)symlink(victim.c_str(), (name + "/t.csv").c_str()); // refused: the folder is private
            std::string away = name + ".moved-" + std::to_string(n++);
            if (rename(name.c_str(), away.c_str()) == 0)
                (void)symlink(victim.c_str(), name.c_str());
        }
    }
}

// Run as root, each tool writes a few times into a folder of mode 0777 (not
// sticky) that the other user's process watches. Where the machine cannot
// drop to nobody the test is skipped.
TEST_F(HostileFolder, AnotherUsersProcessSwappingNamesForLinksChangesNothingOfTheUsers)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the other user's process as nobody";
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0); // nobody reaches the shared folder, not the victim
    ASSERT_EQ(run({"--sample", path("in"), "--quiet"}).status, 0);
    // The sample's texts are CP932, two of its bytes no character of it.
    const std::vector<std::string> csvOptions = {"--encoding=CP932", "--encoding-errors=replace", "--quiet",
                                                 path("in")};
    std::vector<std::string> clean = {"--csv=" + path("clean-pg")}, shared = {"--csv=" + path("shared-pg")};
    clean.insert(clean.end(), csvOptions.begin(), csvOptions.end());
    shared.insert(shared.end(), csvOptions.begin(), csvOptions.end());
    shared.push_back("--overwrite=yes");
    ASSERT_EQ(import(clean).status, 0);
    const std::vector<std::string> folders = {path("shared-export"), path("shared-pg")};
    for (const std::string &folder : folders) {
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    }

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t hostile = fork();
    ASSERT_GE(hostile, 0);
    if (hostile == 0) {
        close(ready[0]);
        swapAsNobody(folders, path("victim"), ready[1]);
    }
    close(ready[1]);
    char byte;
    if (read(ready[0], &byte, 1) != 1) {
        close(ready[0]);
        int status = statusOf(hostile);
        GTEST_SKIP() << "the other user's process could not start as nobody (status " << status << ")";
    }
    close(ready[0]);

    struct Round {
        const char *tool;
        const char *program;
        std::vector<std::string> args;
        std::string folder; // where it writes
        std::string clean;  // the files a run with no one else in the folder writes
    };
    const Round rounds[] = {
        {"ascii-export", ASCII_EXPORT, {"--sample", path("shared-export"), "--overwrite=yes", "--quiet"},
         "shared-export", "in"},
        {"ascii-import --csv", ASCII_IMPORT, shared, "shared-pg", "clean-pg"},
    };
    for (int repeat = 0; repeat < 4; repeat++) {
        for (const Round &r : rounds) {
            SCOPED_TRACE(std::string(r.tool) + ", run " + std::to_string(repeat + 1));
            Outcome outcome = runProgram(r.program, r.args);
            expectVictimUntouched();
            // Whatever the other process did, no final name is a link of
            // the tool's making, and every file it reports is whole.
            for (const std::string &link : linksIn(path(r.folder)))
                EXPECT_NE(link.find(".tmp-"), std::string::npos) << link << " is a link";
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            if (outcome.status != 0)
                continue;
            DIR *dir = opendir(path(r.clean).c_str());
            ASSERT_NE(dir, nullptr);
            while (struct dirent *entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name[0] != '.') {
                    EXPECT_TRUE(fileHex(r.folder + "/" + name) == fileHex(r.clean + "/" + name)) << name;
                }
            }
            closedir(dir);
        }
    }
    kill(hostile, SIGKILL);
    statusOf(hostile);
    expectVictimUntouched();
    // The other process did swap names: what it moved away is still there.
    int moved = 0;
    for (const std::string &folder : folders)
        if (DIR *dir = opendir(folder.c_str())) {
            while (struct dirent *entry = readdir(dir))
                moved += strstr(entry->d_name, ".moved-") != nullptr;
            closedir(dir);
        }
    EXPECT_GT(moved, 0);
}

} // namespace
