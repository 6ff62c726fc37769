/*
 * Turns texts of one chosen code page into UTF-8, or reports where a text fails to convert. A
 * TextCode is opened once and then serves many texts. Each text is first scanned for ASCII, which
 * can settle it without a copy; otherwise UTF-8 goes to a strict checker and other code pages go
 * through iconv. Changed text is built in the TextCode's one growing buffer, so a result that
 * points there holds only until the next conversion with the same TextCode.
 */
#include "tools/ascii_import/text_code.h"

#include <errno.h>
#include <string.h>

static const char replacementCharacter[] = "\xEF\xBF\xBD"; // U+FFFD

// "UTF-8", "utf8", "UTF_8": the spellings of the one code page checked here.
static bool namesUtf8(const std::string &name)
{
    std::string plain;
    for (char c : name)
        if (c != '-' && c != '_')
            plain += (char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return plain == "UTF8";
}

bool openTextCode(const std::string &name, bool replace, TextCode *code, std::string *why)
{
    // Lets a TextCode be opened again without leaking its descriptor; cd must hold -1 or an open
    // descriptor on entry.
    closeTextCode(code);
    code->name = name;
    code->replace = replace;
    code->utf8 = namesUtf8(name);
    code->asciiSame = code->utf8;
    if (code->utf8)
        return true;
    code->cd = iconv_open("UTF-8", name.c_str());
    if (code->cd == (iconv_t)-1) {
        *why = "iconv knows no code page " + name + " (iconv -l lists those it knows)";
        return false;
    }
    // Most code pages keep ASCII as it is; those that do not (glibc's
    // SHIFT_JIS gives 0x5C as the yen sign) convert every text.
    char ascii[127], converted[3 * sizeof ascii];
    // The probe converts bytes 1 to 127 in one call. An error, leftover input, a different length
    // or one changed byte leaves asciiSame false, which costs speed but not correctness.
    for (int i = 0; i < (int)sizeof ascii; i++)
        ascii[i] = (char)(i + 1);
    char *in = ascii, *out = converted;
    size_t inLeft = sizeof ascii, outLeft = sizeof converted;
    code->asciiSame = iconv(code->cd, &in, &inLeft, &out, &outLeft) != (size_t)-1 && inLeft == 0 &&
                      out - converted == (ptrdiff_t)sizeof ascii && memcmp(ascii, converted, sizeof ascii) == 0;
    iconv(code->cd, 0, 0, 0, 0);
    return true;
}

void closeTextCode(TextCode *code)
{
    if (code->cd != (iconv_t)-1)
        iconv_close(code->cd);
    // Marks the descriptor closed, so a second close does nothing.
    code->cd = (iconv_t)-1;
}

// The length of the ASCII bytes the text starts with.
static size_t asciiPrefix(const char *bytes, size_t length)
{
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        uint64_t word;
        memcpy(&word, bytes + at, 8);
        // Tests the top bits of eight bytes at once, whatever the byte order. The loop below finds
        // the exact byte in that word, and also walks a tail shorter than eight.
        if (word & 0x8080808080808080ull)
            break;
    }
    while (at < length && (unsigned char)bytes[at] < 0x80)
        at++;
    return at;
}

// Reads p[0] at once, so left must be at least 1. For E3 81 at the end of a text it returns 0 with
// *part 2; for E0 80 it returns 0 with *part 1, as 80 is outside the narrowed second-byte range.
size_t utf8Character(const unsigned char *p, size_t left, size_t *part)
{
    *part = 1;
    unsigned char lead = p[0];
    if (lead < 0x80)
        return 1;
    size_t need;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        // 80 to C1 and F5 to FF start no character; *part stays 1.
        return 0;
    }
    for (size_t i = 1; i < need; i++) {
        unsigned char next = i < left ? p[i] : 0;
        bool fits = i == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        if (i >= left || !fits) {
            *part = i;
            return 0;
        }
    }
    return need;
}

bool isUtf8(const std::string &text)
{
    const unsigned char *p = (const unsigned char *)text.data();
    size_t left = text.size(), part;
    while (left > 0) {
        size_t length = utf8Character(p, left, &part);
        if (length == 0)
            return false;
        p += length;
        left -= length;
    }
    return true;
}

