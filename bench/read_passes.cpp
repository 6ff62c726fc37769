// The timed reading passes and the check of the reader's values.
#include "bench/read_passes.h"

#include "ascii_reader.h"

#include <stdio.h>
#include <string.h>
#include <vector>

#ifdef BENCH_HAVE_LIBCSV
#include <csv.h>
#endif

// Reads a table file from end to end in several ways, adding up what each sees, and compares the
// reader's fields with the expected ones. The reader's pass and the value check open the file
// through one helper, so both parse with the same settings. The reader is pulled row by row in a
// loop, whereas libcsv pushes fields and rows into callbacks that reach the sums through a context
// pointer. The check steps through the expected rows and the reader's rows together and stops at
// the first difference. Failures come back as false, with the cause in why.
static std::string readerFailure(const ascii_reader *reader)
{
    const ascii_reader_error *error = ascii_readerError(reader);
    char text[160];
    snprintf(text, sizeof text, "the reader: %s (code %d) at row %llu, field %u, offset %llu", error->message,
             error->code, (unsigned long long)error->at.row, (unsigned)error->at.field,
             (unsigned long long)error->at.offset);
    return text;
}

// Opens the library's file with the settings every reader pass uses.
static ascii_reader *openLibraryFile(const std::string &path, std::string &why)
{
    ascii_reader *reader = 0;
    if (ascii_readerOpenFile(path.c_str(), &reader) != ASCII_READER_OK) {
        why = "the reader cannot open " + path;
        return 0;
    }
    if (ascii_readerSetFlags(reader, ASCII_READER_ANY_FIELD_COUNT) != ASCII_READER_OK ||
        ascii_readerSetReplacements(reader, READ_FROM_CHARS, READ_TO_CHARS) != ASCII_READER_OK) {
        why = "the reader refused its settings";
        // The caller gets a null pointer and could not close the reader itself, so it is closed
        // here.
        ascii_readerClose(reader);
        return 0;
    }
    return reader;
}

bool floorPass(const std::string &path, ReadSums &sums, std::string &why)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) {
        why = "cannot open " + path;
        return false;
    }
    std::vector<unsigned char> piece(READ_PIECE_SIZE);
    ReadSums seen;
    size_t got;
    while ((got = fread(piece.data(), 1, piece.size(), file)) > 0)
        touchAll(seen, piece.data(), got);
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart and has
    // to be asked before fclose.
    bool good = !ferror(file);
    fclose(file);
    if (!good)
        why = "cannot read " + path;
    sums = seen;
    return good;
}

// The sums are kept in a local record, which stays in registers.
template <void touch(ReadSums &, const void *, size_t)>
static bool readRows(ascii_reader *reader, ReadSums &sums, std::string &why)
{
    ReadSums seen;
    const ascii_field *fields;
    size_t count;
    int result;
    while ((result = ascii_readerNextRow(reader, &fields, &count)) == ASCII_READER_ROW) {
        seen.rows++;
        for (size_t i = 0; i < count; i++)
            touch(seen, fields[i].bytes, fields[i].length);
    }
    // Stored on a failure too, so the sums stand for the whole file only when the result is true.
    sums = seen;
    if (result != ASCII_READER_END)
        why = readerFailure(reader);
    return result == ASCII_READER_END;
}

bool readerPass(const std::string &path, Touch touch, ReadSums &sums, std::string &why)
{
    ascii_reader *reader = openLibraryFile(path, why);
    if (!reader)
        return false;
    // The touch is picked once per pass, as a template argument, so the loop over the fields has
    // no test of it.
    bool good = touch == TOUCH_ALL ? readRows<touchAll>(reader, sums, why) : readRows<touchEnds>(reader, sums, why);
    ascii_readerClose(reader);
    return good;
}

#ifdef BENCH_HAVE_LIBCSV
template <void touch(ReadSums &, const void *, size_t)> static void libcsvField(void *bytes, size_t length, void *context)
{
    touch(*(ReadSums *)context, bytes, length);
}

static void libcsvRow(int, void *context)
{
    ((ReadSums *)context)->rows++;
}

