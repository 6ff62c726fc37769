/* Prints every value of a table file that ascii-export wrote, one line
 * each, with the storage class its form tells. */
#include "ascii_reader.h"
#include <stdio.h>

/* Exits with 2 for a wrong argument count or a file that cannot be opened, 1 when reading stops on
   an error, and 0 when it reaches the end. */
int main(int argc, char **argv)
{
    /* The form of a field is the index here, so the order must match the reader's values. */
    static const char *forms[] = {"NULL", "INTEGER", "REAL", "TEXT", "BLOB"};
    ascii_reader *reader;
    const ascii_field *fields;
    size_t count, i;
    int result;
    if (argc != 2 || ascii_readerOpenFile(argv[1], &reader) != ASCII_READER_OK)
        return 2;
    /* The two lists pair up by place: TAB with t, CR with r. */
    ascii_readerSetReplacements(reader, "\t\r", "tr"); /* ascii-export's list */
    const ascii_header *header = ascii_readerHeader(reader);
    if (header)
        printf("table %s, %u columns\n", header->tableName, (unsigned)header->columnCount);
    /* The precision limits each print to the field's length, so it needs no NUL after the bytes. */
    while ((result = ascii_readerNextRow(reader, &fields, &count)) == ASCII_READER_ROW)
        for (i = 0; i < count; i++)
            printf("%s %.*s\n", forms[ascii_readerFieldForm(&fields[i])], (int)fields[i].length, fields[i].bytes);
    /* The error is used before the close below, while its reader still exists. */
    if (result != ASCII_READER_END) {
        const ascii_reader_error *error = ascii_readerError(reader);
        fprintf(stderr, "%s: line %llu, byte %llu: %s\n", argv[1], (unsigned long long)error->at.line,
                (unsigned long long)error->at.offset, error->message);
    }
    ascii_readerClose(reader);
    return result == ASCII_READER_END ? 0 : 1;
}
