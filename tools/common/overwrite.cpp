/*
 * Settles what happens to a file that already exists. askAboutFile goes by the rule passed in,
 * then by an answer remembered from an earlier prompt, then by the terminal. The remembered answer
 * is one static for the whole process, which askOnTerminal sets.
 */
#include "tools/common/overwrite.h"

#include "tools/common/shown.h"

#include <stdio.h>
#include <string.h>

bool takeOverwrite(const char *value, OverwriteRule *rule, std::string *error)
{
    if (strcmp(value, "yes") == 0) {
        *rule = OVERWRITE_YES;
    } else if (strcmp(value, "no") == 0) {
        *rule = OVERWRITE_NO;
    } else if (strcmp(value, "cancel") == 0) {
        *rule = OVERWRITE_CANCEL;
    } else {
        *error = std::string("--overwrite takes yes, no or cancel, not '") + value + "'";
        return false;
    }
    return true;
}

// The user's answer for every later file of the run, once given.
static OverwriteRule laterFiles = OVERWRITE_ASK;

static FileAnswer askOnTerminal(const char *program, const std::string &fileName)
{
    char line[64];
    for (;;) {
        fprintf(stderr, "%s: %s exists; replace it? [y]es, [n]o, [a]ll: yes to every later file too, "
                "[s]kip all: no to every later file too, [c]ancel: ", program, shown(fileName).c_str());
        fflush(stderr);
        // The end of standard input counts as cancel; asking again would loop for ever.
        if (!fgets(line, sizeof line, stdin)) {
            fprintf(stderr, "\n");
            return FILE_CANCEL;
        }
        // fgets takes at most 63 characters, so the rest would otherwise be read as the answer to
        // the next prompt.
        if (!strchr(line, '\n')) { // a long line: drop the rest of it
            int c;
            while ((c = getchar()) != EOF && c != '\n') {
            }
        }
        // The first character alone decides, so "yes" is the same as "y"; an empty line or another
        // letter matches no case and the question is put again.
        switch (line[0]) {
        case 'y': case 'Y': return FILE_REPLACE;
        case 'n': case 'N': return FILE_KEEP;
        case 'c': case 'C': return FILE_CANCEL;
        case 'a': case 'A': laterFiles = OVERWRITE_YES; return FILE_REPLACE;
        case 's': case 'S': laterFiles = OVERWRITE_NO; return FILE_KEEP;
        }
    }
}

FileAnswer askAboutFile(const char *program, const std::string &fileName, OverwriteRule rule, bool terminal)
{
    // A yes, no or cancel passed in wins over the remembered answer, which may itself still be
    // OVERWRITE_ASK.
    if (rule == OVERWRITE_ASK)
        rule = laterFiles;
    switch (rule) {
    case OVERWRITE_YES: return FILE_REPLACE;
    case OVERWRITE_NO: return FILE_KEEP;
    case OVERWRITE_CANCEL: return FILE_CANCEL;
    case OVERWRITE_ASK: break;
    }
    return terminal ? askOnTerminal(program, fileName) : FILE_UNANSWERED;
}

void hintOverwrite(const char *program)
{
    fprintf(stderr, "%s: --overwrite=yes|no|cancel answers for files that exist\n", program);
}
