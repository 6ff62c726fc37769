// What the tests of ascii-export share: a temporary folder per test, small
// SQLite models made from SQL, the program run as a user runs it, and its
// files read back as hex.
#ifndef TESTS_CLI_CLI_FIXTURE_H
#define TESTS_CLI_CLI_FIXTURE_H

#include "tests/runner/case_runner.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

extern char **environ;

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Starts program with args and returns at once; the child's standard
// streams are the descriptors in, out and err.
inline pid_t startProgram(const char *program, std::vector<std::string> args, int in, int out, int err)
{
    args.insert(args.begin(), program);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    pid_t child = -1;
    EXPECT_EQ(posix_spawn(&child, program, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The same with standard input from /dev/null, output into outFile and
// errors into errFile (made or emptied).
inline pid_t startProgram(const char *program, std::vector<std::string> args, const std::string &outFile,
                          const std::string &errFile)
{
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_TRUE(in >= 0 && out >= 0 && err >= 0);
    pid_t child = startProgram(program, args, in, out, err);
    close(in);
    close(out);
    close(err);
    return child;
}

// Waits for a child: its exit status, or 128 and the signal that ended it.
inline int statusOf(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class AsciiExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/ascii-export-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0); }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    // A model file made from SQL.
    std::string model(const std::string &sql, const std::string &name = "model.db")
    {
        std::string file = path(name);
        sqlite3 *db = 0;
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        char *message = 0;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), 0, 0, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
        return file;
    }

    // Runs the program with standard input from /dev/null: no terminal.
    Outcome run(std::vector<std::string> args) { return runProgram(ASCII_EXPORT, args); }

    Outcome runProgram(const char *program, std::vector<std::string> args)
    {
        std::string outFile = path("stdout"), errFile = path("stderr");
        Outcome result;
        result.status = statusOf(startProgram(program, args, outFile, errFile));
        readWholeFile(outFile, &result.out);
        readWholeFile(errFile, &result.err);
        unlink(outFile.c_str());
        unlink(errFile.c_str());
        return result;
    }

    std::string fileHex(const std::string &name)
    {
        std::string bytes;
        if (!readWholeFile(path(name), &bytes))
            return "(no file)";
        return hex(bytes);
    }

    bool exists(const std::string &name)
    {
        struct stat info;
        return stat(path(name).c_str(), &info) == 0;
    }

    void write(const std::string &name, const std::string &bytes)
    {
        FILE *f = fopen(path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }

    std::string dir_;
};

#endif
