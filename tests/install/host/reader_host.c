/* An outside host of the reader library, built against an installed copy
 * (its header and library only, found by CMake's package, pkg-config, or
 * on Windows the archive's import library): calls every export once at
 * least. It reads one small table file three ways, from a file it writes
 * into the folder it is given, from memory and from a stream that hands
 * over three bytes at a time, and checks the header, every field, its form
 * and its value, and where the second row starts; then a row of another
 * field count, which is reported with its place and read on from. Status
 * 0 when all is as it should be. */
#include <ascii_reader.h>

#include <stdio.h>
#include <string.h>

/* The file, as it stands on disk:
 *   /<star> CR LF CREATE TABLE ITEM CR LF   (ITEM_ID INTEGER NOT NULL, CR LF
 *      NAME VARCHAR(254), CR LF   PRICE REAL, CR LF   PICTURE BLOB, CR LF
 *      NOTE TEXT); CR LF <star>/ CR LF
 *   -42,"a,b",2.5,X'00FF',"tab\there \"q\" CR LF line two" CR LF
 *   7,,-Infinity,X'',x CR LF */
static const unsigned char table[] = {
    0x2F, 0x2A, 0x0D, 0x0A, 0x43, 0x52, 0x45, 0x41, 0x54, 0x45, 0x20, 0x54, 0x41, 0x42, 0x4C, 0x45, 0x20,
    0x49, 0x54, 0x45, 0x4D, 0x0D, 0x0A, 0x20, 0x20, 0x28, 0x49, 0x54, 0x45, 0x4D, 0x5F, 0x49, 0x44, 0x20,
    0x49, 0x4E, 0x54, 0x45, 0x47, 0x45, 0x52, 0x20, 0x4E, 0x4F, 0x54, 0x20, 0x4E, 0x55, 0x4C, 0x4C, 0x2C,
    0x0D, 0x0A, 0x20, 0x20, 0x20, 0x4E, 0x41, 0x4D, 0x45, 0x20, 0x56, 0x41, 0x52, 0x43, 0x48, 0x41, 0x52,
    0x28, 0x32, 0x35, 0x34, 0x29, 0x2C, 0x0D, 0x0A, 0x20, 0x20, 0x20, 0x50, 0x52, 0x49, 0x43, 0x45, 0x20,
    0x52, 0x45, 0x41, 0x4C, 0x2C, 0x0D, 0x0A, 0x20, 0x20, 0x20, 0x50, 0x49, 0x43, 0x54, 0x55, 0x52, 0x45,
    0x20, 0x42, 0x4C, 0x4F, 0x42, 0x2C, 0x0D, 0x0A, 0x20, 0x20, 0x20, 0x4E, 0x4F, 0x54, 0x45, 0x20, 0x54,
    0x45, 0x58, 0x54, 0x29, 0x3B, 0x0D, 0x0A, 0x2A, 0x2F, 0x0D, 0x0A, 0x2D, 0x34, 0x32, 0x2C, 0x22, 0x61,
    0x2C, 0x62, 0x22, 0x2C, 0x32, 0x2E, 0x35, 0x2C, 0x58, 0x27, 0x30, 0x30, 0x46, 0x46, 0x27, 0x2C, 0x22,
    0x74, 0x61, 0x62, 0x5C, 0x74, 0x68, 0x65, 0x72, 0x65, 0x20, 0x5C, 0x22, 0x71, 0x5C, 0x22, 0x0D, 0x0A,
    0x6C, 0x69, 0x6E, 0x65, 0x20, 0x74, 0x77, 0x6F, 0x22, 0x0D, 0x0A, 0x37, 0x2C, 0x2C, 0x2D, 0x49, 0x6E,
    0x66, 0x69, 0x6E, 0x69, 0x74, 0x79, 0x2C, 0x58, 0x27, 0x27, 0x2C, 0x78, 0x0D, 0x0A};

/* The last field of the first row, its escapes undone: TAB from \t, the
 * quotes, and LF from the CR LF inside the value. */
static const char note[] = "tab\there \"q\"\nline two";

