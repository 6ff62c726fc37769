// The escaped text column's byte tables: made from a pair of replacement
// lists, found again for a value's lists, and the steps they hold. The
// tables themselves are declared with the database record that keeps them.
#ifndef OUTPUT_ESCAPE_TABLE_H
#define OUTPUT_ESCAPE_TABLE_H

#include "format/byte_words.h"
#include "server/escape_tables.h"

#include <stdint.h>
#include <string.h>

// A byte's step, one 32-bit word: up to three bytes to write (lowest
// first), their count, and whether the byte may lead a double-byte pair
// (which is then passed whole instead).
#define STEP_COUNT_SHIFT 24
#define STEP_COUNT_MASK 3u
#define STEP_LEADS 0x80000000u

// Makes table for the lists (null: none), as the escaped column reads them.
void makeEscapeTable(EscapeTable *table, const char *fromChars, const char *toChars);

// True when table was made from lists with the same bytes. Reads neither
// list past its NUL, nor toChars past the bytes that count.
static inline bool escapeTableFits(const EscapeTable *table, const char *fromChars, const char *toChars)
{
    if (!fromChars || !toChars)
        fromChars = toChars = "";
    if (!table->made)
        return false;
    const unsigned char *from = (const unsigned char *)fromChars, *to = (const unsigned char *)toChars;
    unsigned i = 0;
    for (; table->fromChars[i]; i++)
        if (from[i] != table->fromChars[i])
            return false;
    if (from[i] != 0)
        return false;
    unsigned fromLength = i;
    for (i = 0; i < table->toLength; i++)
        if (to[i] != table->toChars[i])
            return false;
    return table->toLength == fromLength || to[i] == 0;
}

// Keys table to the lists at these places, which it fits.
void keyEscapeTable(EscapeTable *table, const char *fromChars, const char *toChars);

// The table for the lists: one kept that fits, else one made anew in
// place of the oldest.
static inline const EscapeTable *escapeTableFor(EscapeTables *kept, const char *fromChars, const char *toChars)
{
    EscapeTable *table = 0;
    for (unsigned i = 0; i < ESCAPE_TABLES && !table; i++)
        if (escapeTableFits(&kept->tables[i], fromChars, toChars))
            table = &kept->tables[i];
    if (!table) {
        table = &kept->tables[kept->nextMade];
        kept->nextMade = (kept->nextMade + 1) % ESCAPE_TABLES;
        makeEscapeTable(table, fromChars, toChars);
    }
    keyEscapeTable(table, fromChars, toChars);
    return table;
}

// True when the list at p has the bytes that count in key. Reads the
// whole aligned block that holds them, which never crosses a page.
WHOLE_WORD_READS static inline bool listKeyHolds(const ListKey *key, const char *p)
{
    if (p != key->at)
        return false;
    if (!p)
        return true;
    uint64_t block[2];
    memcpy(block, (const char *)((uintptr_t)p & ~(uintptr_t)15), sizeof block);
    return (((block[0] ^ key->bytes[0]) & key->mask[0]) | ((block[1] ^ key->bytes[1]) & key->mask[1])) == 0;
}

// The table last found for lists at these places, when the bytes that
// count there are still the ones it was made from; else null.
WHOLE_WORD_READS static inline const EscapeTable *escapeTableAt(const EscapeTables *kept, const char *fromChars,
                                                                const char *toChars)
{
    for (unsigned i = 0; i < ESCAPE_TABLES; i++) {
        const EscapeTable *table = &kept->tables[i];
        if (table->keyed && listKeyHolds(&table->fromKey, fromChars) && listKeyHolds(&table->toKey, toChars))
            return table;
    }
    return 0;
}

#endif
