// One run at a time merges into a folder: the run holds an exclusive
// flock() on the folder's own descriptor from before its first file is
// replaced until it ends, so no lock file is left among the user's files.
// Another run waits for it up to its --busy-timeout.
#ifndef TOOLS_COMMON_FOLDER_LOCK_H
#define TOOLS_COMMON_FOLDER_LOCK_H

#include <string>

struct FolderLock {
    int fd = -1;              // the folder, locked; closing it (or the program's end) gives the lock back
    double waitedSeconds = 0; // how long another run held it
};

// Takes the lock on folder, which exists, waiting up to timeoutMs. False,
// with one line naming the folder, when it cannot be opened or another run
// kept it for the whole wait.
bool lockFolder(const std::string &folder, int timeoutMs, FolderLock *lock, std::string *why);

void unlockFolder(FolderLock *lock);

// What the summary says of a wait for the lock ("; waited 1.234 s for
// another run writing into the folder"); empty when there was none.
std::string lockWaitNote(const FolderLock &lock);

#endif
