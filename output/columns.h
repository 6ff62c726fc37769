// What every value call shares: the separator and the plain copy of a text.
#ifndef OUTPUT_COLUMNS_H
#define OUTPUT_COLUMNS_H

struct DatabaseRecord;
struct TableStream;

// Writes text with every CR byte left out.
void putText(TableStream *stream, const char *text);
// Writes the comma that goes before every value but the row's first.
void putSeparator(DatabaseRecord *record);

// Only the low 16 bits of a quote flag count.
static inline bool isQuoted(int quoted)
{
    return (quoted & 0xFFFF) != 0;
}

#endif
