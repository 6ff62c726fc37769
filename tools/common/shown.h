// Names and paths come from the model and the command line: outside bytes.
// Before they reach a terminal they are shown escaped, so that a name can
// neither move the cursor nor fake a line of the program's own.
#ifndef TOOLS_COMMON_SHOWN_H
#define TOOLS_COMMON_SHOWN_H

#include <string>

// The bytes as they are where they are printable ASCII or well-formed
// UTF-8 of a printable character; a backslash as \\; every other byte
// (control bytes, C1 controls, bytes that are no UTF-8) as \xHH.
std::string shown(const std::string &bytes);

// The bytes a shown text stands for: \\ as a backslash, \xHH as that byte,
// the rest as it is. False where a backslash starts neither.
bool readShown(const std::string &text, std::string *bytes);

#endif
