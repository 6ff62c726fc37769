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

#define TEMPORARY_MARK ".tmp-"
#define TEMPORARY_RANDOM "XXXXXX"

// ---- the temporary a signal removes

static volatile sig_atomic_t havePending;
static char pendingPath[PATH_MAX];

static void setPending(const std::string &path)
{
    havePending = 0;
    memcpy(pendingPath, path.c_str(), path.size() + 1);
    havePending = 1;
}

static void removePending(int signalNumber)
{
    if (havePending)
        unlink(pendingPath);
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

// ---- temporaries

bool reserveTemporary(const std::string &folder, const std::string &fileName, std::string *temporary,
                      std::string *why)
{
    // The name keeps within the 255 bytes a file name may have.
    static const size_t longestName = 255;
    size_t room = longestName - 1 - strlen(TEMPORARY_MARK TEMPORARY_RANDOM);
    std::string path = folder + "/." + fileName.substr(0, room) + TEMPORARY_MARK TEMPORARY_RANDOM;
    if (path.size() >= sizeof pendingPath) {
        *why = "the path of its file is too long";
        return false;
    }
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    int fd = mkstemp(name.data()); // O_EXCL: never a file someone else made
    if (fd < 0) {
        *why = std::string("cannot make a temporary file in the output folder: ") + strerror(errno);
        return false;
    }
    close(fd);
    *temporary = name.data();
    setPending(*temporary);
    return true;
}

static bool syncPath(const std::string &path, int flags)
{
    int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

static std::string folderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool commitTemporary(const std::string &temporary, const std::string &finalPath, mode_t mode, std::string *why)
{
    if (chmod(temporary.c_str(), mode) != 0 || !syncPath(temporary, O_RDONLY)) {
        *why = std::string("cannot be put on disk: ") + strerror(errno);
        return false;
    }
    if (rename(temporary.c_str(), finalPath.c_str()) != 0) {
        *why = std::string("cannot take its final name: ") + strerror(errno);
        return false;
    }
    havePending = 0;
    if (!syncPath(folderOf(finalPath), O_RDONLY | O_DIRECTORY)) {
        *why = std::string("its folder cannot be put on disk: ") + strerror(errno);
        return false;
    }
    return true;
}

void discardTemporary(const std::string &temporary)
{
    unlink(temporary.c_str());
    havePending = 0;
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
    std::string finalPath = folder + "/" + fileName, temporary;
    Target target;
    if (!checkTarget(finalPath, model, &target, why) || !reserveTemporary(folder, fileName, &temporary, why))
        return false;
    int fd = open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool written = fd >= 0 && writeAll(fd, bytes);
    if (fd >= 0 && close(fd) != 0)
        written = false;
    if (!written) {
        *why = std::string("cannot be written: ") + strerror(errno);
        discardTemporary(temporary);
        return false;
    }
    if (!commitTemporary(temporary, finalPath, target.mode, why)) {
        discardTemporary(temporary);
        return false;
    }
    return true;
}

// ".NAME" TEMPORARY_MARK and six characters of mkstemp's.
static bool isTemporaryName(const char *name)
{
    size_t length = strlen(name), tail = strlen(TEMPORARY_MARK TEMPORARY_RANDOM);
    return name[0] == '.' && length > tail + 1 &&
           strncmp(name + length - tail, TEMPORARY_MARK, strlen(TEMPORARY_MARK)) == 0;
}

std::vector<std::string> leftTemporaries(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (struct dirent *entry = readdir(dir))
        if (isTemporaryName(entry->d_name))
            names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}
