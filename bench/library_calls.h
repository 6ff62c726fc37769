// The library's calls as the benchmark makes them: linked directly on
// Linux, resolved by name from the loaded DLL on Windows, so that one
// export loop serves both builds.
#ifndef BENCH_LIBRARY_CALLS_H
#define BENCH_LIBRARY_CALLS_H

#include "ascii_server.h"

#include <string>

struct LibraryCalls {
    int32_t(ASCII_SERVER_CALL *init)(uintptr_t);
    DatabaseHandle(ASCII_SERVER_CALL *openDatabase)(uintptr_t, uintptr_t, uintptr_t, int32_t);
    int32_t(ASCII_SERVER_CALL *closeDatabase)(DatabaseHandle);
    int32_t(ASCII_SERVER_CALL *cleanup)(void);
    int32_t(ASCII_SERVER_CALL *createTable)(DatabaseHandle, const char *, uintptr_t, int32_t);
    int32_t(ASCII_SERVER_CALL *closeTable)(DatabaseHandle);
    int32_t(ASCII_SERVER_CALL *appendExportInit)(DatabaseHandle, int32_t);
    int32_t(ASCII_SERVER_CALL *setNumColumn)(DatabaseHandle, int32_t);
    int32_t(ASCII_SERVER_CALL *setStrColumn)(DatabaseHandle, const char *, int32_t);
    int32_t(ASCII_SERVER_CALL *setLongColumn)(DatabaseHandle, const char *);
    int32_t(ASCII_SERVER_CALL *setStrReplaceColumn)(DatabaseHandle, const char *, int32_t, const char *,
                                                    const char *);
    int32_t(ASCII_SERVER_CALL *sendRow)(DatabaseHandle);
    void(ASCII_SERVER_CALL *setRcHandle)(ModuleHandle);
};

// Fills calls and hands the library its resource module with string
// HOST_MESSAGE_ID. dllPath is the DLL to load on Windows (unused on Linux).
// False, with the reason in error, when the library cannot be had.
bool loadLibraryCalls(LibraryCalls &calls, const std::string &dllPath, std::string &error);

#endif
