/*
 * ascii_reader.h: reads the table files the export library writes, row by
 * row, by the format's own rules.
 *
 * A table file is an optional header, the commented CREATE TABLE text of
 * the catalogue (a C comment holding the statement, then a line end), then
 * rows. A
 * row is fields separated by commas and ends in CR LF (a lone LF ends one
 * too). A field is quoted (in double quotes) or unquoted. Inside a field:
 *   - a backslash and the byte after it stand for that byte, whatever it
 *     is; the replacement list given to the reader turns the byte back
 *     into the one the writer replaced (with the list "\t\r" -> "tr" that
 *     ascii-export uses, \t is a TAB and \r a CR);
 *   - CR LF stands for the LF that was written (the file's line end rule);
 *     a CR alone stands for itself;
 *   - a double-byte pair, a lead byte and the trail byte after it by the
 *     format's fixed byte ranges, is taken whole: a backslash that is a
 *     pair's trail byte is no escape;
 *   - a quote ends a quoted field only when a comma, a line end or the end
 *     of the input follows it; any other quote is a byte of the value.
 *
 * One ambiguity is the format's, not the reader's: where a writer put a
 * backslash before a quote, a backslash or a substitute right after a
 * lone byte 0x81-0x9F or 0xE0-0xFC, that byte and the backslash form a
 * pair, and the reader takes them as one, as the format's pairing says.
 * ascii-export never writes such a text; files of other hosts may hold one.
 *
 * Memory: a reader keeps a buffer of its own that grows to the longest row
 * and no further (ascii_readerSetRowLimit caps it), and room for the fields
 * of the widest row (ascii_readerSetFieldLimit caps it). Fields point into
 * the buffer; reading allocates nothing per row or field.
 *
 * Threads: a reader is used by one thread at a time; different readers
 * share nothing and may be used on different threads at once.
 *
 * Every function returns a result code or a value and throws nothing.
 * Compiles as C and as C++.
 */
#ifndef ASCII_READER_H
#define ASCII_READER_H

#include <stddef.h>
#include <stdint.h>

/* The calling convention of the export library's functions (stdcall on
 * 32-bit Windows), for the reader's functions and its read callback. */
#ifndef ASCII_SERVER_CALL
#if defined(_WIN32) && !defined(_WIN64)
#define ASCII_SERVER_CALL __stdcall
#else
#define ASCII_SERVER_CALL
#endif
#endif

#if !defined(_WIN32) && defined(__GNUC__)
#define ASCII_READER_API __attribute__((visibility("default")))
#else
#define ASCII_READER_API
#endif

/* Result codes: 0 and 1 are normal, every error is negative. */
#define ASCII_READER_OK 0
#define ASCII_READER_END 0   /* ascii_readerNextRow: no row is left */
#define ASCII_READER_ROW 1   /* ascii_readerNextRow: a row was read */
#define ASCII_READER_ERR_ARGUMENT (-1)      /* a null argument, or a setting changed after reading began */
#define ASCII_READER_ERR_MEMORY (-2)        /* no memory for the reader or its buffer */
#define ASCII_READER_ERR_INPUT (-3)         /* the file could not be opened or read, or the read callback failed */
#define ASCII_READER_ERR_QUOTE (-4)         /* a quoted field is not closed before the end of the input */
#define ASCII_READER_ERR_BACKSLASH (-5)     /* a backslash is the input's last byte */
#define ASCII_READER_ERR_FIELD_COUNT (-6)   /* a row has another number of fields than the header or the first row */
#define ASCII_READER_ERR_NUL (-7)           /* the input holds a NUL byte */
#define ASCII_READER_ERR_ROW_TOO_LONG (-8)  /* a row is longer than the limit of ascii_readerSetRowLimit */
#define ASCII_READER_ERR_HEADER (-9)        /* the input starts with a comment that is not a CREATE TABLE text */
#define ASCII_READER_ERR_TOO_MANY_FIELDS (-10) /* a row has more fields than the limit of ascii_readerSetFieldLimit */

/* The field limit a reader starts with: SQLite's largest column count. */
#define ASCII_READER_DEFAULT_FIELD_LIMIT 32767

/* Flags for ascii_readerSetFlags. */
#define ASCII_READER_UNQUOTED_LITERAL 0x1u /* a backslash in an unquoted field is a byte like any other */
#define ASCII_READER_NO_ESCAPES 0x2u       /* no backslash is an escape (files of the plain text columns) */
#define ASCII_READER_NO_HEADER 0x4u        /* the input has no header: a leading comment is read as a row */
#define ASCII_READER_ANY_FIELD_COUNT 0x8u  /* rows may have any number of fields */