// The callbacks add straight into the caller's sums, which are not reset here, so they must come
// in as zeros.
bool libcsvPass(const std::string &path, Touch touch, ReadSums &sums, std::string &why)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) {
        why = "cannot open " + path;
        return false;
    }
    struct csv_parser parser;
    if (csv_init(&parser, 0) != 0) {
        fclose(file);
        why = "csv_init failed";
        return false;
    }
    void (*field)(void *, size_t, void *) = touch == TOUCH_ALL ? libcsvField<touchAll> : libcsvField<touchEnds>;
    std::vector<unsigned char> piece(READ_PIECE_SIZE);
    bool good = true;
    size_t got;
    // csv_parse returns how many bytes it took; fewer than it was given means that it stopped at
    // an error.
    while (good && (got = fread(piece.data(), 1, piece.size(), file)) > 0)
        if (csv_parse(&parser, piece.data(), got, field, libcsvRow, &sums) != got) {
            why = std::string("csv_parse: ") + csv_strerror(csv_error(&parser));
            good = false;
        }
    if (good && ferror(file)) {
        why = "cannot read " + path;
        good = false;
    }
    // A last row without a line end is delivered only by csv_fini, so it gets the same callbacks
    // and must run before csv_free.
    if (good && csv_fini(&parser, field, libcsvRow, &sums) != 0) {
        why = std::string("csv_fini: ") + csv_strerror(csv_error(&parser));
        good = false;
    }
    csv_free(&parser);
    fclose(file);
    return good;
}
#endif

// Gives three characters a byte for at most the first 48 bytes, which keeps the message short: the
// bytes of A and TAB give "41 09 ".
static std::string hexOf(const char *bytes, size_t length)
{
    std::string hex;
    char two[4];
    for (size_t i = 0; i < length && i < 48; i++) {
        snprintf(two, sizeof two, "%02x ", (unsigned char)bytes[i]);
        hex += two;
    }
    if (length > 48)
        hex += "...";
    return hex;
}

bool checkReaderValues(const std::string &path, const Workload &work, const ReadValues &values, std::string &why)
{
    ascii_reader *reader = openLibraryFile(path, why);
    if (!reader)
        return false;
    ReadRows rows;
    std::vector<const std::string *> expected;
    std::vector<bool> quoted;
    startRows(rows, work, values);
    const ascii_field *fields;
    size_t count;
    uint64_t row = 0;
    bool good = true;
    while (good) {
        // Both sides advance on each turn, so after the last expected row the reader is asked once
        // more and has to report its end.
        bool more = nextRow(rows, expected, quoted);
        int result = ascii_readerNextRow(reader, &fields, &count);
        row++;
        char where[96];
        snprintf(where, sizeof where, "row %llu (after the header): ", (unsigned long long)row);
        if (!more) {
            if (result != ASCII_READER_END) {
                why = result < 0 ? readerFailure(reader) : std::string(where) + "a row past the last";
                good = false;
            }
            break;
        }
        if (result != ASCII_READER_ROW) {
            why = where + (result < 0 ? readerFailure(reader) : std::string("the reader ended early"));
            good = false;
        } else if (count != expected.size()) {
            why = where + std::to_string(count) + " fields, not " + std::to_string(expected.size());
            good = false;
        }
        // A wrong count has cleared good by now, so expected is not indexed past its size.
        for (size_t i = 0; good && i < count; i++) {
            const std::string &value = *expected[i];
            // Lengths are compared first, so memcmp sees two values of the same length. The right
            // bytes with the wrong quoting are a difference too.
            if (fields[i].length != value.size() || memcmp(fields[i].bytes, value.data(), value.size()) != 0 ||
                fields[i].quoted != (int)quoted[i]) {
                why = std::string(where) + "field " + std::to_string(i + 1) + ": " + hexOf(fields[i].bytes, fields[i].length) +
                      (fields[i].quoted ? "(quoted)" : "(unquoted)") + ", not " + hexOf(value.data(), value.size()) +
                      (quoted[i] ? "(quoted)" : "(unquoted)");
                good = false;
            }
        }
    }
    ascii_readerClose(reader);
    return good;
}
