// One run at a time merges into a folder: the run holds an exclusive
// flock() on the folder's own descriptor from before its first file is
// replaced until it ends, so no lock file is left among the user's files.
// Another run waits for it up to its --busy-timeout. ascii-import, which
// only reads the table files, holds the lock shared, so that it never
// reads a folder while a run merges into it.
#ifndef TOOLS_COMMON_FOLDER_LOCK_H
#define TOOLS_COMMON_FOLDER_LOCK_H

#include <string>

struct FolderLock {
    int fd = -1;              // the folder, locked; closing it (or the program's end) gives the lock back
    double waitedSeconds = 0; // how long another run held it
};

enum FolderUse {
    FOLDER_WRITTEN, // the lock alone: no other run writes or reads the folder
    FOLDER_READ     // the lock shared with other readers: no run writes the folder
};

// Takes the lock on folder, which exists, waiting up to timeoutMs. False,
// with one line naming the folder, when it cannot be opened or another run
// kept it for the whole wait.
bool lockFolder(const std::string &folder, FolderUse use, int timeoutMs, FolderLock *lock, std::string *why);

void unlockFolder(FolderLock *lock);

// What the summary says of a wait for the lock ("; waited 1.234 s for
// another run using the folder"); empty when there was none.
std::string lockWaitNote(const FolderLock &lock);

#endif
