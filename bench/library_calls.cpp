// Getting hold of the library: the linked calls on Linux, the DLL's
// exports by name on Windows.
#include "bench/library_calls.h"

#include <stdio.h>

#ifdef _WIN32
#include <windows.h>

template <typename T> static bool resolve(HMODULE library, const char *name, T *to, std::string &error)
{
    FARPROC found = GetProcAddress(library, name);
    if (!found) {
        error = std::string("the DLL does not export ") + name;
        return false;
    }
    *to = reinterpret_cast<T>(reinterpret_cast<void (*)(void)>(found));
    return true;
}

bool loadLibraryCalls(LibraryCalls &calls, const std::string &dllPath, std::string &error)
{
    HMODULE library = LoadLibraryA(dllPath.c_str());
    if (!library) {
        char text[64];
        snprintf(text, sizeof text, " (error %lu)", (unsigned long)GetLastError());
        error = "cannot load " + dllPath + text;
        return false;
    }
    bool good = resolve(library, "ascii_serverInit", &calls.init, error) &&
                resolve(library, "ascii_serverOpenDatabase", &calls.openDatabase, error) &&
                resolve(library, "ascii_serverCloseDatabase", &calls.closeDatabase, error) &&
                resolve(library, "ascii_serverCleanup", &calls.cleanup, error) &&
                resolve(library, "ascii_serverCreateTable", &calls.createTable, error) &&
                resolve(library, "ascii_serverCloseTable", &calls.closeTable, error) &&
                resolve(library, "ascii_serverAppendExportInit", &calls.appendExportInit, error) &&
                resolve(library, "ascii_serverSetNumColumn", &calls.setNumColumn, error) &&
                resolve(library, "ascii_serverSetStrColumn", &calls.setStrColumn, error) &&
                resolve(library, "ascii_serverSetLongColumn", &calls.setLongColumn, error) &&
                resolve(library, "ascii_serverSetStrReplaceColumn", &calls.setStrReplaceColumn, error) &&
                resolve(library, "ascii_serverSendRow", &calls.sendRow, error) &&
                resolve(library, "ascii_set_rc_handle", &calls.setRcHandle, error);
    if (!good)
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

bool loadLibraryCalls(LibraryCalls &calls, const std::string &dllPath, std::string &error)
{
    (void)dllPath;
    calls.init = ascii_serverInit;
    calls.openDatabase = ascii_serverOpenDatabase;
    calls.closeDatabase = ascii_serverCloseDatabase;
    calls.cleanup = ascii_serverCleanup;
    calls.createTable = ascii_serverCreateTable;
    calls.closeTable = ascii_serverCloseTable;
    calls.appendExportInit = ascii_serverAppendExportInit;
    calls.setNumColumn = ascii_serverSetNumColumn;
    calls.setStrColumn = ascii_serverSetStrColumn;
    calls.setLongColumn = ascii_serverSetLongColumn;
    calls.setStrReplaceColumn = ascii_serverSetStrReplaceColumn;
    calls.sendRow = ascii_serverSendRow;
    calls.setRcHandle = ascii_set_rc_handle;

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
