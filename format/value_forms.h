// The forms ascii-export writes reals and BLOBs in, unquoted, so that a
// reader tells every value's storage class by its form alone: an empty
// value is NULL, X'...' a BLOB, one with '.', 'e' or "Infinity" a REAL,
// bare digits an INTEGER, and a quoted one a TEXT.
#ifndef FORMAT_VALUE_FORMS_H
#define FORMAT_VALUE_FORMS_H

#include <stddef.h>

// Room for any real's form and its NUL.
#define REAL_FORM_SIZE 32

// Writes the shortest text that reads back as the same double, always with
// a point or an exponent ("1.0", "-0.0", "1e+22"); "Infinity" and
// "-Infinity"; "NaN", which SQLite never stores. text must hold
// REAL_FORM_SIZE bytes; returns the length written before the NUL.
size_t realForm(double value, char *text);

// Writes the SQL literal of a BLOB: X' and upper-case hex digits, two to a
// byte, and ' ("X''" for the empty BLOB). text must hold 2 * size + 3
// bytes; returns that length (no NUL is written).
size_t blobForm(const unsigned char *bytes, size_t size, char *text);

#endif
