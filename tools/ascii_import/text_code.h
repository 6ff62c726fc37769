// The code page a table's texts are in, and their conversion to UTF-8 for
// the CSV files. The model's host is a Windows program: its texts are in
// the code page of the machine that wrote them (CP932, Windows' Shift_JIS,
// for the sample's TVN_TEXT; EUC-JP for its SUBJECT), which the user names.
// Other code pages go through iconv; UTF-8 is checked here, strictly (no
// overlong forms, no surrogates, nothing past U+10FFFF), since glibc's
// iconv lets some of those through and PostgreSQL refuses them.
#ifndef TOOLS_ASCII_IMPORT_TEXT_CODE_H
#define TOOLS_ASCII_IMPORT_TEXT_CODE_H

#include <iconv.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct TextCode {
    std::string name;          // as the user gave it
    bool utf8 = false;         // checked here, not converted
    bool asciiSame = false;    // bytes 0x01-0x7F stand for themselves: ASCII texts need no conversion
    bool replace = false;      // a byte that does not convert becomes U+FFFD instead of failing
    iconv_t cd = (iconv_t)-1;  // for the others
    std::vector<char> out;     // the converted text; grows to the longest
};

// Sets up the conversion from the code page name (any name iconv knows;
// "UTF-8" and its spellings are checked here). False, with the reason,
// when iconv knows no such code page.
bool openTextCode(const std::string &name, bool replace, TextCode *code, std::string *why);
void closeTextCode(TextCode *code);

// What a conversion found.
struct TextResult {
    const char *bytes = 0; // the UTF-8 text: the input itself when it needed no change, else code->out
    size_t length = 0;
    size_t replaced = 0;   // U+FFFD put in (replace mode)
    bool bad = false;      // strict mode: a sequence that does not convert
    size_t badAt = 0;      // where in the input it starts
    size_t badLength = 0;  // its bytes (at least 1)
};

// Converts one text. In strict mode a sequence that does not convert
// stops it (result->bad); in replace mode each such byte (for UTF-8, each
// maximal ill-formed part) becomes U+FFFD.
void convertText(TextCode *code, const char *bytes, size_t length, TextResult *result);

// The length of the well-formed UTF-8 character at p (1 to 4), or 0 when
// none starts there; *part gets the length of the ill-formed part then
// (at least 1), as Unicode counts maximal subparts.
size_t utf8Character(const unsigned char *p, size_t left, size_t *part);

// True when every byte of the text is a well-formed UTF-8 sequence.
bool isUtf8(const std::string &text);

#endif
