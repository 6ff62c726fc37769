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
        args.insert(args.begin(), program);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        std::string outFile = path("stdout"), errFile = path("stderr");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        Outcome result;
        pid_t child;
        EXPECT_EQ(posix_spawn(&child, program, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(child, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