// Makes room for more bytes after the first used ones. Growing can move the buffer, so callers
// keep offsets and take the pointer afresh.
static char *room(TextCode *code, size_t used, size_t more)
{
    if (code->out.size() < used + more)
        code->out.resize(used + more > 2 * code->out.size() ? used + more : 2 * code->out.size());
    return code->out.data() + used;
}

static void checkUtf8(TextCode *code, const char *bytes, size_t length, size_t start, TextResult *result)
{
    const unsigned char *p = (const unsigned char *)bytes;
    size_t at = start, copied = 0, used = 0, part;
    while (at < length) {
        at += asciiPrefix(bytes + at, length - at);
        if (at == length)
            break;
        size_t size = utf8Character(p + at, length - at, &part);
        if (size) {
            at += size;
            continue;
        }
        if (!code->replace) {
            result->bad = true;
            result->badAt = at;
            result->badLength = part;
            return;
        }
        // Copies the good stretch since the last replacement, with 3 bytes spare for U+FFFD. For
        // "ab", FF, "cd": 2 + 3 bytes here, then the last 2 after the loop, 7 in all.
        memcpy(room(code, used, at - copied + 3), bytes + copied, at - copied);
        used += at - copied;
        memcpy(code->out.data() + used, replacementCharacter, 3);
        used += 3;
        result->replaced++;
        at += part;
        copied = at;
    }
    // Each replacement moves copied past at least one byte, so 0 means nothing changed and the
    // input itself is returned.
    if (copied == 0) {
        result->bytes = bytes;
        result->length = length;
        return;
    }
    memcpy(room(code, used, length - copied), bytes + copied, length - copied);
    result->bytes = code->out.data();
    result->length = used + length - copied;
}

static void convertThroughIconv(TextCode *code, const char *bytes, size_t length, TextResult *result)
{
    iconv(code->cd, 0, 0, 0, 0); // each text starts in the initial state
    char *in = (char *)bytes;
    size_t inLeft = length, used = 0;
    for (;;) {
        // Room for the text half as long again; a longer one comes back
        // E2BIG and gets more.
        size_t outLeft = inLeft + inLeft / 2 + 16;
        char *out = room(code, used, outLeft);
        size_t done = inLeft ? iconv(code->cd, &in, &inLeft, &out, &outLeft) : iconv(code->cd, 0, 0, &out, &outLeft);
        int why = errno;
        used = out - code->out.data();
        if (done != (size_t)-1) {
            // The flush takes another turn of the loop, so it too can get more room on E2BIG; a
            // null in marks it as asked for.
            if (inLeft == 0 && in != 0) {
                in = 0; // the input is in: end the shift state
                continue;
            }
            break;
        }
        // iconv has moved in and inLeft past what it converted, so the next turn goes on from
        // there.
        if (why == E2BIG)
            continue;
        // EILSEQ: no such character; EINVAL: the text ends inside one.
        size_t at = (size_t)(in - bytes);
        if (!code->replace) {
            result->bad = true;
            result->badAt = at;
            result->badLength = why == EINVAL ? inLeft : 1;
            return;
        }
        memcpy(room(code, used, 3), replacementCharacter, 3);
        used += 3;
        result->replaced++;
        // Skips one byte only, so the byte after it is tried as the start of a character.
        in++;
        inLeft--;
        iconv(code->cd, 0, 0, 0, 0);
    }
    result->bytes = code->out.data();
    result->length = used;
}

void convertText(TextCode *code, const char *bytes, size_t length, TextResult *result)
{
    *result = TextResult();
    // Where ASCII does not stand for itself the prefix counts as 0, and even a plain ASCII text
    // goes through iconv.
    size_t ascii = code->asciiSame ? asciiPrefix(bytes, length) : 0;
    if (code->asciiSame && ascii == length) {
        result->bytes = bytes;
        result->length = length;
    } else if (code->utf8) {
        checkUtf8(code, bytes, length, ascii, result);
    } else {
        convertThroughIconv(code, bytes, length, result);
    }
}
