// The question before a file the user has is replaced: answered by
// --overwrite=yes|no|cancel, else asked on the terminal, else (no
// terminal) left unanswered, which keeps the file and fails its table.
#ifndef TOOLS_COMMON_OVERWRITE_H
#define TOOLS_COMMON_OVERWRITE_H

#include <string>

// How the question is answered.
enum OverwriteRule {
    OVERWRITE_ASK, // on the terminal; refused when there is none
    OVERWRITE_YES,
    OVERWRITE_NO,
    OVERWRITE_CANCEL,
};

// The answer about one file that exists.
enum FileAnswer {
    FILE_REPLACE,
    FILE_KEEP,       // the file stays; its table counts as kept
    FILE_CANCEL,     // the file stays; its table fails
    FILE_UNANSWERED, // no option and no terminal: as FILE_CANCEL, said differently
};

// The value of --overwrite=; false, with the message, when it is none of
// yes, no, cancel.
bool takeOverwrite(const char *value, OverwriteRule *rule, std::string *error);

// The answer for fileName: the rule's, or the user's on the terminal
// (standard error asks, standard input answers) when terminal is true.
// The user may answer yes or no for this and every later file of the run:
// those are not asked again.
FileAnswer askAboutFile(const char *program, const std::string &fileName, OverwriteRule rule, bool terminal);

// After a run in which some file's question went unanswered: one line on
// standard error naming the option that answers it.
void hintOverwrite(const char *program);

#endif
