// The manner both command-line tools share: their exit statuses, one line
// on standard error with outside bytes escaped, standard streams that stay
// open, and the options they take alike.
#ifndef TOOLS_COMMON_COMMAND_LINE_H
#define TOOLS_COMMON_COMMAND_LINE_H

#include <string>
#include <vector>

#define EXIT_TABLES_FAILED 1 // a table failed or was cancelled
#define EXIT_BAD_INPUT 2     // a wrong command line, or input that cannot be read

// Writes "PROGRAM: LINE" and a line end to standard error, with the line's
// outside bytes escaped as shown() does.
void sayLine(const char *program, const std::string &line);

// Opens /dev/null on each of fd 0, 1 and 2 that is closed: otherwise the
// next file opened would take its number, and the summary would be written
// into a database or a table file.
void keepStandardStreamsOpen();

// The value of --busy-timeout=MS: milliseconds, 0 to INT32_MAX. False,
// with the message, for anything else.
bool takeBusyTimeout(const char *value, int *ms, std::string *error);

// --table=NAME, or --table NAME with the name the next argument (*at then
// moves past it), added to tables. False, with the message, when the name
// is missing or empty. argv[*at] is the option.
bool takeTableName(int argc, char **argv, int *at, std::vector<std::string> *tables, std::string *error);

#endif
