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
char *_ltoa(int32_t value, char *buffer, int radix)
{
    if (radix < 2 || radix > 36) {
        buffer[0] = '\0';
        return buffer;
    }
    bool negative = radix == 10 && value < 0;
    uint32_t rest = negative ? 0u - (uint32_t)value : (uint32_t)value;
    char digits[33];
    int count = 0;
    do {
        uint32_t digit = rest % (uint32_t)radix;
        digits[count++] = (char)(digit < 10 ? '0' + digit : 'a' + digit - 10);
        rest /= (uint32_t)radix;
    } while (rest);
    char *out = buffer;
    if (negative)
        *out++ = '-';
    while (count)
        *out++ = digits[--count];
    *out = '\0';
    return buffer;
}
