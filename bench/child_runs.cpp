/*
 * Runs a command under a launcher program and brings back its wall time, CPU time, peak memory and
 * exit status. The launcher gets a descriptor number as its first argument, then the command, and
 * reports on that descriptor. runChild spawns it, drains any captured output, then the report, and
 * only then reaps it.
 */
#include "bench/child_runs.h"

#include <chrono>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

#define REPORT_FD 3 // where measured_child writes its line

// Reads the pipe to its end.
static void readAll(int fd, std::string *into)
{
    char piece[4096];
    ssize_t got;
    while ((got = read(fd, piece, sizeof piece)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        into->append(piece, (size_t)got);
    }
}

// "peak-kib N user-s S system-s S"
static bool takeReport(const std::string &line, ChildRun *run)
{
    long peak = 0;
    double user = 0, system = 0;
    if (sscanf(line.c_str(), "peak-kib %ld user-s %lf system-s %lf", &peak, &user, &system) != 3)
        return false;
    run->peakKiB = peak;
    run->cpuSeconds = user + system;
    return true;
}

// True means that a report arrived, whatever the exit status, so success still needs exitedWell.
// outputPath wins over captured; with neither, output is discarded. captured is appended to, not
// cleared.
bool runChild(const std::string &launcher, const std::vector<std::string> &args, const char *outputPath,
              std::string *captured, ChildRun *run, std::string *error)
{
    std::string reportFd = std::to_string(REPORT_FD);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(launcher.c_str()));
    argv.push_back(const_cast<char *>(reportFd.c_str()));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(0);

    bool capture = !outputPath && captured;
    int output[2] = {-1, -1}, report[2] = {-1, -1};
    if ((capture && pipe2(output, O_CLOEXEC) != 0) || pipe2(report, O_CLOEXEC) != 0) {
        *error = std::string("no pipe: ") + strerror(errno);
        // A valid output[0] here means the first pipe opened and the second failed.
        if (capture && output[0] >= 0) {
            close(output[0]);
            close(output[1]);
        }
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputPath)
        posix_spawn_file_actions_addopen(&actions, 1, outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    else if (capture)
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Comes after standard output is set up, since descriptor 3 may be one of the output pipe's
    // own ends, which this overwrites in the child.
    posix_spawn_file_actions_adddup2(&actions, report[1], REPORT_FD);

    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    // posix_spawnp returns the error number itself, so errno is not consulted.
    int failure = posix_spawnp(&pid, argv[0], &actions, 0, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With a write end still open in the parent, the reads below would never reach end of file.
    close(report[1]);
    if (capture)
        close(output[1]);
    if (failure) {
        close(report[0]);
        if (capture)
            close(output[0]);
        *error = launcher + ": " + strerror(failure);
        return false;
    }
    // The launcher holds standard output until it ends; its report is a
    // line, well within a pipe's room.
    if (capture) {
        // Read before waitpid: a child blocked on a full pipe would never exit.
        readAll(output[0], captured);
        close(output[0]);
    }
    std::string line;
    readAll(report[0], &line);
    close(report[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            *error = launcher + ": cannot be reaped: " + strerror(errno);
            return false;
        }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    run->seconds = took.count();
    // Death by signal 9 becomes 128 + 9 = 137, which exitText turns back into "signal 9".
    run->exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!takeReport(line, run)) {
        *error = args[0] + ": " + launcher + " reported nothing (" + exitText(*run) + ")";
        return false;
    }
    return true;
}

bool exitedWell(const ChildRun &run)
{
    return run.exitStatus == 0;
}

std::string exitText(const ChildRun &run)
{
    if (run.exitStatus > 128)
        return "signal " + std::to_string(run.exitStatus - 128);
    return "exit status " + std::to_string(run.exitStatus);
}