/* Value forms, as ascii-export writes each storage class. */
#define ASCII_FORM_NULL 0    /* an empty unquoted field */
#define ASCII_FORM_INTEGER 1 /* unquoted, -?(0|[1-9][0-9]*) within 64 bits, not -0 */
#define ASCII_FORM_REAL 2    /* unquoted, the shortest text of a double with '.' or 'e', or [-]Infinity */
#define ASCII_FORM_TEXT 3    /* quoted, or unquoted in none of the other forms */
#define ASCII_FORM_BLOB 4    /* unquoted, X'' with upper-case hex digits, two to a byte */

typedef struct ascii_reader ascii_reader;

/* One field of a row. bytes holds the value with its escapes undone; it is
 * not NUL-terminated and may hold any byte but NUL. Valid until the next
 * ascii_readerNextRow or ascii_readerClose of its reader. */
typedef struct ascii_field {
    const char *bytes;
    size_t length;
    int quoted; /* 1: the field stood in double quotes; 0: it did not */
} ascii_field;

/* One column of the header. Texts are NUL-terminated; type is the column's
 * type as written, such as "INTEGER" or "VARCHAR(254)". */
typedef struct ascii_column {
    const char *name;
    const char *type;
    int notNull; /* 1: the column is declared NOT NULL */
} ascii_column;

/* The header: the table name and its columns, in order. Valid until
 * ascii_readerClose. */
typedef struct ascii_header {
    const char *tableName;
    size_t columnCount;
    const ascii_column *columns;
} ascii_header;

/* Where something is in the input: the byte's offset from the input's
 * first byte (0), its line (1 for the first; every LF starts one), and the
 * row (1 for the first after the header; 0 inside the header) and field
 * (1 for a row's first; 0 when not in a field). */
typedef struct ascii_reader_position {
    uint64_t offset;
    uint64_t line;
    uint64_t row;
    uint32_t field;
} ascii_reader_position;

/* The reader's error: its code, where it was found and a short English
 * text that names neither file nor position (message is never null; ""
 * while there is no error). */
typedef struct ascii_reader_error {
    int code;
    ascii_reader_position at;
    const char *message;
} ascii_reader_error;

/* A stream's read callback: puts up to size bytes into buffer and returns
 * how many (> 0), 0 at the end of the input, or a negative number when the
 * input cannot be read. */
typedef ptrdiff_t(ASCII_SERVER_CALL *ascii_readerReadFunction)(void *context, void *buffer, size_t size);

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the file at path for reading (in binary: no byte is translated).
 * Sets *reader and returns ASCII_READER_OK; or sets *reader to null and
 * returns ASCII_READER_ERR_INPUT (the file cannot be opened; errno tells
 * why), ASCII_READER_ERR_MEMORY or ASCII_READER_ERR_ARGUMENT (a null
 * argument). */
ASCII_READER_API int ASCII_SERVER_CALL ascii_readerOpenFile(const char *path, ascii_reader **reader);

/* Opens a reader over size bytes in memory, which the caller keeps
 * unchanged until ascii_readerClose; they are only read, through the
 * reader's buffer as a file is. Results as ascii_readerOpenFile, less
 * ASCII_READER_ERR_INPUT. */
ASCII_READER_API int ASCII_SERVER_CALL ascii_readerOpenBuffer(const void *bytes, size_t size, ascii_reader **reader);

/* Opens a reader over a stream that read delivers, with context passed to
 * each call. Nothing is read before the first ascii_readerHeader or
 * ascii_readerNextRow. Results as ascii_readerOpenBuffer. */
ASCII_READER_API int ASCII_SERVER_CALL ascii_readerOpenStream(ascii_readerReadFunction read, void *context,
                                                              ascii_reader **reader);

/* Sets the ASCII_READER_ flags (0 by default: escapes everywhere, a header
 * is looked for, every row has the first one's field count). Before the
 * first ascii_readerHeader or ascii_readerNextRow only, else
 * ASCII_READER_ERR_ARGUMENT. */
ASCII_READER_API int ASCII_SERVER_CALL ascii_readerSetFlags(ascii_reader *reader, unsigned flags);

