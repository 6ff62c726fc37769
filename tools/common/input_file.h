// The files the tools read come from the user's folders, which may hold a
// FIFO, a device or a link to one under a file's name. Each is opened so
// that the open cannot wait for a writer, and read only when it is a
// regular file; a symbolic link to a regular file is followed (a user may
// link files into a folder). What is read whole is read up to a cap.
#ifndef TOOLS_COMMON_INPUT_FILE_H
#define TOOLS_COMMON_INPUT_FILE_H

#include <stddef.h>

#include <string>

// The most a file of statements beside the table files may hold
// (ascii-export's schema.sql, --csv's schema.sql and load.sql).
#define SCHEMA_FILE_CAP ((size_t)64 << 20)

// Opens path for reading. Returns the descriptor (blocking, close-on-exec),
// or -1 with the reason in *why, which does not name the file: errno's
// text, or what the name holds instead of a file ("it is a FIFO, not a
// regular file"). errno is ENOENT only when nothing has the name.
int openInputFile(const std::string &path, std::string *why);

// Reads the regular file at path whole into *text, which it replaces. True
// with *found false when nothing has the name; false, with a line naming
// the file in *why, when it is no regular file, cannot be read, or holds
// more than cap bytes (then nothing past the cap is read).
bool readInputFile(const std::string &path, size_t cap, std::string *text, bool *found, std::string *why);

#endif
