// The escaping text column: a backslash before every double quote and
// backslash, replacement-list bytes written as a backslash and their
// substitute or left out, double-byte characters passed whole. The bytes go
// to the stream's buffer as the walk meets them, runs of ordinary bytes a
// piece at a time: no copy elsewhere, no second pass. The walk itself is
// output/text_columns.h, once per code path; the byte table it steps by is
// output/escape_table.h.
#include "ascii_server.h"
#include "output/text_paths.h"

extern "C" int32_t ASCII_SERVER_CALL ascii_serverSetStrReplaceColumn(DatabaseHandle db, const char *text, int32_t quoted,
                                                                     const char *fromChars, const char *toChars)
{
#if WIDE_PATHS
    if (codePath == ASCII_PATH_AVX512)
        return setStrReplaceColumnAvx512(db, text, quoted, fromChars, toChars);
    if (codePath == ASCII_PATH_AVX2)
        return setStrReplaceColumnAvx2(db, text, quoted, fromChars, toChars);
#endif
    return setStrReplaceColumnBase(db, text, quoted, fromChars, toChars);
}
