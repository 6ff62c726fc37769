#include "format/value_forms.h"

#include <charconv>
#include <math.h>
#include <string.h>

size_t realForm(double value, char *text)
{
    const char *word = 0;
    if (isnan(value))
        word = "NaN";
    else if (isinf(value))
        word = value < 0 ? "-Infinity" : "Infinity";
    if (word) {
        size_t length = strlen(word);
        memcpy(text, word, length + 1);
        return length;
    }
    // The shortest form never needs more than 24 bytes; two more for ".0".
    std::to_chars_result r = std::to_chars(text, text + REAL_FORM_SIZE - 3, value);
    size_t length = (size_t)(r.ptr - text);
    bool looksReal = false; // a loop: two memchr calls cost more than the digits
    for (size_t i = 0; i < length; i++)
        looksReal |= text[i] == '.' || text[i] == 'e';
    if (!looksReal) {
        // Integral and short enough to come out without an exponent: the
        // point keeps it from reading as an INTEGER.
        text[length++] = '.';
        text[length++] = '0';
    }
    text[length] = '\0';
    return length;
}

size_t blobForm(const unsigned char *bytes, size_t size, char *text)
{
    static const char digits[] = "0123456789ABCDEF";
    char *out = text;
    *out++ = 'X';
    *out++ = '\'';
    for (size_t i = 0; i < size; i++) {
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 0x0F];
    }
    *out++ = '\'';
    return (size_t)(out - text);
}
