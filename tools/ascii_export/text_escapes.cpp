// The two checks of a text before it goes through the escaped column, and
// its replacement lists. The walk is the column's own (output/double_byte.h);
// it is only run over the bytes just before a backslash, quote, TAB or CR,
// which a word-at-a-time scan finds first.
#include "tools/ascii_export/text_escapes.h"

#include "output/double_byte.h"

#include <stdint.h>
#include <string.h>

// ---- the lists

static_assert(sizeof TEXT_REPLACE_FROM == sizeof TEXT_REPLACE_TO, "a substitute for every listed byte");

static constexpr size_t backslashLeadCount()
{
    size_t count = 0;
    for (unsigned byte = 1; byte < 256; byte++)
        count += pairsWithBackslash((unsigned char)byte);
    return count;
}

#define SHORT_LIST_LENGTH (sizeof TEXT_REPLACE_FROM - 1)
#define LEADS_LIST_LENGTH (SHORT_LIST_LENGTH + backslashLeadCount())

struct LeadsList {
    char from[LEADS_LIST_LENGTH + 1];
    char to[LEADS_LIST_LENGTH + 1];
};

static constexpr LeadsList leadsList()
{
    LeadsList list = {}; // the NULs at the end come from here
    size_t n = 0;
    for (; n < SHORT_LIST_LENGTH; n++) {
        list.from[n] = TEXT_REPLACE_FROM[n];
        list.to[n] = TEXT_REPLACE_TO[n];
    }
    for (unsigned byte = 1; byte < 256; byte++) {
        if (!pairsWithBackslash((unsigned char)byte))
            continue;
        list.from[n] = list.to[n] = (char)byte;
        n++;
    }
    return list;
}

static constexpr LeadsList leads = leadsList();
// The column takes a byte's first place in the list: none may be listed twice.
static_assert(!pairsWithBackslash('\t') && !pairsWithBackslash('\r'), "TAB and CR are listed once");

const char *const textReplaceLeadsFrom = leads.from;
const char *const textReplaceLeadsTo = leads.to;

// ---- the scan

#define WORD_ONES 0x0101010101010101ull
#define WORD_HIGHS 0x8080808080808080ull

// Nonzero when a byte of word is 0 (the classic test: exact as a yes or no).
static inline uint64_t hasZeroByte(uint64_t word)
{
    return (word - WORD_ONES) & ~word & WORD_HIGHS;
}

static inline bool isStop(unsigned char byte)
{
    return byte == '\\' || byte == '"' || byte == '\t' || byte == '\r';
}

// The first backslash, quote, TAB or CR from p on, or end.
static const unsigned char *nextStop(const unsigned char *p, const unsigned char *end)
{
    while (end - p >= 8) {
        uint64_t word;
        memcpy(&word, p, sizeof word);
        if (hasZeroByte(word ^ (WORD_ONES * '\\')) | hasZeroByte(word ^ (WORD_ONES * '"')) |
            hasZeroByte(word ^ (WORD_ONES * '\t')) | hasZeroByte(word ^ (WORD_ONES * '\r')))
            break;
        p += 8;
    }
    while (p < end && !isStop(*p))
        p++;
    return p;
}

// ---- the check

TextEscapes checkTextEscapes(const char *text, size_t length)
{
    TextEscapes found = {false, false};
    const unsigned char *end = (const unsigned char *)text + length;
    // Where the walk is known to start a step: the text's start, then the
    // byte after each stop (a stop byte never leads a pair).
    const unsigned char *from = (const unsigned char *)text;
    for (;;) {
        const unsigned char *stop = nextStop(from, end);
        if (stop == end)
            return found;
        // The walk starts a step after any byte that cannot lead: it need
        // only go back over the leads right before the stop.
        const unsigned char *p = stop;
        while (p > from && isLeadByte(p[-1]))
            p--;
        while (p < stop) {
            if (isPairOf(p[0], p[1])) {
                // A trail that is a stop can only be a backslash.
                if (p + 1 == stop)
                    found.pairedBackslash = true;
                p += 2;
            } else {
                // A backslash after such a byte would have paired with it.
                if (p + 1 == stop && pairsWithBackslash(p[0]))
                    found.needsListedLeads = true;
                p++;
            }
        }
        if (found.pairedBackslash && found.needsListedLeads)
            return found;
        from = stop + 1;
    }
}
