// The escaped text column's byte tables that a database record keeps: what
// each byte value becomes, worked out from a pair of replacement lists
// once, and kept while the lists' bytes stay the same. A value then costs a
// lookup per byte that needs a step, not a walk of the lists. The output
// code makes, finds and reads them (output/escape_table.h).
#ifndef SERVER_ESCAPE_TABLES_H
#define SERVER_ESCAPE_TABLES_H

#include <stdint.h>

// List bytes a table remembers; a longer fromChars makes a table that is
// made again for every value (still right, only slower).
#define ESCAPE_LIST_ROOM 32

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

#endif
