// Getting hold of the library for a benchmark: its calls from the shared
// loader, and the resource module its boxes would take their text from.
#include "bench/library_calls.h"

#include <stdio.h>
#include <stdlib.h>

#ifdef _WIN32

bool loadLibraryCalls(ServerCalls &calls, const std::string &dllPath, std::string &error)
{
    if (!loadServerCalls(&calls, dllPath, &error))
        return false;
    // The message text comes from this program's own string table.
    calls.setRcHandle((ModuleHandle)GetModuleHandleA(NULL));
    return true;
}

#else

// No box is ever expected (every file is removed before it is made); one
// that comes says why and counts as not shown, so the table fails at once
// instead of waiting for an answer.
static int32_t refuseBox(void *userData, const char *text, const char *caption, uint32_t style)
{
    (void)userData;
    (void)style;
    fprintf(stderr, "ascii_bench: unexpected message box: %s: %s\n", caption ? caption : "", text ? text : "");
    return ASCII_ANSWER_UNSHOWN;
}

bool loadLibraryCalls(ServerCalls &calls, const std::string &dllPath, std::string &error)
{
    if (!loadServerCalls(&calls, dllPath, &error))
        return false;
    static const AsciiHostString message = {HOST_MESSAGE_ID, "The file %s exists. Replace it?"};
    ModuleHandle module = ascii_hostCreateStringModule(&message, 1);
    if (!module) {
        error = "no memory for the string module";
        return false;
    }
    ascii_hostSetMessageHandler(refuseBox, 0);
    calls.setRcHandle(module);
    return true;
}

#endif
