// What every value call shares: the separator and the plain copy of a text.
#ifndef OUTPUT_COLUMNS_H
#define OUTPUT_COLUMNS_H

struct DatabaseRecord;
struct TableStream;

// Writes text with every CR byte left out.
void putText(TableStream *stream, const char *text);
// Writes the comma that goes before every value but the row's first.
void putSeparator(DatabaseRecord *record);

// A text value's frame: the separator, and the double quotes around it
// when the low 16 bits of quoted are set.
void openTextValue(DatabaseRecord *record, int quoted);
void closeTextValue(DatabaseRecord *record, int quoted);

#endif
