// What a table file held when it was renamed into place: its size and the
// hash of its bytes (content_hash.h). ascii-export writes it into the
// file's block of schema.sql as a comment line right after the block's
// first line, so that older readers and sqlite3 pass over it:
//     -- file: 2048 bytes, hash 5f0e7c1d2a3b4c5d
// (the hash as 16 lower-case hex digits); ascii-import loads a file only
// when it still matches its block's record.
#ifndef TOOLS_COMMON_FILE_RECORD_H
#define TOOLS_COMMON_FILE_RECORD_H

#include <stdint.h>

#include <string>

struct FileRecord {
    bool known = false; // the block has a record (older folders have none)
    int64_t bytes = 0;
    uint64_t hash = 0;
};

// Reads the whole file behind fd from its start (by pread: the descriptor's
// offset stays where it was) and records it. False, with the system's
// reason, when it cannot be read.
bool recordFile(int fd, FileRecord *record, std::string *why);

// A file opened for reading by its name, for as long as the value lives
// (-1 when it cannot be opened; recordFile then fails with the reason).
struct ReadingFile {
    int fd;
    explicit ReadingFile(const std::string &path);
    ~ReadingFile();
    ReadingFile(const ReadingFile &) = delete;
    ReadingFile &operator=(const ReadingFile &) = delete;
};

// The record's line, ended by "\n".
std::string fileRecordLine(const FileRecord &record);

// Whether line (without its line end) starts as a record line does; and,
// when it does, the record it holds (false: it holds none that can be read).
bool isFileRecordLine(const std::string &line);
bool readFileRecordLine(const std::string &line, FileRecord *record);

// Whether the open regular file fd holds what record says. False, with
// what differs, when it does not or cannot be read. It is read with pread:
// the descriptor's offset stays where it was.
bool fileMatchesRecord(int fd, const FileRecord &record, std::string *why);

#endif
