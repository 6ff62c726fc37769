// The C runtime routines of Windows that glibc lacks.
#include "platform.h"

#include <string.h>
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
// bits as an unsigned number. buffer must hold 33 bytes, as on Windows:
// radix 2 needs them, and radix 10 stores its digits as one 16-byte piece.
// Radix 10 is the one the library uses, once per number, so it has no
// branch that depends on the value: the numbers of a table come in every
// size, and a mispredicted branch costs more than the digits.

// The digit count of value, from its bit length to within one and a table.
static unsigned decimalDigits(uint32_t value)
{
    static const uint32_t powers[10] = {1u,      10u,      100u,      1000u,      10000u,
                                        100000u, 1000000u, 10000000u, 100000000u, 1000000000u};
    value |= 1; // 0 has one digit; an odd neighbour never has more digits
    unsigned estimate = (unsigned)(32 - __builtin_clz(value)) * 1233 >> 12; // log10 of the bit length's power of two
    return estimate + (value >= powers[estimate]);
}

// The eight decimal digits of value (below 10^8), zero-filled, as the
// bytes of a little-endian word, the first digit lowest: halves, then
// quarters, then single digits, each split in every lane of the word at
// once by multiplying with a reciprocal.
static uint64_t eightDigits(uint32_t value)
{
    uint64_t lanes = (value / 10000) | (uint64_t)(value % 10000) << 32; // two lanes below 10^4
    uint64_t high = ((lanes * 10486) >> 20) & 0x0000007F0000007Full;     // each lane / 100
    lanes = high | (lanes - 100 * high) << 16;                           // four lanes below 100
    high = ((lanes * 103) >> 10) & 0x000F000F000F000Full;                // each lane / 10
    lanes = high | (lanes - 10 * high) << 8;                             // eight digits
    return lanes + 0x3030303030303030ull;
}

static char *decimalText(uint32_t magnitude, bool negative, char *buffer)
{
    // All ten digits, zero-filled, first digit lowest; shifted so that the
    // leading zeros fall off, then stored whole, and the NUL after them.
    uint32_t top = magnitude / 100000000; // 0 to 42
    unsigned __int128 digits = (unsigned __int128)eightDigits(magnitude % 100000000) << 16 |
                               (uint64_t)('0' + top / 10) | (uint64_t)('0' + top % 10) << 8;
    unsigned count = decimalDigits(magnitude);
    digits >>= 8 * (10 - count);
    buffer[0] = '-';
    char *out = buffer + negative;
    uint64_t low = (uint64_t)digits, high = (uint64_t)(digits >> 64);
    memcpy(out, &low, sizeof low);
    memcpy(out + 8, &high, sizeof high);
    out[count] = '\0';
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
