// The two checks of a text before it goes through the escaped column, and
// its replacement lists. The walk is the column's own (format/double_byte.h);
// it is only run over the bytes just before a backslash, quote, TAB or CR,
// which a word-at-a-time scan finds first.
#include "format/text_escapes.h"

#include "format/byte_words.h"
#include "format/double_byte.h"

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
        if (bytesEqual(word, '\\') | bytesEqual(word, '"') | bytesEqual(word, '\t') | bytesEqual(word, '\r'))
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
            size_t step = pairWalkStep((const char *)p, (const char *)end);
            if (p + 1 == stop) {
                // A trail that is a stop can only be a backslash; a
                // backslash after a lone such byte would have paired.
                if (step == 2)
                    found.pairedBackslash = true;
                else if (pairsWithBackslash(p[0]))
                    found.needsListedLeads = true;
            }
            p += step;
        }
        if (found.pairedBackslash && found.needsListedLeads)
            return found;
        from = stop + 1;
    }
}
