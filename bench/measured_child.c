/* measured_child: runs a command as its own child and reports what the
 * kernel counted for it. Linux gives a child the peak memory of whatever it
 * shared with its parent until its exec, so a command started straight from
 * a larger program reads at least that program's size; started from this
 * small one it reads its own.
 *
 * Usage: measured_child FD COMMAND [ARG]...
 * Once the command has ended, one line "peak-kib N user-s S system-s S"
 * goes to the file descriptor FD, which the command does not inherit. The
 * exit status is the command's, 128 and the signal's number when a signal
 * ended it, or 127 when it could not be started. */
#define _DEFAULT_SOURCE /* wait4 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: measured_child FD COMMAND [ARG]...\n");
        return 127;
    }
    int report = atoi(argv[1]);
    if (report < 3 || fcntl(report, F_SETFD, FD_CLOEXEC) != 0) {
        fprintf(stderr, "measured_child: %s is no open file descriptor\n", argv[1]);
        return 127;
    }
    pid_t pid = fork();
    if (pid < 0) {
        fprintf(stderr, "measured_child: cannot fork: %s\n", strerror(errno));
        return 127;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        fprintf(stderr, "measured_child: cannot run %s: %s\n", argv[2], strerror(errno));
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) {
            fprintf(stderr, "measured_child: cannot wait for %s: %s\n", argv[2], strerror(errno));
            return 127;
        }
    char line[128];
    int length = snprintf(line, sizeof line, "peak-kib %ld user-s %ld.%06ld system-s %ld.%06ld\n", usage.ru_maxrss,
                          (long)usage.ru_utime.tv_sec, (long)usage.ru_utime.tv_usec, (long)usage.ru_stime.tv_sec,
                          (long)usage.ru_stime.tv_usec);
    if (write(report, line, (size_t)length) != length)
        return 127;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
