// The value calls' code path: the widest this build and the processor
// have, taken at load; a Linux host (its tests, its benchmark) may narrow
// it so that every path the machine can run is tried.
#include "ascii_server.h"
#include "format/byte_words.h"
#include "output/text_paths.h"

#if !defined(_WIN32)
// The build's own path, the one every processor it runs on has.
#define BASE_PATH (WORD_PATH ? ASCII_PATH_WORDS : ASCII_PATH_SSE2)

// The widest path of this build that the processor (and the system, which
// must save the wider registers) can run. The AVX-512 path takes BW for
// its byte compares and masked stores, IFMA for a number's digits and VBMI
// for their permute; F and VL are asked for too, as the set it is meant
// for.
static int32_t widestPath(void)
{
#if WIDE_PATHS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("avx512ifma"))
        return ASCII_PATH_AVX512;
    if (__builtin_cpu_supports("avx2"))
        return ASCII_PATH_AVX2;
#endif
    return BASE_PATH;
}

int32_t codePath = widestPath();

extern "C" int32_t ascii_hostNarrowCodePath(int32_t widest)
{
    int32_t path = widestPath();
    if (widest < path)
        path = widest;
    if (path < BASE_PATH)
        path = BASE_PATH;
    codePath = path;
    return path;
}
#endif
