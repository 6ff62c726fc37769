// The escaped text column's byte table: what each byte value becomes,
// worked out from a pair of replacement lists once, and kept in the
// database record while the lists' bytes stay the same. A value then costs
// a lookup per byte that needs a step, not a walk of the lists.
#ifndef OUTPUT_ESCAPE_TABLE_H
#define OUTPUT_ESCAPE_TABLE_H

#include "format/byte_words.h"
#include "output/stop_bytes.h"

#include <stdint.h>
#include <string.h>

// List bytes a table remembers; a longer fromChars makes a table that is
// made again for every value (still right, only slower).
#define ESCAPE_LIST_ROOM 32

// A byte's step, one 32-bit word: up to three bytes to write (lowest
// first), their count, and whether the byte may lead a double-byte pair
// (which is then passed whole instead).
#define STEP_COUNT_SHIFT 24
#define STEP_COUNT_MASK 3u
#define STEP_LEADS 0x80000000u

// A run stops at every byte below 0x20 and from 0x80 (one compare finds
// them all; the step writes any byte right), at a quote and a backslash,
// and at the listed bytes from 0x20 to 0x7F: up to PRINTABLE_STOPS of
// them tested for by broadcast lines, one per byte; more make every byte
// a stop.
#define STOP_LINE_BYTES 64
#define PRINTABLE_STOPS 4

// A list's place and the bytes that count there, in the aligned 16-byte
// block that holds them (a null list: none count).
struct ListKey {
    const char *at;
    uint64_t bytes[2];
    uint64_t mask[2];
};

struct EscapeTable {
    uint32_t steps[256];
    unsigned char listedLines[PRINTABLE_STOPS][STOP_LINE_BYTES];
    unsigned char everyLine[STOP_LINE_BYTES]; // all ones when every byte stops
    bool listsPrintable;                      // some listed byte from 0x20 to 0x7F stops a run
    // The lists it was made from: fromChars to its NUL, and the bytes of
    // toChars that count (up to its NUL, at most as many as fromChars has).
    unsigned char fromChars[ESCAPE_LIST_ROOM + 1];
    unsigned char toChars[ESCAPE_LIST_ROOM + 1];
    unsigned char toLength;
    bool made; // false until made, and after a list too long to remember
    // The lists as last found for this table, kept as the aligned 16-byte
    // blocks they lie in: while a value call's lists are at the same
    // places and the bytes that count are the same, the table fits, told
    // by two masked compares a list. Unkeyed when a list crosses its block.
    ListKey fromKey, toKey;
    bool keyed;
};

// The tables a database keeps: a row may have escaped columns with lists
// of their own, each reused from row to row.
#define ESCAPE_TABLES 4

struct EscapeTables {
    EscapeTable tables[ESCAPE_TABLES];
    unsigned nextMade; // the table made next when none fits, round the ring
};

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
