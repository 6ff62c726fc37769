/*
 * Turns outside bytes into text for a terminal, and back. shown copies the sequences that
 * printableSequence accepts and writes other bytes outside printable ASCII as hex, one at a time.
 * Because it doubles each backslash, readShown can tell an escape from a literal backslash and
 * restore the exact bytes.
 */
#include "tools/common/shown.h"

// The length of the well-formed UTF-8 sequence of a printable character
// at p (at most end - p bytes), or 0.
static size_t printableSequence(const unsigned char *p, const unsigned char *end)
{
    unsigned lead = p[0];
    size_t length;
    unsigned codePoint;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so that a sequence cut off at the end is not
    // read past it.
    if ((size_t)(end - p) < length)
        return 0;
    for (size_t i = 1; i < length; i++) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        codePoint = codePoint << 6 | (p[i] & 0x3F);
    }
    // Indexed by length: the smallest code point that needs that many bytes, which refuses
    // overlong forms. E0 80 AF decodes to 0x2F, below 0x800, so it gives 0.
    static const unsigned shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < shortest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    if (codePoint <= 0x9F) // C1 controls
        return 0;
    // Bidirectional overrides and isolates reorder what follows them.
    if ((codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069))
        return 0;
    return length;
}

std::string shown(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    const unsigned char *p = (const unsigned char *)bytes.data(), *end = p + bytes.size();
    while (p < end) {
        if (*p == '\\') {
            text += "\\\\";
            p++;
        } else if (*p >= 0x20 && *p < 0x7F) {
            text += (char)*p++;
        } else if (size_t length = printableSequence(p, end)) {
            text.append((const char *)p, length);
            p += length;
        } else {
            // One byte is consumed, so the next is judged afresh: C2 41 becomes \xC2A, and
            // readShown, taking exactly two digits, leaves the A as text.
            text += "\\x";
            text += digits[*p >> 4];
            text += digits[*p & 15];
            p++;
        }
    }
    return text;
}

static int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool readShown(const std::string &text, std::string *bytes)
{
    // Cleared first, so text must not be the same string; on false, bytes holds what was read
    // before the bad escape.
    bytes->clear();
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\') {
            *bytes += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            *bytes += '\\';
            i++;
        } else if (i + 3 < text.size() && text[i + 1] == 'x' && hexValue(text[i + 2]) >= 0 &&
                   hexValue(text[i + 3]) >= 0) {
            *bytes += (char)(hexValue(text[i + 2]) << 4 | hexValue(text[i + 3]));
            // The loop's own i++ steps over the fourth character.
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}