/* 1,2 CR LF 3 CR LF 4,5 CR LF: the second row has one field. */
static const unsigned char shortRow[] = {0x31, 0x2C, 0x32, 0x0D, 0x0A, 0x33, 0x0D, 0x0A, 0x34, 0x2C, 0x35, 0x0D, 0x0A};

static const char *failure = 0;

static int expect(int good, const char *what)
{
    if (!good && !failure)
        failure = what;
    return good;
}

static int fieldIs(const ascii_field *field, int form, const char *bytes, size_t length, int quoted)
{
    return ascii_readerFieldForm(field) == form && field->length == length &&
           memcmp(field->bytes, bytes, length) == 0 && field->quoted == quoted;
}

struct Stream {
    const unsigned char *bytes;
    size_t size, at;
};

static ptrdiff_t ASCII_SERVER_CALL readThree(void *context, void *buffer, size_t size)
{
    struct Stream *stream = (struct Stream *)context;
    size_t take = stream->size - stream->at;
    if (take > 3)
        take = 3;
    if (take > size)
        take = size;
    memcpy(buffer, stream->bytes + stream->at, take);
    stream->at += take;
    return (ptrdiff_t)take;
}

/* The header, both rows and the end, from a reader opened over table. */
static void checkTable(ascii_reader *reader, const char *how)
{
    static const char *const names[] = {"ITEM_ID", "NAME", "PRICE", "PICTURE", "NOTE"};
    static const char *const types[] = {"INTEGER", "VARCHAR(254)", "REAL", "BLOB", "TEXT"};
    const ascii_header *header;
    const ascii_field *fields;
    size_t count, i;
    int64_t integer = 0;
    double real = 0;
    unsigned char blob[4];
    size_t blobSize = 0;
    ascii_reader_position at;

    expect(ascii_readerSetFlags(reader, 0) == ASCII_READER_OK, "setting the flags");
    expect(ascii_readerSetReplacements(reader, "\t\r", "tr") == ASCII_READER_OK, "setting the replacements");
    expect(ascii_readerSetRowLimit(reader, 4096) == ASCII_READER_OK, "setting the row limit");
    expect(ascii_readerSetFieldLimit(reader, 5) == ASCII_READER_OK, "setting the field limit");
    header = ascii_readerHeader(reader);
    if (!expect(header != 0, "no header") || !expect(header->columnCount == 5, "the header's column count"))
        return;
    expect(strcmp(header->tableName, "ITEM") == 0, "the table name");
    for (i = 0; i < 5; i++)
        expect(strcmp(header->columns[i].name, names[i]) == 0 && strcmp(header->columns[i].type, types[i]) == 0 &&
                   header->columns[i].notNull == (i == 0),
               "a column of the header");

    if (!expect(ascii_readerNextRow(reader, &fields, &count) == ASCII_READER_ROW && count == 5, "the first row"))
        return;
    expect(fieldIs(&fields[0], ASCII_FORM_INTEGER, "-42", 3, 0), "the first row's integer field");
    expect(ascii_readerFieldInteger(&fields[0], &integer) == ASCII_READER_OK && integer == -42, "the integer");
    expect(fieldIs(&fields[1], ASCII_FORM_TEXT, "a,b", 3, 1), "the first row's quoted text");
    expect(fieldIs(&fields[2], ASCII_FORM_REAL, "2.5", 3, 0), "the first row's real field");
    expect(ascii_readerFieldReal(&fields[2], &real) == ASCII_READER_OK && real == 2.5, "the real");
    expect(fieldIs(&fields[3], ASCII_FORM_BLOB, "X'00FF'", 7, 0), "the first row's BLOB field");
    expect(ascii_readerFieldBlob(&fields[3], blob, sizeof blob, &blobSize) == ASCII_READER_OK && blobSize == 2 &&
               blob[0] == 0x00 && blob[1] == 0xFF,
           "the BLOB's bytes");
    expect(fieldIs(&fields[4], ASCII_FORM_TEXT, note, sizeof note - 1, 1), "the first row's escaped text");

    if (!expect(ascii_readerNextRow(reader, &fields, &count) == ASCII_READER_ROW && count == 5, "the second row"))
        return;
    ascii_readerRowPosition(reader, &at);
    expect(at.offset == 181 && at.line == 11 && at.row == 2 && at.field == 0, "where the second row starts");
    expect(fieldIs(&fields[0], ASCII_FORM_INTEGER, "7", 1, 0), "the second row's integer");
    expect(fieldIs(&fields[1], ASCII_FORM_NULL, "", 0, 0), "the second row's NULL");
    expect(fieldIs(&fields[2], ASCII_FORM_REAL, "-Infinity", 9, 0) &&
               ascii_readerFieldReal(&fields[2], &real) == ASCII_READER_OK && real < -1e308 && real * 0.5 == real,
           "the second row's -Infinity");
    expect(fieldIs(&fields[3], ASCII_FORM_BLOB, "X''", 3, 0) &&
               ascii_readerFieldBlob(&fields[3], blob, 0, &blobSize) == ASCII_READER_OK && blobSize == 0,
           "the second row's empty BLOB");
    expect(fieldIs(&fields[4], ASCII_FORM_TEXT, "x", 1, 0), "the second row's unquoted text");
    expect(ascii_readerNextRow(reader, &fields, &count) == ASCII_READER_END && count == 0, "the end after two rows");
    expect(ascii_readerError(reader)->code == ASCII_READER_OK, "no error at the end");
    if (failure)
        fprintf(stderr, "reader host: reading from %s:\n", how);
}

