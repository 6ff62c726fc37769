/*
 * Locks a folder between runs with flock on the folder's own descriptor, so no lock file is made.
 * lockFolder tries without blocking and sleeps between tries until the timeout; the descriptor it
 * leaves in FolderLock holds the lock until unlockFolder closes it.
 */
#include "tools/common/folder_lock.h"

#include "tools/common/progress.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

bool lockFolder(const std::string &folder, FolderUse use, int timeoutMs, FolderLock *lock, std::string *why)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *why = "cannot open the folder " + folder + " to lock it: " + strerror(errno);
        return false;
    }
    double started = secondsNow();
    int tries = 0;
    for (;; tries++) {
        // Readers share the lock, while any other use needs it alone. LOCK_NB returns at once,
        // which lets the loop keep count of the time.
        if (flock(fd, (use == FOLDER_READ ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0)
            break;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *why = "cannot lock the folder " + folder + ": " + strerror(errno);
            close(fd);
            return false;
        }
        double waited = secondsNow() - started;
        // Tested after a try, so a timeout of 0 still makes one attempt.
        if (waited * 1000 >= timeoutMs) {
            *why = "the folder " + folder + " stayed locked by another run " +
                   (use == FOLDER_READ ? "writing into it" : "using it") + " for " + std::to_string(timeoutMs) +
                   " ms (--busy-timeout=MS waits longer); " +
                   (use == FOLDER_READ ? "nothing was read" : "nothing was written");
            close(fd);
            return false;
        }
        // Short pauses first, as for the model's lock: most runs are short.
        struct timespec pause = {0, (tries < 10 ? 1 : 10) * 1000000L};
        nanosleep(&pause, 0);
    }
    lock->fd = fd;
    lock->waitedSeconds = tries > 0 ? secondsNow() - started : 0; // the first try never waits
    return true;
}

void unlockFolder(FolderLock *lock)
{
    if (lock->fd >= 0)
        close(lock->fd);
    // Makes a second call harmless: it could otherwise close a new file that was given the same
    // number.
    lock->fd = -1;
}

std::string lockWaitNote(const FolderLock &lock)
{
    // Also covers a lock got at the first try, whose wait is exactly 0.
    if (lock.waitedSeconds < 0.001)
        return "";
    char note[80];
    snprintf(note, sizeof note, "; waited %.3f s for another run using the folder", lock.waitedSeconds);
    return note;
}
