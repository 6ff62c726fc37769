// The library's calls as a table of function pointers, for the programs
// that drive every build the same way: the case runners and the benchmarks.
// On Linux the table holds the linked calls; on Windows the DLL's exports,
// found by name as a host that loads it finds them.
#ifndef TESTS_RUNNER_SERVER_CALLS_H
#define TESTS_RUNNER_SERVER_CALLS_H

#include "ascii_server.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

struct ServerCalls {
    int32_t(ASCII_SERVER_CALL *init)(uintptr_t);
    int32_t(ASCII_SERVER_CALL *cleanup)(void);
    DatabaseHandle(ASCII_SERVER_CALL *openDatabase)(uintptr_t, uintptr_t, uintptr_t, int32_t);
    int32_t(ASCII_SERVER_CALL *closeDatabase)(DatabaseHandle);
    int32_t(ASCII_SERVER_CALL *closeTable)(DatabaseHandle);
    int32_t(ASCII_SERVER_CALL *createTable)(DatabaseHandle, const char *, uintptr_t, int32_t);
    int32_t(ASCII_SERVER_CALL *setNumColumn)(DatabaseHandle, int32_t);
    int32_t(ASCII_SERVER_CALL *setStrColumn)(DatabaseHandle, const char *, int32_t);
    int32_t(ASCII_SERVER_CALL *setLongColumn)(DatabaseHandle, const char *);
    int32_t(ASCII_SERVER_CALL *sendRow)(DatabaseHandle);
    int32_t(ASCII_SERVER_CALL *appendExportInit)(DatabaseHandle, int32_t);
    int32_t(ASCII_SERVER_CALL *setStrReplaceColumn)(DatabaseHandle, const char *, int32_t, const char *, const char *);
    int32_t(ASCII_SERVER_CALL *version)(void);
    int32_t(ASCII_SERVER_CALL *setNumCurrCol)(DatabaseHandle, int32_t);
    void(ASCII_SERVER_CALL *setRcHandle)(ModuleHandle);
};

#ifdef _WIN32
// Fills calls from the exports of a loaded DLL, each by its name. False,
// naming the first call missing in error, when one is not exported.
bool serverCallsFrom(HMODULE library, ServerCalls *calls, std::string *error);
#endif

// Fills calls: on Windows from the DLL at dllPath, loaded by name; on Linux
// with the linked calls, dllPath unused. False, saying why in error, when
// the library cannot be had.
bool loadServerCalls(ServerCalls *calls, const std::string &dllPath, std::string *error);

#endif
