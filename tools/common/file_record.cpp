/*
 * Measures a file's size and hash, writes them as one comment line, reads such a line back, and
 * compares an open file with it. recordFile does the reading for both a new record and a later
 * comparison, so the two hash the same way. The line's writer and its strict parser must change
 * together, or lines already written stop being readable.
 */
#include "tools/common/file_record.h"

#include "tools/common/content_hash.h"

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#define RECORD_START "-- file: "

bool recordFile(int fd, FileRecord *record, std::string *why)
{
    // errno is still that of the failed open, so call this straight after making the ReadingFile,
    // with no system call between.
    if (fd < 0) {
        *why = std::string("cannot be read back: ") + strerror(errno);
        return false;
    }
    // The read-back is a copy out of the page cache; pieces that stay in
    // the processor's cache measured as fast as larger ones (about 3 GB/s,
    // bench/README.md), and the hash itself runs at twice that.
    std::vector<unsigned char> piece(128 << 10);
    ContentHash hash;
    contentHashStart(&hash);
    off_t at = 0;
    for (;;) {
        // May return fewer bytes than asked for; at moves by what came, and only 0 means the end
        // of the file.
        ssize_t got = pread(fd, piece.data(), piece.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *why = std::string("cannot be read back: ") + strerror(errno);
            return false;
        }
        if (got == 0)
            break;
        contentHashAdd(&hash, piece.data(), (size_t)got);
        at += got;
    }
    record->known = true;
    record->bytes = (int64_t)at;
    record->hash = contentHashEnd(&hash);
    return true;
}

ReadingFile::ReadingFile(const std::string &path) : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

ReadingFile::~ReadingFile()
{
    if (fd >= 0)
        close(fd);
}

std::string fileRecordLine(const FileRecord &record)
{
    char line[80];
    snprintf(line, sizeof line, RECORD_START "%" PRId64 " bytes, hash %016" PRIx64 "\n", record.bytes, record.hash);
    return line;
}

bool isFileRecordLine(const std::string &line)
{
    return line.compare(0, strlen(RECORD_START), RECORD_START) == 0;
}

// Exactly the form fileRecordLine writes: digits without a sign or a
// leading zero, and 16 lower-case hex digits.
bool readFileRecordLine(const std::string &line, FileRecord *record)
{
    size_t at = strlen(RECORD_START);
    if (!isFileRecordLine(line))
        return false;
    uint64_t bytes = 0;
    size_t digits = 0;
    // Nineteen digits always fit in uint64_t, so the sum cannot overflow. A 20th digit is left
    // standing and fails the comparison with the middle text.
    while (at < line.size() && line[at] >= '0' && line[at] <= '9' && digits < 19) {
        // Lets "0" through but refuses "07": at the second digit the value is still 0.
        if (digits > 0 && bytes == 0)
            return false;
        bytes = bytes * 10 + (uint64_t)(line[at++] - '0');
        digits++;
    }
    static const char middle[] = " bytes, hash ";
    if (digits == 0 || line.compare(at, strlen(middle), middle) != 0)
        return false;
    at += strlen(middle);
    uint64_t hash = 0;
    for (int i = 0; i < 16; i++, at++) {
        // Past the end of the line c is 0, which is no hex digit, so a short hash is refused.
        char c = at < line.size() ? line[at] : 0;
        if (c >= '0' && c <= '9')
            hash = hash << 4 | (uint64_t)(c - '0');
        else if (c >= 'a' && c <= 'f')
            hash = hash << 4 | (uint64_t)(c - 'a' + 10);
        else
            return false;
    }
    // Nineteen digits can still exceed INT64_MAX, as 9999999999999999999 does. The record is
    // filled only after this last test, so a refused line leaves it untouched.
    if (at != line.size() || bytes > (uint64_t)INT64_MAX)
        return false;
    record->known = true;
    record->bytes = (int64_t)bytes;
    record->hash = hash;
    return true;
}

static std::string recordText(int64_t bytes, uint64_t hash)
{
    char text[64];
    snprintf(text, sizeof text, "%" PRId64 " bytes, hash %016" PRIx64, bytes, hash);
    return text;
}

bool fileMatchesRecord(int fd, const FileRecord &record, std::string *why)
{
    // record.known is not looked at, so the caller must pass a record that was really read or
    // made.
    struct stat info;
    FileRecord found;
    bool read = false;
    if (fstat(fd, &info) != 0) {
        *why = std::string("cannot be looked at: ") + strerror(errno);
    } else if ((int64_t)info.st_size != record.bytes) {
        found.bytes = (int64_t)info.st_size; // the hash need not be read to tell
        *why = "holds " + std::to_string(found.bytes) + " bytes";
    } else {
        read = recordFile(fd, &found, why);
    }
    // The size is compared again because the file may have grown or shrunk between fstat and the
    // read.
    if (read && found.bytes == record.bytes && found.hash == record.hash)
        return true;
    if (read)
        *why = "holds " + recordText(found.bytes, found.hash);
    *why += "; its block records " + recordText(record.bytes, record.hash);
    return false;
}
