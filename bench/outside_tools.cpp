// The outside tools: started as child processes, their times read back
// (Python) or measured around the whole run (sqlite3).
#include "bench/outside_tools.h"
#include "bench/workload_model.h"
#include "bench/writers.h"

#include <chrono>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

// Times how long python3 and the sqlite3 shell take to write the workload as CSV. Both timing
// functions put their input into the given folder, start the tool through runChild, collect one
// time per write and remove their files again. A tool that is missing or fails is no error for the
// caller: the reason goes into notMeasured and seconds stays empty. The size of the written file
// is read before the file is removed.
extern char **environ;

// Runs args (the program looked up in PATH) with stdin from /dev/null and
// stdout into output, or to /dev/null when output is null. False, with
// errno's text in error, when the program cannot be started.
static bool runChild(const std::vector<std::string> &args, std::string *output, int &status, std::string &error)
{
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(0);

    // Close-on-exec keeps both pipe ends out of the child; the copy that adddup2 makes as its
    // descriptor 1 does not carry the flag and stays open.
    int ends[2] = {-1, -1};
    if (output && pipe2(ends, O_CLOEXEC) != 0) {
        error = strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int failure = posix_spawnp(&pid, argv[0], &actions, 0, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before the loop below: while it is open, read
    // never reports the end of the output.
    if (output)
        close(ends[1]);
    if (failure) {
        if (output)
            close(ends[0]);
        error = strerror(failure);
        return false;
    }
    // The output is read to its end before the wait. The other way round, a child that fills the
    // pipe would block on writing while this program waits for it to exit.
    if (output) {
        char piece[4096];
        ssize_t got;
        while ((got = read(ends[0], piece, sizeof piece)) != 0) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            output->append(piece, (size_t)got);
        }
        close(ends[0]);
    }
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            error = strerror(errno);
            return false;
        }
    return true;
}

// Takes the raw status from waitpid, which holds either an exit code or a signal: "exit status 1"
// or "signal 9".
static std::string exitText(int status)
{
    char text[64];
    if (WIFEXITED(status))
        snprintf(text, sizeof text, "exit status %d", WEXITSTATUS(status));
    else
        snprintf(text, sizeof text, "signal %d", WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return text;
}

static bool exitedWell(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ToolTimes timePythonCsv(const Workload &work, const std::string &folder, const std::string &script, int repeat)
{
    ToolTimes times;
    std::string pool = folder + "/ascii_bench_pool.txt";
    std::string picks = folder + "/ascii_bench_picks.bin";
    std::string out = folder + "/ascii_bench_python.csv";
    if (!writePoolFiles(work, pool, picks)) {
        times.notMeasured = "cannot write its input into " + folder;
        return times;
    }
    std::string output, error;
    int status = 0;
    // The script gets the number of writes and times each one itself, so Python's start-up is not
    // part of the figures.
    bool started = runChild({"python3", script, pool, picks, out, std::to_string(repeat)}, &output, status, error);
    if (!started) {
        times.notMeasured = "no python3 (" + error + ")";
    } else if (!exitedWell(status)) {
        times.notMeasured = "python3 " + script + " failed (" + exitText(status) + ")";
    } else {
        // One line "seconds S" per write.
        for (size_t at = 0; (at = output.find("seconds ", at)) != std::string::npos; at++)
            times.seconds.push_back(strtod(output.c_str() + at + 8, 0));
        // There must be one time for each write asked for: two "seconds" lines with a repeat of 3
        // are refused, and the two times are dropped rather than used as if complete.
        if ((int)times.seconds.size() != repeat) {
            times.notMeasured = "python3 printed no times";
            times.seconds.clear();
        }
        times.bytes = fileSize(out);
    }
    remove(pool.c_str());
    remove(picks.c_str());
    remove(out.c_str());
    return times;
}

ToolTimes timeSqliteCsv(const Workload &work, const std::string &folder, int repeat)
{
    ToolTimes times;
    std::string output, error;
    int status = 0;
    // Asked before the database is made, so that a machine without sqlite3 is not kept busy
    // storing the workload for nothing.
    if (!runChild({"sqlite3", "-version"}, 0, status, error)) {
        times.notMeasured = "no sqlite3 command (" + error + ")";
        return times;
    }
    std::string database = folder + "/ascii_bench.db";
    std::string out = folder + "/ascii_bench_sqlite.csv";
    // The path stands between single quotes in the .output command below, where a quote of its own
    // would end it early.
    if (out.find('\'') != std::string::npos) {
        times.notMeasured = "the folder's name holds a quote";
        return times;
    }
    std::string why;
    if (!storeWorkloadModel(work, database, why)) {
        times.notMeasured = why;
        remove(database.c_str());
        return times;
    }
    for (int run = 0; run < repeat; run++) {
        // Each run writes a new file, and removing the old one stays outside the measured time.
        remove(out.c_str());
        auto start = std::chrono::steady_clock::now();
        bool started = runChild({"sqlite3", database, ".mode csv", ".output '" + out + "'", "SELECT * FROM t"}, 0,
                                status, error);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // One failed run discards the times of the earlier ones too, so the result is either
        // complete or not measured.
        if (!started || !exitedWell(status)) {
            times.notMeasured = "sqlite3 failed (" + (started ? exitText(status) : error) + ")";
            times.seconds.clear();
            break;
        }
        times.seconds.push_back(took.count());
    }
    // Each run replaces the file, so this is the size the last one left.
    times.bytes = fileSize(out);
    remove(out.c_str());
    remove(database.c_str());
    return times;
}
