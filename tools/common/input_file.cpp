/*
 * Opens and reads files by name without hanging on a FIFO and without reading anything but a
 * regular file. readInputFile gets its descriptor from openInputFile and tells a missing name from
 * other failures by the errno that call leaves, so the failing paths there set errno last, after
 * the calls that could change it. A successful openInputFile hands the descriptor to its caller to
 * close, and readInputFile closes it on each way out.
 */
#include "tools/common/input_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static std::string notAFile(mode_t mode)
{
    const char *kind = S_ISDIR(mode)    ? "a folder"
                       : S_ISFIFO(mode) ? "a FIFO"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : 0;
    return kind ? std::string("it is ") + kind + ", not a regular file" : "it is not a regular file";
}

int openInputFile(const std::string &path, std::string *why)
{
    // Without O_NONBLOCK the open of a FIFO waits for a writer, for ever.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        int cause = errno;
        struct stat info;
        if (cause == ENXIO && stat(path.c_str(), &info) == 0)
            *why = notAFile(info.st_mode); // a socket cannot be opened
        else
            *why = strerror(cause);
        errno = cause;
        return -1;
    }
    struct stat info;
    int flags;
    // These checks look at the open descriptor, not the name, so they hold for the very file that
    // will be read. O_NONBLOCK was needed for the open alone and is taken off again.
    if (fstat(fd, &info) != 0 || (flags = fcntl(fd, F_GETFL)) < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        int cause = errno;
        *why = strerror(cause);
        close(fd);
        // ENOENT would tell readInputFile that nothing has the name, yet something was opened
        // here, so it becomes EIO.
        errno = cause == ENOENT ? EIO : cause;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        *why = notAFile(info.st_mode);
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

static std::string capText(size_t cap)
{
    // A cap of 64 << 20 gives "64 MiB"; one byte more gives "67108865 bytes".
    if (cap % ((size_t)1 << 20) == 0)
        return std::to_string(cap >> 20) + " MiB";
    return std::to_string(cap) + " bytes";
}

bool readInputFile(const std::string &path, size_t cap, std::string *text, bool *found, std::string *why)
{
    text->clear();
    *found = false;
    std::string reason;
    int fd = openInputFile(path, &reason);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        *found = true;
        *why = "cannot read " + path + ": " + reason;
        return false;
    }
    *found = true;
    struct stat info;
    bool good = fstat(fd, &info) == 0;
    std::string tooLong = "cannot read " + path + ": it holds more than " + capText(cap) + ", the most it may";
    // Refuses a file already too long before any of it is read; the loop checks again, since the
    // file may grow meanwhile.
    if (good && (uint64_t)info.st_size > cap) {
        close(fd);
        *why = tooLong;
        return false;
    }
    if (good)
        text->reserve((size_t)info.st_size);
    // One byte past the cap is asked for, to see a file that grew past it.
    char piece[65536];
    while (good) {
        // With a cap of 10 and 10 bytes held, room is 1: a read of 0 still means the end of the
        // file, and a byte that arrives proves it too long.
        size_t room = cap - text->size() + 1;
        ssize_t got = read(fd, piece, room < sizeof piece ? room : sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            good = got == 0;
            break;
        }
        text->append(piece, (size_t)got);
        if (text->size() > cap) {
            close(fd);
            text->clear();
            *why = tooLong;
            return false;
        }
    }
    // Kept before close, which may change errno; it is looked at only when good is false.
    int readError = errno;
    close(fd);
    if (!good) {
        text->clear();
        *why = "cannot read " + path + ": " + strerror(readError);
        return false;
    }
    return true;
}