int main(int argc, char **argv)
{
    char name[1024];
    FILE *file;
    ascii_reader *reader = 0;
    struct Stream stream = {table, sizeof table, 0};
    const ascii_field *fields;
    const ascii_reader_error *error;
    size_t count;

    if (argc != 2) {
        fprintf(stderr, "usage: reader_host FOLDER\n");
        return 1;
    }
    snprintf(name, sizeof name, "%s/ITEM.csv", argv[1]);
    file = fopen(name, "wb");
    if (!file || fwrite(table, 1, sizeof table, file) != sizeof table || fclose(file) != 0) {
        fprintf(stderr, "reader host: cannot write %s\n", name);
        return 1;
    }

    if (expect(ascii_readerOpenFile(name, &reader) == ASCII_READER_OK, "opening the file"))
        checkTable(reader, name);
    ascii_readerClose(reader);
    reader = 0;
    if (!failure && expect(ascii_readerOpenBuffer(table, sizeof table, &reader) == ASCII_READER_OK, "opening memory"))
        checkTable(reader, "memory");
    ascii_readerClose(reader);
    reader = 0;
    if (!failure && expect(ascii_readerOpenStream(readThree, &stream, &reader) == ASCII_READER_OK, "opening a stream"))
        checkTable(reader, "a stream of three bytes a call");
    ascii_readerClose(reader);
    reader = 0;

    /* Another field count: the row and its place, then the next row. */
    if (!failure && expect(ascii_readerOpenBuffer(shortRow, sizeof shortRow, &reader) == ASCII_READER_OK,
                           "opening the rows of another count")) {
        expect(ascii_readerHeader(reader) == 0, "a header where the input has none");
        expect(ascii_readerNextRow(reader, &fields, &count) == ASCII_READER_ROW && count == 2, "the row 1,2");
        expect(ascii_readerNextRow(reader, &fields, &count) == ASCII_READER_ERR_FIELD_COUNT && count == 1 &&
                   fields[0].length == 1 && fields[0].bytes[0] == '3',
               "the row of one field is reported, and handed out");
        error = ascii_readerError(reader);
        expect(error->code == ASCII_READER_ERR_FIELD_COUNT && error->at.offset == 5 && error->at.line == 2 &&
                   error->at.row == 2 && error->message[0] != 0,
               "the field count error's place");
        expect(ascii_readerNextRow(reader, &fields, &count) == ASCII_READER_ROW && count == 2, "reading goes on");
        expect(ascii_readerNextRow(reader, &fields, &count) == ASCII_READER_END, "the end after three rows");
    }
    ascii_readerClose(reader);

    if (failure) {
        fprintf(stderr, "reader host: %s is not as expected\n", failure);
        return 1;
    }
    printf("reader host: the table read from a file, memory and a stream as expected\n");
    return 0;
}
