// The value calls' code path: the widest this build and the processor
// have, taken at load; a Linux host (its tests, its benchmark) may narrow
// it so that every path the machine can run is tried.
#include "ascii_server.h"
#include "output/byte_words.h"

#if !defined(_WIN32)
extern "C" int32_t ascii_hostNarrowCodePath(int32_t widest)
{
    (void)widest; // one path per build for now
    return WORD_PATH ? ASCII_PATH_WORDS : ASCII_PATH_SSE2;
}
#endif
