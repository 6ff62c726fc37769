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

static FileAnswer askOnTerminal(const char *program, const std::string &fileName)
{
    char line[64];
    for (;;) {
        fprintf(stderr, "%s: %s exists; replace it? [y]es, [n]o, [c]ancel: ", program, shown(fileName).c_str());
        fflush(stderr);
        if (!fgets(line, sizeof line, stdin)) {
            fprintf(stderr, "\n");
            return FILE_CANCEL;
        }
        if (!strchr(line, '\n')) { // a long line: drop the rest of it
            int c;
            while ((c = getchar()) != EOF && c != '\n') {
            }
        }
        switch (line[0]) {
        case 'y': case 'Y': return FILE_REPLACE;
        case 'n': case 'N': return FILE_KEEP;
        case 'c': case 'C': return FILE_CANCEL;
        }
    }
}

FileAnswer askAboutFile(const char *program, const std::string &fileName, OverwriteRule rule, bool terminal)
{
    switch (rule) {
    case OVERWRITE_YES: return FILE_REPLACE;
    case OVERWRITE_NO: return FILE_KEEP;
    case OVERWRITE_CANCEL: return FILE_CANCEL;
    case OVERWRITE_ASK: break;
    }
    return terminal ? askOnTerminal(program, fileName) : FILE_UNANSWERED;
}
