/*
 * Holds small helpers for a tool's start: a message line on standard error, the standard
 * descriptors, and two option parsers that report a bad value through *error.
 */
#include "tools/common/command_line.h"

#include "tools/common/shown.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

void sayLine(const char *program, const std::string &line)
{
    fprintf(stderr, "%s: %s\n", program, shown(line).c_str());
}

void keepStandardStreamsOpen()
{
    // Goes upwards because open returns the lowest free number: with 0 and 2 closed, the first
    // open gives 0 and the second 2.
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

bool takeBusyTimeout(const char *value, int *ms, std::string *error)
{
    char *end = 0;
    errno = 0;
    long parsed = strtol(value, &end, 10);
    // The first-character test refuses what strtol would accept, such as " 5", "+5" and "-5", and
    // also an empty value; *end refuses "5s", and errno a number too big for long.
    if (value[0] < '0' || value[0] > '9' || *end || errno || parsed > INT32_MAX) {
        *error = std::string("--busy-timeout takes milliseconds, not '") + value + "'";
        return false;
    }
    *ms = (int)parsed;
    return true;
}

bool takeTableName(int argc, char **argv, int *at, std::vector<std::string> *tables, std::string *error)
{
    const char *option = argv[*at];
    // Index 7 is the character after "--table", so the caller must have matched that option
    // already.
    const char *name = option[7] == '=' ? option + 8 : (*at + 1 < argc ? argv[++*at] : 0);
    if (!name || !*name) {
        *error = "--table needs a table name";
        return false;
    }
    tables->push_back(name);
    return true;
}
