// The C runtime routines of Windows that glibc lacks.
#include "platform.h"

#include <unistd.h>

// Mode 0 tests existence (file or folder), 2 writing, 4 reading.
int _access(const char *path, int mode)
{
    if (!path)
        return -1;
    int how = F_OK;
    if (mode & 2)
        how |= W_OK;
    if (mode & 4)
        how |= R_OK;
    return access(path, how) == 0 ? 0 : -1;
}

// Radix 10 gives signed text; other radixes, as on Windows, the value's
// bits as an unsigned number. buffer must hold 33 bytes for radix 2.
// Radix 10 is the one the library uses, once per number: two digits at a
// time from a table, with division by constants only.
static const char digitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                 "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                 "8081828384858687888990919293949596979899";

// Counted without branches, so that numbers of every size cost the same:
// the bit length gives the power of ten to within one, a table the rest.
static int decimalDigits(uint32_t value)
{
    static const uint32_t powers[10] = {1u,      10u,      100u,      1000u,      10000u,
                                        100000u, 1000000u, 10000000u, 100000000u, 1000000000u};
    value |= 1; // 0 has one digit; an odd neighbour never has more digits
    int estimate = (32 - __builtin_clz(value)) * 1233 >> 12; // log10 of the bit length's power of two
    return estimate + (value >= powers[estimate]);
}

static char *decimalText(uint32_t rest, bool negative, char *buffer)
{
    char *out = buffer + negative;
    *buffer = '-';
    out += decimalDigits(rest);
    *out = '\0';
    while (rest >= 100) {
        uint32_t pair = rest % 100;
        rest /= 100;
        out -= 2;
        out[0] = digitPairs[2 * pair];
        out[1] = digitPairs[2 * pair + 1];
    }
    if (rest >= 10) {
        out -= 2;
        out[0] = digitPairs[2 * rest];
        out[1] = digitPairs[2 * rest + 1];
    } else {
        *--out = (char)('0' + rest);
    }
    return buffer;
}

char *_ltoa(int32_t value, char *buffer, int radix)
{
    if (radix < 2 || radix > 36) {
        buffer[0] = '\0';
        return buffer;
    }
    if (radix == 10)
        return decimalText(value < 0 ? 0u - (uint32_t)value : (uint32_t)value, value < 0, buffer);
    uint32_t rest = (uint32_t)value; // other radixes: the bits as unsigned, as Windows does
    char digits[33];
    int count = 0;
    do {
        uint32_t digit = rest % (uint32_t)radix;
        digits[count++] = (char)(digit < 10 ? '0' + digit : 'a' + digit - 10);
        rest /= (uint32_t)radix;
    } while (rest);
    char *out = buffer;
    while (count)
        *out++ = digits[--count];
    *out = '\0';
    return buffer;
}
