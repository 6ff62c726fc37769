// A file the user has is replaced only by a complete successor: the new
// bytes go to a temporary file, which is renamed over the final name once
// it is complete and on disk. On failure, cancel or a signal the temporary
// goes and the previous file stays as it was.
//
// The output folder may be shared with someone hostile, who can swap any
// name in it between two calls. So the temporaries live in a private
// folder of the run's own inside it (mode 0700: no one else can enter),
// and every step after that folder is made goes through descriptors: the
// library is handed the temporary's name by way of the private folder's
// descriptor (/proc/self/fd/N/NAME), the mode is set and the bytes are put
// on disk through the temporary's own descriptor, and the rename goes from
// the private folder's descriptor to the output folder's. Before the
// rename the entry is checked to be the file that was made.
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

// The private folder of a run inside an output folder.
struct WorkFolder {
    std::string folder;   // the output folder, as named
    int folderFd = -1;    // the output folder, opened once
    std::string name;     // the private folder's name in it (".tmp-XXXXXX")
    int fd = -1;          // the private folder
    std::string prefix;   // what names a file inside it for an open: "/proc/self/fd/N/"
    dev_t device = 0;     // the private folder's identity, so that only it is removed
    ino_t inode = 0;
    int slot = -1;        // its place in the record a signal cleans up by; -1: none free
};

// Opens the output folder and makes the private folder in it; false, with
// the reason, when it cannot.
bool openWorkFolder(const std::string &folder, WorkFolder *work, std::string *why);

// Removes the private folder with any temporary still in it, and closes
// both descriptors. Does nothing for a work folder never opened.
void closeWorkFolder(WorkFolder *work);

// A temporary file in a private folder.
struct Temporary {
    WorkFolder *work = nullptr; // none: nothing reserved
    std::string name;           // its name in the private folder: the final name's
    std::string path;           // the name the library opens it by
    int fd = -1;                // the file as made: the one whose bytes may be renamed into place
};

// Makes a new empty file for fileName in the private folder and records it
// as the file a signal removes.
bool reserveTemporary(WorkFolder *work, const std::string &fileName, Temporary *temporary, std::string *why);

// Gives the temporary its mode, puts it on disk, checks that its name
// still holds it, renames it over finalName in the output folder and puts
// that folder's entry on disk; the temporary is no longer the signal's to
// remove. On a failure nothing is renamed and the temporary stays reserved
// (discardTemporary removes it).
bool commitTemporary(Temporary *temporary, const std::string &finalName, mode_t mode, std::string *why);

// Removes a temporary that will not be committed; does nothing once it
// was committed or discarded.
void discardTemporary(Temporary *temporary);

// A whole file from bytes in memory, by the same rule (in a private folder
// of its own).
bool writeFileReplacing(const std::string &folder, const std::string &fileName, const std::string &bytes,
                        const FileIdentity &model, std::string *why);

// What earlier runs, stopped where they could not clean up (SIGKILL, a
// power cut), left in folder: their temporaries, each inside its private
// folder (".tmp-XXXXXX/NAME"), or a private folder that is empty or cannot
// be looked into, by its name; temporaries of the older kind, made beside
// their final name (".NAME.tmp-XXXXXX"), too. None is touched.
std::vector<std::string> leftTemporaries(const std::string &folder);

// From now on SIGINT, SIGTERM and SIGHUP remove the temporaries being
// written and the private folders before the program ends by them;
// SIGPIPE is ignored, so that a closed standard output changes neither the
// files nor the exit status.
void watchSignals();

#endif
