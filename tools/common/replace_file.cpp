#include "tools/common/replace_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

// The private folder is named TEMPORARY_MARK and six random characters;
// an older kind of temporary stood beside its final name as ".NAME" and
// the same.
#define TEMPORARY_MARK ".tmp-"
#define TEMPORARY_RANDOM "XXXXXX"

// ---- the temporaries a signal removes

// The private folders a signal removes, with the temporary each is
// writing. A slot is filled before it is marked used, so that the handler
// reads only whole records.
#define WATCHED_FOLDERS 8
struct WatchedFolder {
    volatile sig_atomic_t used;
    volatile sig_atomic_t haveFile; // file names the temporary being written
    int folderFd;                   // the output folder
    int fd;                         // the private folder
    dev_t device;                   // the private folder's identity
    ino_t inode;
    char name[sizeof TEMPORARY_MARK TEMPORARY_RANDOM];
    char file[NAME_MAX + 1];
};
static WatchedFolder watched[WATCHED_FOLDERS];
static std::mutex watchedSlots; // the Python writer opens folders from several threads

// Removes the private folder when its name still holds it: a name swapped
// by someone else is left alone. Only calls a signal handler may make.
static void removePrivateFolder(int folderFd, const char *name, dev_t device, ino_t inode)
{
    struct stat info;
    if (fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
        info.st_dev == device && info.st_ino == inode)
        unlinkat(folderFd, name, AT_REMOVEDIR);
}

static void removePending(int signalNumber)
{
    for (WatchedFolder &w : watched) {
        if (!w.used)
            continue;
        if (w.haveFile)
            unlinkat(w.fd, w.file, 0);
        removePrivateFolder(w.folderFd, w.name, w.device, w.inode);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void watchSignals()
{
    static const int signalNumbers[] = {SIGINT, SIGTERM, SIGHUP};
    for (int s : signalNumbers) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = removePending;
        sigaction(s, &action, 0);
    }
    signal(SIGPIPE, SIG_IGN);
}

static void watchFolder(WorkFolder *work)
{
    std::lock_guard<std::mutex> lock(watchedSlots);
    for (int i = 0; i < WATCHED_FOLDERS; i++) {
        WatchedFolder &w = watched[i];
        if (w.used)
            continue;
        w.haveFile = 0;
        w.folderFd = work->folderFd;
        w.fd = work->fd;
        w.device = work->device;
        w.inode = work->inode;
        memcpy(w.name, work->name.c_str(), work->name.size() + 1);
        w.used = 1;
        work->slot = i;
        return;
    }
    work->slot = -1; // more folders at once than slots: this one is cleaned up only by the program
}

static void unwatchFolder(WorkFolder *work)
{
    if (work->slot < 0)
        return;
    std::lock_guard<std::mutex> lock(watchedSlots);
    watched[work->slot].used = 0;
    work->slot = -1;
}

static void setPending(WorkFolder *work, const std::string &file)
{
    if (work->slot < 0)
        return;
    WatchedFolder &w = watched[work->slot];
    w.haveFile = 0;
    memcpy(w.file, file.c_str(), file.size() + 1);
    w.haveFile = 1;
}

static void clearPending(WorkFolder *work)
{
    if (work->slot >= 0)
        watched[work->slot].haveFile = 0;
}

// ---- folders

// Makes the folder and those above it that are missing; false, with the
// reason, when it cannot be written into.
bool readyFolder(const std::string &folder, std::string *error)
{
    if (folder.empty()) {
        *error = "the output folder's name is empty";
        return false;
    }
    for (size_t at = 1; at <= folder.size(); at++) {
        if (at < folder.size() && folder[at] != '/')
            continue;
        std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = "cannot make the output folder " + part + ": " + strerror(errno);
            return false;
        }
    }
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = "the output folder " + folder + " is not a folder";
        return false;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        *error = "cannot write into the output folder " + folder + ": " + strerror(errno);
        return false;
    }
    return true;
}

// ---- final names

FileIdentity fileIdentity(const std::string &path)
{
    FileIdentity identity;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        identity.known = true;
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
    }
    return identity;
}

static mode_t defaultMode()
{
    static mode_t mode = [] {
        mode_t mask = umask(0);
        umask(mask);
        return (mode_t)(0666 & ~mask);
    }();
    return mode;
}