/* Gives the replacement list the writer was given (fromChars and toChars,
 * NUL-terminated, matched by position), for the reader to undo: a
 * backslash and byte i of toChars stand for byte i of fromChars. As the
 * writer does, the first position of a byte of fromChars counts, a quote
 * or a backslash in fromChars is not replaced, and REPLACE_DROP (0x01)
 * entries are skipped (those bytes are gone). When two bytes have one
 * substitute, the first listed comes back. ("\t\r", "tr") undoes
 * ascii-export's list; both empty: none (the default). A toChars shorter
 * than fromChars, a null list, or a call after reading began:
 * ASCII_READER_ERR_ARGUMENT, and the list is unchanged. */
ASCII_READER_API int ASCII_SERVER_CALL ascii_readerSetReplacements(ascii_reader *reader, const char *fromChars,
                                                                   const char *toChars);

/* Caps the bytes one row (or the header) may take in the input; 0 means no
 * cap (the default). A longer row gives ASCII_READER_ERR_ROW_TOO_LONG.
 * Before reading began only, else ASCII_READER_ERR_ARGUMENT. */
ASCII_READER_API int ASCII_SERVER_CALL ascii_readerSetRowLimit(ascii_reader *reader, size_t maxRowBytes);

/* Caps the fields one row may have, and the columns of the header;
 * ASCII_READER_DEFAULT_FIELD_LIMIT by default, 0 means no cap. The first
 * field past the cap gives ASCII_READER_ERR_TOO_MANY_FIELDS at once, at
 * that field's row and number (limit + 1) and its first byte, before the
 * rest of the row is read; for the header, at row 0 and the column's name.
 * The error stays. Before reading began only, else
 * ASCII_READER_ERR_ARGUMENT. */
ASCII_READER_API int ASCII_SERVER_CALL ascii_readerSetFieldLimit(ascii_reader *reader, size_t maxFields);

/* Reads the header if the input starts with one (unless
 * ASCII_READER_NO_HEADER) and returns it; null when there is none or on an
 * error (ascii_readerError tells which). May be called at any time; the
 * first call of it or of ascii_readerNextRow begins reading. */
ASCII_READER_API const ascii_header *ASCII_SERVER_CALL ascii_readerHeader(ascii_reader *reader);

/* Reads the next row: sets *fields to its fields and *count to their
 * number, and returns ASCII_READER_ROW; at the end of the input returns
 * ASCII_READER_END with *count 0. An empty line is a row of one empty
 * unquoted field. On an error returns its code (< 0) with *count 0; the
 * error stays and every later call returns it again, except
 * ASCII_READER_ERR_FIELD_COUNT, which comes with the whole row in *fields
 * and *count, after which reading goes on. */
ASCII_READER_API int ASCII_SERVER_CALL ascii_readerNextRow(ascii_reader *reader, const ascii_field **fields,
                                                           size_t *count);

/* The last error, or code 0 with message "". Valid until the next call on
 * the reader. */
ASCII_READER_API const ascii_reader_error *ASCII_SERVER_CALL ascii_readerError(const ascii_reader *reader);

/* Where the row last returned by ascii_readerNextRow starts (field 0). */
ASCII_READER_API void ASCII_SERVER_CALL ascii_readerRowPosition(const ascii_reader *reader,
                                                                ascii_reader_position *position);

/* Closes the input (not a stream's: that is the caller's) and frees the
 * reader; null is allowed. */
ASCII_READER_API void ASCII_SERVER_CALL ascii_readerClose(ascii_reader *reader);

/* The field's ASCII_FORM_. */
ASCII_READER_API int ASCII_SERVER_CALL ascii_readerFieldForm(const ascii_field *field);

/* Sets *value to an ASCII_FORM_INTEGER field's number; otherwise returns
 * ASCII_READER_ERR_ARGUMENT and leaves *value alone. */
ASCII_READER_API int ASCII_SERVER_CALL ascii_readerFieldInteger(const ascii_field *field, int64_t *value);

/* Sets *value to an ASCII_FORM_REAL field's double, exactly the one that
 * was written; otherwise returns ASCII_READER_ERR_ARGUMENT. */
ASCII_READER_API int ASCII_SERVER_CALL ascii_readerFieldReal(const ascii_field *field, double *value);

/* Writes an ASCII_FORM_BLOB field's bytes ((length - 3) / 2 of them) into
 * bytes, which holds capacity, and sets *size to their number; returns
 * ASCII_READER_ERR_ARGUMENT when the field is no BLOB or capacity is too
 * small (*size then says how much is needed, 0 for no BLOB). */
ASCII_READER_API int ASCII_SERVER_CALL ascii_readerFieldBlob(const ascii_field *field, void *bytes, size_t capacity,
                                                             size_t *size);

#ifdef __cplusplus
}
#endif

#endif /* ASCII_READER_H */
