/*
 * Checks the numbers and fetches the option values of command lines, leaving exits to the caller.
 */
#include "bench/bench_options.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

bool parseCount(const char *text, long long low, long long high, long long &value)
{
    char *end = 0;
    // strtoll sets errno on overflow but never clears it; a stale value would reject good numbers.
    errno = 0;
    value = strtoll(text, &end, 10);
    return *text && !*end && errno == 0 && value >= low && value <= high;
}

const char *optionValue(int argc, char **argv, int *at, const char *program)
{
    if (*at + 1 >= argc) {
        fprintf(stderr, "%s: %s needs a value\n", program, argv[*at]);
        return 0;
    }
    return argv[++*at];
}
