// The reader fuzzer: any bytes as a table file. The first byte picks the
// settings, the rest is the input:
//   bits 0-3  the ASCII_READER_ flags
//   bit 4     the stream's chunks: one byte per call, or odd sizes up to 13
//   bits 5-7  the row limit: none, or 4 to the power 1 to 7 bytes
// ascii-export's replacement list is always given. The input is read to its
// end twice, from memory and through the stream, touching every byte of
// every field and asking each field's form and value; both reads must give
// the same header, rows and errors. Each read holds to the reader's
// promises: fields lie in the reader's memory (AddressSanitizer sees every
// byte read), hold no NUL and add up to no more than the input; an error's
// offset and line lie within the input and a lasting error stays; every
// row starts after the one before; a form agrees with the value calls.
#include "ascii_reader.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

void fail(const char *what)
{
    fprintf(stderr, "reader fuzzer: %s\n", what);
    abort();
}

struct Stream {
    const uint8_t *bytes;
    size_t size, at, calls;
    bool oneByte;
};

ptrdiff_t ASCII_SERVER_CALL readStream(void *context, void *buffer, size_t size)
{
    static const size_t odd[] = {3, 1, 13, 7, 2, 5, 11};
    Stream *s = (Stream *)context;
    size_t take = s->oneByte ? 1 : odd[s->calls++ % (sizeof odd / sizeof *odd)];
    if (take > size)
        take = size;
    if (take > s->size - s->at)
        take = s->size - s->at;
    memcpy(buffer, s->bytes + s->at, take);
    s->at += take;
    return (ptrdiff_t)take;
}

void appendNumber(std::string *to, uint64_t n)
{
    *to += std::to_string(n);
    *to += ' ';
}

// The form of a field, checked against the value calls, in the transcript.
void noteForm(const ascii_field &field, std::string *transcript)
{
    int form = ascii_readerFieldForm(&field);
    int64_t integer;
    double real;
    size_t size = 0;
    bool isInteger = ascii_readerFieldInteger(&field, &integer) == ASCII_READER_OK;
    bool isReal = ascii_readerFieldReal(&field, &real) == ASCII_READER_OK;
    int blob = ascii_readerFieldBlob(&field, 0, 0, &size);
    bool isBlob = blob == ASCII_READER_OK || size > 0;
    if (isInteger != (form == ASCII_FORM_INTEGER) || isReal != (form == ASCII_FORM_REAL) ||
        isBlob != (form == ASCII_FORM_BLOB))
        fail("a field's form and its value calls disagree");
    if (isBlob) {
        std::vector<unsigned char> bytes(size + 1);
        size_t got = 0;
        if (ascii_readerFieldBlob(&field, bytes.data(), size, &got) != ASCII_READER_OK || got != size ||
            size != (field.length - 3) / 2)
            fail("a BLOB's bytes cannot be had");
    }
    appendNumber(transcript, (uint64_t)form);
}

