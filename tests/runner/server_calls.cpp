// Getting hold of the library's calls: linked on Linux, by name from the
// DLL on Windows.
#include "tests/runner/server_calls.h"

#include <stdio.h>

#ifdef _WIN32

namespace {

// T is deduced from the table field that to points at, so the export's address takes that field's
// signature; only the name is matched, never the parameters. The step through void (*)(void), the
// generic function pointer type, avoids compiler warnings about casting between unlike function
// types. When the name is not found, *to keeps its old value.
template <typename T> bool resolve(HMODULE library, const char *name, T *to, std::string *error)
{
    FARPROC found = GetProcAddress(library, name);
    if (!found) {
        *error = std::string("the DLL does not export ") + name;
        return false;
    }
    *to = reinterpret_cast<T>(reinterpret_cast<void (*)(void)>(found));
    return true;
}

} // namespace

bool serverCallsFrom(HMODULE library, ServerCalls *calls, std::string *error)
{
    // The && chain stops at the first name not found, so error names that one and the later fields
    // stay as they were. Without ascii_serverCloseTable, for example, init, cleanup, openDatabase
    // and closeDatabase are filled and nothing after them.
    return resolve(library, "ascii_serverInit", &calls->init, error) &&
           resolve(library, "ascii_serverCleanup", &calls->cleanup, error) &&
           resolve(library, "ascii_serverOpenDatabase", &calls->openDatabase, error) &&
           resolve(library, "ascii_serverCloseDatabase", &calls->closeDatabase, error) &&
           resolve(library, "ascii_serverCloseTable", &calls->closeTable, error) &&
           resolve(library, "ascii_serverCreateTable", &calls->createTable, error) &&
           resolve(library, "ascii_serverSetNumColumn", &calls->setNumColumn, error) &&
           resolve(library, "ascii_serverSetStrColumn", &calls->setStrColumn, error) &&
           resolve(library, "ascii_serverSetLongColumn", &calls->setLongColumn, error) &&
           resolve(library, "ascii_serverSendRow", &calls->sendRow, error) &&
           resolve(library, "ascii_serverAppendExportInit", &calls->appendExportInit, error) &&
           resolve(library, "ascii_serverSetStrReplaceColumn", &calls->setStrReplaceColumn, error) &&
           resolve(library, "ascii_serverVersion", &calls->version, error) &&
           resolve(library, "ascii_serverSetNumCurrCol", &calls->setNumCurrCol, error) &&
           resolve(library, "ascii_set_rc_handle", &calls->setRcHandle, error);
}

bool loadServerCalls(ServerCalls *calls, const std::string &dllPath, std::string *error)
{
    HMODULE library = LoadLibraryA(dllPath.c_str());
    if (!library) {
        // Room enough: the longest 32-bit code gives " (error 4294967295)", 19 characters and the
        // terminator.
        char text[64];
        snprintf(text, sizeof text, " (error %lu)", (unsigned long)GetLastError());
        *error = "cannot load " + dllPath + text;
        return false;
    }
    // The module is not freed here, since the pointers in the table hold only while the DLL stays
    // loaded.
    return serverCallsFrom(library, calls, error);
}

#else

bool loadServerCalls(ServerCalls *calls, const std::string &dllPath, std::string *error)
{
    (void)dllPath;
    (void)error;
    // Plain assignments let the compiler check each signature against its field, and a call the
    // library lacks stops the link, so this version has no failure to report.
    calls->init = ascii_serverInit;
    calls->cleanup = ascii_serverCleanup;
    calls->openDatabase = ascii_serverOpenDatabase;
    calls->closeDatabase = ascii_serverCloseDatabase;
    calls->closeTable = ascii_serverCloseTable;
    calls->createTable = ascii_serverCreateTable;
    calls->setNumColumn = ascii_serverSetNumColumn;
    calls->setStrColumn = ascii_serverSetStrColumn;
    calls->setLongColumn = ascii_serverSetLongColumn;
    calls->sendRow = ascii_serverSendRow;
    calls->appendExportInit = ascii_serverAppendExportInit;
    calls->setStrReplaceColumn = ascii_serverSetStrReplaceColumn;
    calls->version = ascii_serverVersion;
    calls->setNumCurrCol = ascii_serverSetNumCurrCol;
    calls->setRcHandle = ascii_set_rc_handle;
    return true;
}

#endif
