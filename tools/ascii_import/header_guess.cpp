/*
 * Looks at one row of fields at a time and keeps nothing between calls: two tests say whether a
 * row could be column names and whether it holds a number, and a join makes its text for a
 * message.
 */
#include "tools/ascii_import/header_guess.h"

#include <stdint.h>

static bool nameByte(unsigned char c, bool first)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (!first && c >= '0' && c <= '9');
}

bool namesLikeHeader(const ascii_field *row, size_t count)
{
    if (count == 0)
        return false;
    for (size_t i = 0; i < count; i++) {
        const ascii_field &field = row[i];
        if (field.length == 0 || field.length > 64)
            return false;
        for (size_t at = 0; at < field.length; at++)
            if (!nameByte((unsigned char)field.bytes[at], at == 0))
                return false;
    }
    return true;
}

bool rowHoldsNumbers(const ascii_field *row, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        int64_t number;
        double real;
        // Quoted digits are a text, so "12" does not count while a bare 12 or 1.5 does; an empty
        // field is passed over.
        if (!row[i].quoted && row[i].length > 0 &&
            (ascii_readerFieldInteger(&row[i], &number) == ASCII_READER_OK ||
             ascii_readerFieldReal(&row[i], &real) == ASCII_READER_OK))
            return true;
    }
    return false;
}

std::string rowNames(const ascii_field *row, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; i++)
        text += (i ? ", " : "") + std::string(row[i].bytes, row[i].length);
    return text;
}
