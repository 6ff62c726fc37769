// A file the user has is replaced only by a complete successor: the new
// bytes go to a temporary name in the same folder, which is renamed over
// the final name once it is complete and on disk. On failure, cancel or a
// signal the temporary goes and the previous file stays as it was.
#ifndef TOOLS_COMMON_REPLACE_FILE_H
#define TOOLS_COMMON_REPLACE_FILE_H

#include <sys/types.h>

#include <string>
#include <vector>

// Device and inode of a file, to tell whether two names are one file.
struct FileIdentity {
    const char *called = "the model"; // what messages call it
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
};

FileIdentity fileIdentity(const std::string &path);

// Makes the output folder and those above it that are missing; false,
// with the reason, when it cannot be written into.
bool readyFolder(const std::string &folder, std::string *error);

// What stands at a final name that may be written.
struct Target {
    bool exists = false; // a regular file the user may replace
    mode_t mode = 0;     // the mode the new file gets: the old file's, or the default
};

// False, with the reason, when the final name must not be written: it is a
// folder, a symbolic link, no regular file, a file the user cannot replace
// (read-only), or the file being read itself (the same file under any
// name: the model, or a table file of ascii-import).
bool checkTarget(const std::string &path, const FileIdentity &model, Target *target, std::string *why);

// Makes a new empty file beside fileName in folder, under a name that no
// table file can have (".NAME.tmp-XXXXXX", never ending in ".csv"), and
// records it as the file a signal removes.
bool reserveTemporary(const std::string &folder, const std::string &fileName, std::string *temporary,
                      std::string *why);

// Puts the temporary on disk, gives it its mode, renames it over the final
// name and puts the folder's entry on disk; the temporary is no longer the
// signal's to remove.
bool commitTemporary(const std::string &temporary, const std::string &finalPath, mode_t mode, std::string *why);

// Removes a temporary that will not be committed.
void discardTemporary(const std::string &temporary);

// A whole file from bytes in memory, by the same rule.
bool writeFileReplacing(const std::string &folder, const std::string &fileName, const std::string &bytes,
                        const FileIdentity &model, std::string *why);

// The temporaries in folder that an earlier run, stopped where it could
// not clean up (SIGKILL, a power cut), left behind; they are not touched.
std::vector<std::string> leftTemporaries(const std::string &folder);

// From now on SIGINT, SIGTERM and SIGHUP remove the temporary being
// written before the program ends by them; SIGPIPE is ignored, so that a
// closed standard output changes neither the files nor the exit status.
void watchSignals();

#endif
