// The library as the benchmarks drive it: the shared table of its calls
// (linked on Linux, the DLL's exports by name on Windows), handed a
// resource module, so that one export loop serves both builds.
#ifndef BENCH_LIBRARY_CALLS_H
#define BENCH_LIBRARY_CALLS_H

#include "tests/runner/server_calls.h"

#include <string>

// Fills calls and hands the library its resource module with string
// HOST_MESSAGE_ID. dllPath is the DLL to load on Windows (unused on Linux).
// False, with the reason in error, when the library cannot be had.
bool loadLibraryCalls(ServerCalls &calls, const std::string &dllPath, std::string &error);

#endif
