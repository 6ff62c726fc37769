// Making the escaped column's byte table from a pair of replacement lists.
#include "ascii_server.h"
#include "format/double_byte.h"
#include "output/escape_table.h"

#include <string.h>

static uint32_t stepOf(unsigned count, unsigned char b0, unsigned char b1, unsigned char b2)
{
    return (uint32_t)count << STEP_COUNT_SHIFT | (uint32_t)b2 << 16 | (uint32_t)b1 << 8 | b0;
}

// The walk's order: a pair passes whole (the lead flag; the step checks
// the trail), a quote or backslash gets a backslash, a listed byte its
// substitute (or nothing), any other byte stands; an LF, also as a
// substitute, with its CR before it. A byte listed twice takes its first
// place, and a place past the end of toChars has no substitute: the byte
// then stands as if it were not listed.
void makeEscapeTable(EscapeTable *table, const char *fromChars, const char *toChars)
{
    if (!fromChars || !toChars)
        fromChars = toChars = "";
    const unsigned char *from = (const unsigned char *)fromChars, *to = (const unsigned char *)toChars;
    for (unsigned byte = 0; byte < 256; byte++)
        table->steps[byte] = byte == '\n' ? stepOf(2, '\r', '\n', 0) : stepOf(1, (unsigned char)byte, 0, 0);
    bool seen[256] = {false};
    bool toEnded = false;
    size_t i = 0;
    for (; from[i]; i++) {
        toEnded = toEnded || to[i] == 0;
        unsigned char byte = from[i];
        if (seen[byte])
            continue;
        seen[byte] = true;
        if (toEnded)
            continue;
        unsigned char substitute = to[i];
        if (substitute == REPLACE_DROP)
            table->steps[byte] = stepOf(0, 0, 0, 0);
        else if (substitute == '\n')
            table->steps[byte] = stepOf(3, '\\', '\r', '\n');
        else
            table->steps[byte] = stepOf(2, '\\', substitute, 0);
    }
    size_t fromLength = i;
    table->steps[(unsigned char)'"'] = stepOf(2, '\\', '"', 0);
    table->steps[(unsigned char)'\\'] = stepOf(2, '\\', '\\', 0);
    for (unsigned byte = 0; byte < 256; byte++)
        if (isLeadByte((unsigned char)byte))
            table->steps[byte] |= STEP_LEADS;

    // The listed bytes the control-or-high test, the quote and the
    // backslash do not catch; unused lines hold a NUL, caught anyway.
    unsigned printable = 0;
    bool more = false;
    memset(table->listedLines, 0, sizeof table->listedLines);
    for (unsigned byte = 0x20; byte < 0x80; byte++) {
        if (!seen[byte] || byte == '"' || byte == '\\')
            continue;
        if (printable == PRINTABLE_STOPS)
            more = true;
        else
            memset(table->listedLines[printable++], (int)byte, STOP_LINE_BYTES);
    }
    table->listsPrintable = printable != 0 || more;
    memset(table->everyLine, more ? 0xFF : 0, STOP_LINE_BYTES);

    size_t toLength = 0;
    while (toLength < fromLength && to[toLength])
        toLength++;
    table->made = fromLength <= ESCAPE_LIST_ROOM;
    if (table->made) {
        memcpy(table->fromChars, from, fromLength + 1);
        memcpy(table->toChars, to, toLength);
        table->toChars[toLength] = 0;
        table->toLength = (unsigned char)toLength;
    }
}

// The key of n bytes at p: false when they cross their aligned block.
WHOLE_WORD_READS static bool makeListKey(ListKey *key, const char *p, size_t n)
{
    memset(key, 0, sizeof *key);
    key->at = p;
    if (!p || n == 0)
        return true;
    size_t offset = (uintptr_t)p % 16;
    if (offset + n > 16)
        return false;
    memcpy(key->bytes, (const char *)((uintptr_t)p & ~(uintptr_t)15), sizeof key->bytes);
    unsigned char mask[16] = {0};
    memset(mask + offset, 0xFF, n);
    memcpy(key->mask, mask, sizeof mask);
    return true;
}

void keyEscapeTable(EscapeTable *table, const char *fromChars, const char *toChars)
{
    table->keyed = false;
    if (!table->made)
        return;
    // With a null list neither list's bytes count; else fromChars to its
    // NUL, and the bytes of toChars that count with the NUL after them
    // when toChars is the shorter.
    size_t fromCount = 0, toCount = 0;
    if (fromChars && toChars) {
        while (table->fromChars[fromCount])
            fromCount++;
        toCount = table->toLength + (table->toLength < fromCount);
        fromCount++;
    }
    table->keyed = makeListKey(&table->fromKey, fromChars, fromCount) && makeListKey(&table->toKey, toChars, toCount);
}
