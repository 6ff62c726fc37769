// The code paths of the text columns: one set of functions per path, each
// compiled from output/text_columns.h with its instruction set, and the
// path the exports take.
#ifndef OUTPUT_TEXT_PATHS_H
#define OUTPUT_TEXT_PATHS_H

#include "ascii_server.h"
#include "output/table_stream.h"

#include <stdint.h>

// The paths this build has besides its base one (SSE2, or the word path):
// AVX2 and AVX-512 in native Linux builds that take no word path.
#if defined(ASCII_SERVER_WIDE_PATHS)
#define WIDE_PATHS 1
#else
#define WIDE_PATHS 0
#endif

// The path the exports take (ASCII_PATH_...): set once at load and by
// ascii_hostNarrowCodePath only, read-only while value calls run.
extern int32_t codePath;

#define TEXT_PATH_FUNCTIONS(suffix)                                                                               \
    int32_t setStrColumn##suffix(DatabaseHandle db, const char *text, int32_t quoted);                            \
    int32_t setStrReplaceColumn##suffix(DatabaseHandle db, const char *text, int32_t quoted, const char *fromChars, \
                                        const char *toChars);                                                     \
    void putText##suffix(TableStream *stream, const char *text);

TEXT_PATH_FUNCTIONS(Base)
#if WIDE_PATHS
TEXT_PATH_FUNCTIONS(Avx2)
TEXT_PATH_FUNCTIONS(Avx512)
#endif

#endif
