// What the escaped column's walk does to a text that its readers must be
// told about, and the replacement lists a text is written with.
#ifndef FORMAT_TEXT_ESCAPES_H
#define FORMAT_TEXT_ESCAPES_H

#include <stddef.h>

// The replacement list of every text value: TAB and CR are written as the
// letters t and r after a backslash.
#define TEXT_REPLACE_FROM "\t\r"
#define TEXT_REPLACE_TO "tr"

// The list of a text whose needsListedLeads is set: the one above, and
// every byte that pairs with a backslash with itself as its substitute. A
// lone byte of those is then written as a backslash and the byte, which a
// reader undoes like any other escape; pairs are still taken whole first.
extern const char *const textReplaceLeadsFrom;
extern const char *const textReplaceLeadsTo;

struct TextEscapes {
    // The walk pairs a lead byte with a backslash trail. The file is right,
    // but a reader that knows no pairs takes that backslash for an escape.
    bool pairedBackslash;
    // The walk leaves alone a byte that pairs with a backslash right before
    // a quote, TAB or CR. The backslash written before the escaped byte
    // then pairs with the lone byte for any reader that walks the file, and
    // the text cannot be read back: it needs the textReplaceLeads lists.
    bool needsListedLeads;
};

// Both facts about the length bytes at text (no NUL among them), in one
// pass; a text without a backslash, quote, TAB or CR is only scanned for
// them. Reads nothing past the length, allocates nothing.
TextEscapes checkTextEscapes(const char *text, size_t length);

#endif