bool checkTarget(const std::string &path, const FileIdentity &model, Target *target, std::string *why)
{
    *target = Target();
    target->mode = defaultMode();
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return true;
        *why = std::string("cannot be looked at: ") + strerror(errno);
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        *why = "is a symbolic link; not replaced";
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        *why = "is a folder; not replaced";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *why = "is not a regular file; not replaced";
        return false;
    }
    if (model.known && info.st_dev == model.device && info.st_ino == model.inode) {
        *why = std::string("is ") + model.called + " itself; not replaced";
        return false;
    }
    // As root access() grants everything: a file without any write bit
    // is read-only by its owner's choice all the same.
    if (access(path.c_str(), W_OK) != 0 || (info.st_mode & 0222) == 0) {
        *why = "is read-only; not replaced";
        return false;
    }
    target->exists = true;
    target->mode = info.st_mode & 0777;
    return true;
}

// ---- the private folder

bool openWorkFolder(const std::string &folder, WorkFolder *work, std::string *why)
{
    *work = WorkFolder();
    work->folder = folder;
    std::string failed = "cannot make a private folder for the temporary files in " + folder + ": ";
    work->folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (work->folderFd < 0) {
        *why = failed + strerror(errno);
        return false;
    }
    // As mkdtemp does, but relative to the output folder's descriptor:
    // that folder stays the one opened, whatever happens to its name.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    bool swapped = false;
    for (int attempt = 0; attempt < 100 && work->fd < 0; attempt++) {
        unsigned char random[sizeof TEMPORARY_RANDOM - 1];
        if (getentropy(random, sizeof random) != 0) {
            *why = failed + strerror(errno);
            closeWorkFolder(work);
            return false;
        }
        work->name = TEMPORARY_MARK;
        for (unsigned char r : random)
            work->name += letters[r % (sizeof letters - 1)];
        if (mkdirat(work->folderFd, work->name.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            *why = failed + strerror(errno);
            closeWorkFolder(work);
            return false;
        }
        // No call makes a folder and opens it at once: someone else may
        // swap the name in between. What is opened then is not ours (or
        // no folder), and the next name is tried; ours, wherever it was
        // moved, stays empty.
        work->fd = openat(work->folderFd, work->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info;
        if (work->fd >= 0 && (fstat(work->fd, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 0077) != 0)) {
            close(work->fd);
            work->fd = -1;
        }
        if (work->fd < 0) {
            swapped = true;
            continue;
        }
        work->device = info.st_dev;
        work->inode = info.st_ino;
    }
    if (work->fd < 0) {
        *why = failed + (swapped ? "its name was swapped each time it was made" : "every name tried was taken");
        work->name.clear(); // the last name is not ours to remove
        closeWorkFolder(work);
        return false;
    }
    // Through /proc the library reaches the folder we hold, whatever its
    // name has become; without /proc, by its name.
    work->prefix = "/proc/self/fd/" + std::to_string(work->fd) + "/";
    struct stat seen;
    if (stat(work->prefix.c_str(), &seen) != 0 || seen.st_dev != work->device || seen.st_ino != work->inode)
        work->prefix = folder + "/" + work->name + "/";
    watchFolder(work);
    return true;
}

void closeWorkFolder(WorkFolder *work)
{
    unwatchFolder(work);
    if (work->fd >= 0) {
        // Anything still in it is a temporary of a table that did not end.
        if (DIR *dir = fdopendir(dup(work->fd))) {
            std::vector<std::string> names;
            while (struct dirent *entry = readdir(dir))
                if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                    names.push_back(entry->d_name);
            closedir(dir);
            for (const std::string &name : names)
                unlinkat(work->fd, name.c_str(), 0);
        }
        removePrivateFolder(work->folderFd, work->name.c_str(), work->device, work->inode);
        close(work->fd);
    }
    if (work->folderFd >= 0)
        close(work->folderFd);
    *work = WorkFolder();
}

// ---- temporaries

bool reserveTemporary(WorkFolder *work, const std::string &fileName, Temporary *temporary, std::string *why)
{
    *temporary = Temporary();
    if (fileName.size() > NAME_MAX) {
        *why = "the name of its file is too long";
        return false;
    }
    int fd = openat(work->fd, fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = std::string("cannot make a temporary file in the output folder: ") + strerror(errno);
        return false;
    }
    temporary->work = work;
    temporary->name = fileName;
    temporary->path = work->prefix + fileName;
    temporary->fd = fd;
    setPending(work, fileName);
    return true;
}

bool commitTemporary(Temporary *temporary, const std::string &finalName, mode_t mode, std::string *why)
{
    WorkFolder *work = temporary->work;
    if (fchmod(temporary->fd, mode) != 0 || fsync(temporary->fd) != 0) {
        *why = std::string("cannot be put on disk: ") + strerror(errno);
        return false;
    }
    // The name in the private folder must still hold the file made: the
    // same user (or root) can reach in, and nothing but that file may take
    // the final name.
    struct stat made, named;
    if (fstat(temporary->fd, &made) != 0 ||
        fstatat(work->fd, temporary->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode) || named.st_dev != made.st_dev || named.st_ino != made.st_ino) {
        *why = "was not put in place: its temporary file was replaced or removed while it was written; "
               "nothing was renamed";
        return false;
    }
    if (renameat(work->fd, temporary->name.c_str(), work->folderFd, finalName.c_str()) != 0) {
        *why = std::string("cannot take its final name: ") + strerror(errno);
        return false;
    }
    clearPending(work);
    close(temporary->fd);
    *temporary = Temporary();
    if (fsync(work->folderFd) != 0) {
        *why = std::string("its folder cannot be put on disk: ") + strerror(errno);
        return false;
    }
    return true;
}

void discardTemporary(Temporary *temporary)
{
    if (!temporary->work)
        return;
    // Only an entry that is still the file made goes; whatever else took
    // its name is left to closeWorkFolder.
    struct stat made, named;
    if (fstat(temporary->fd, &made) == 0 &&
        fstatat(temporary->work->fd, temporary->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == made.st_dev && named.st_ino == made.st_ino)
        unlinkat(temporary->work->fd, temporary->name.c_str(), 0);
    clearPending(temporary->work);
    close(temporary->fd);
    *temporary = Temporary();
}

static bool writeAll(int fd, const std::string &bytes)
{
    const char *p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = write(fd, p, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        p += written;
        left -= (size_t)written;
    }
    return true;
}

bool writeFileReplacing(const std::string &folder, const std::string &fileName, const std::string &bytes,
                        const FileIdentity &model, std::string *why)
{
    Target target;
    if (!checkTarget(folder + "/" + fileName, model, &target, why))
        return false;
    WorkFolder work;
    Temporary temporary;
    if (!openWorkFolder(folder, &work, why))
        return false;
    bool good = reserveTemporary(&work, fileName, &temporary, why);
    if (good && !writeAll(temporary.fd, bytes)) {
        *why = std::string("cannot be written: ") + strerror(errno);
        good = false;
    }
    good = good && commitTemporary(&temporary, fileName, target.mode, why);
    discardTemporary(&temporary);
    closeWorkFolder(&work);
    return good;
}

// ---- what killed runs left

// ".NAME" TEMPORARY_MARK and six characters of mkstemp's.
static bool isOlderTemporaryName(const char *name)
{
    size_t length = strlen(name), tail = strlen(TEMPORARY_MARK TEMPORARY_RANDOM);
    return name[0] == '.' && length > tail + 1 &&
           strncmp(name + length - tail, TEMPORARY_MARK, strlen(TEMPORARY_MARK)) == 0;
}

static bool isPrivateFolderName(const char *name)
{
    return strlen(name) == strlen(TEMPORARY_MARK TEMPORARY_RANDOM) &&
           strncmp(name, TEMPORARY_MARK, strlen(TEMPORARY_MARK)) == 0;
}

std::vector<std::string> leftTemporaries(const std::string &folder)
{
    std::vector<std::string> names;
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = folderFd < 0 ? 0 : fdopendir(folderFd);
    if (!dir) {
        if (folderFd >= 0)
            close(folderFd);
        return names;
    }
    while (struct dirent *entry = readdir(dir)) {
        struct stat info;
        if (isPrivateFolderName(entry->d_name) &&
            fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
            size_t before = names.size();
            int inner = openat(folderFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (DIR *left = inner < 0 ? 0 : fdopendir(inner)) {
                while (struct dirent *file = readdir(left))
                    if (strcmp(file->d_name, ".") != 0 && strcmp(file->d_name, "..") != 0)
                        names.push_back(std::string(entry->d_name) + "/" + file->d_name);
                closedir(left);
            } else if (inner >= 0) {
                close(inner);
            }
            if (names.size() == before)
                names.push_back(entry->d_name); // empty, or not ours to look into
        } else if (isOlderTemporaryName(entry->d_name)) {
            names.push_back(entry->d_name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}
