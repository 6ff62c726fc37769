// The message boxes of table output. Their text is string HOST_MESSAGE_ID
// of the host's resource module, or a text of the library's own when the
// host has none.
#ifndef OUTPUT_HOST_MESSAGE_H
#define OUTPUT_HOST_MESSAGE_H

#include "platform.h"

#define HOST_MESSAGE_SIZE 256 // string HOST_MESSAGE_ID is cut to 255 bytes

// Loads string HOST_MESSAGE_ID into text (HOST_MESSAGE_SIZE bytes), or
// copies fallback there when no resource module is set or the string is
// missing or empty.
void loadHostMessage(char *text, const char *fallback);

// The length of format with every "%s" replaced by name and every "%%" by
// "%"; any other '%' stands as it is. With a non-null out the text is also
// written there, NUL-terminated: out must hold the length plus one byte.
size_t formatHostMessage(char *out, const char *format, const char *name);

// Asks whether the existing file name may be replaced: IDYES, IDNO, or
// anything else for Cancel (0 or -1 when the box could not be shown).
int askOverwrite(const char *name);
// Tells that the file name cannot be opened.
void showOpenFailure(const char *name);
// Tells that a row does not have the values its table was created with.
// Out of line and cold: the row end, which calls it only when a row has
// the wrong length, keeps a small frame without it.
__attribute__((noinline, cold)) void showRowLengthMessage(void);

#endif