// Reads the whole input; returns what was read as text, for comparing.
std::string readAll(ascii_reader *reader, unsigned flags, size_t limit, size_t inputSize, uint64_t inputLines)
{
    std::string transcript;
    if (ascii_readerSetFlags(reader, flags) != ASCII_READER_OK ||
        ascii_readerSetReplacements(reader, "\t\r", "tr") != ASCII_READER_OK ||
        ascii_readerSetRowLimit(reader, limit) != ASCII_READER_OK)
        fail("a setting before reading is refused");
    const ascii_header *header = ascii_readerHeader(reader);
    if (header) {
        if (header->columnCount == 0 || !header->tableName)
            fail("a header without a name or columns");
        transcript += "header ";
        transcript += header->tableName;
        for (size_t i = 0; i < header->columnCount; i++) {
            transcript += std::string(" ") + header->columns[i].name + "/" + header->columns[i].type;
            appendNumber(&transcript, (uint64_t)header->columns[i].notNull);
        }
        transcript += '\n';
    }
    uint64_t decoded = 0, rows = 0, lastRowOffset = 0;
    volatile unsigned char touched = 0;
    for (;;) {
        const ascii_field *fields = 0;
        size_t count = 99;
        int result = ascii_readerNextRow(reader, &fields, &count);
        const ascii_reader_error *error = ascii_readerError(reader);
        if (!error->message)
            fail("an error without a message");
        if (result == ASCII_READER_END) {
            if (count != 0 || error->code != ASCII_READER_OK)
                fail("the end with fields or an error");
            transcript += "end\n";
            break;
        }
        if (result != (result == ASCII_READER_ROW ? ASCII_READER_ROW : error->code) ||
            (result == ASCII_READER_ROW && error->code != ASCII_READER_OK))
            fail("a result that is not the reader's error");
        if (result < 0) {
            if (error->at.offset > inputSize || error->at.line > inputLines || error->at.line == 0)
                fail("an error outside the input");
            transcript += "error ";
            appendNumber(&transcript, (uint64_t)-result);
            appendNumber(&transcript, error->at.offset);
            appendNumber(&transcript, error->at.line);
            appendNumber(&transcript, error->at.row);
            appendNumber(&transcript, error->at.field);
            transcript += '\n';
        }
        if (result < 0 && result != ASCII_READER_ERR_FIELD_COUNT) {
            if (count != 0)
                fail("an error with fields");
            const ascii_field *again = 0;
            size_t againCount = 99;
            if (ascii_readerNextRow(reader, &again, &againCount) != result || againCount != 0)
                fail("an error that does not stay");
            break;
        }
        // A row, or a row of the wrong field count.
        if (count == 0 || !fields)
            fail("a row without fields");
        if (++rows > inputSize)
            fail("more rows than input bytes");
        ascii_reader_position at;
        ascii_readerRowPosition(reader, &at);
        if (at.offset >= inputSize || (rows > 1 && at.offset <= lastRowOffset) || at.row != rows ||
            at.line > inputLines || at.field != 0)
            fail("a row where no row can start");
        lastRowOffset = at.offset;
        transcript += "row ";
        appendNumber(&transcript, at.offset);
        appendNumber(&transcript, at.line);
        for (size_t i = 0; i < count; i++) {
            const ascii_field &field = fields[i];
            decoded += field.length;
            for (size_t k = 0; k < field.length; k++)
                touched = touched + (unsigned char)field.bytes[k];
            if (field.length && memchr(field.bytes, 0, field.length))
                fail("a NUL in a field");
            transcript += field.quoted ? "q" : "u";
            transcript.append(field.bytes, field.length);
            transcript += ' ';
            noteForm(field, &transcript);
        }
        if (decoded > inputSize)
            fail("fields hold more bytes than the input");
        transcript += '\n';
    }
    (void)touched;
    return transcript;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    unsigned setup = data[0];
    unsigned flags = setup & 0x0F;
    bool oneByte = (setup & 0x10) != 0;
    unsigned limitPower = setup >> 5;
    size_t limit = limitPower ? (size_t)1 << (2 * limitPower) : 0;
    const uint8_t *input = data + 1;
    size_t inputSize = size - 1;
    uint64_t inputLines = 1;
    for (size_t i = 0; i < inputSize; i++)
        inputLines += input[i] == '\n';

    ascii_reader *reader = 0;
    if (ascii_readerOpenBuffer(input, inputSize, &reader) != ASCII_READER_OK)
        fail("a buffer cannot be opened");
    std::string fromMemory = readAll(reader, flags, limit, inputSize, inputLines);
    ascii_readerClose(reader);

    Stream stream = {input, inputSize, 0, 0, oneByte};
    if (ascii_readerOpenStream(readStream, &stream, &reader) != ASCII_READER_OK)
        fail("a stream cannot be opened");
    std::string fromStream = readAll(reader, flags, limit, inputSize, inputLines);
    ascii_readerClose(reader);

    if (fromMemory != fromStream) {
        fprintf(stderr, "from memory:\n%s\nfrom the stream:\n%s\n", fromMemory.c_str(), fromStream.c_str());
        fail("memory and the stream are read differently");
    }
    return 0;
}
