// The --code-path option: the name, the narrowing call and the check that
// the library took the path asked for.
#include "tests/linux/code_path_option.h"

#include "ascii_server.h"

#include <stdio.h>
#include <string.h>

// Translates between path numbers and names and acts on the option. The names stand in the order
// of the path numbers, so codePathName indexes them by the distance from ASCII_PATH_WORDS, and
// codePathOfName searches through it. takeCodePathOption first takes the options out of argv, then
// narrows the library and compares the path it got with the one it wanted.
static const char *const pathNames[] = {"words", "sse2", "avx2", "avx512"};

const char *codePathName(int32_t path)
{
    if (path < ASCII_PATH_WORDS || path > ASCII_PATH_AVX512)
        return "unknown";
    return pathNames[path - ASCII_PATH_WORDS];
}

int32_t codePathOfName(const char *name)
{
    for (int32_t path = ASCII_PATH_WORDS; path <= ASCII_PATH_AVX512; path++)
        if (strcmp(name, codePathName(path)) == 0)
            return path;
    return -1;
}

CodePathChoice takeCodePathOption(int *argc, char **argv, const char *program, int32_t *taken)
{
    static const char prefix[] = "--code-path=";
    const char *name = nullptr;
    // Starts at 1 to leave argv[0] alone; the arguments kept move down over those taken out.
    int kept = 1;
    for (int i = 1; i < *argc; i++) {
        if (strncmp(argv[i], prefix, sizeof prefix - 1) == 0)
            name = argv[i] + sizeof prefix - 1;
        else
            argv[kept++] = argv[i];
    }
    if (kept < *argc)
        argv[kept] = nullptr;
    *argc = kept;
    if (!name) {
        // The call serves only to learn the path, so without taken the library is not touched.
        if (taken)
            *taken = ascii_hostNarrowCodePath(ASCII_PATH_AVX512);
        return CODE_PATH_DEFAULT;
    }
    int32_t wanted = codePathOfName(name);
    if (wanted < 0) {
        fprintf(stderr, "%s: --code-path takes words, sse2, avx2 or avx512, not %s\n", program, name);
        return CODE_PATH_WRONG;
    }
    int32_t path = ascii_hostNarrowCodePath(wanted);
    if (taken)
        *taken = path;
    if (path != wanted) {
        fprintf(stderr, "%s: skipped: asked for the %s path, the library runs %s (this machine or build has no %s)\n",
                program, name, codePathName(path), name);
        return CODE_PATH_MISSING;
    }
    fprintf(stderr, "%s: on the %s path\n", program, name);
    return CODE_PATH_TAKEN;
}
