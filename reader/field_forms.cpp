// Value forms: which storage class a field's text stands for, by the forms
// ascii-export writes, and the value itself. A form is taken only when it
// is exactly the text the writer makes for that value, so writing the
// value again gives the same bytes; any other text is a TEXT.
#include "include/ascii_reader.h"
#include "format/value_forms.h"

#include <charconv>
#include <string.h>

// -?(0|[1-9][0-9]*) within 64 bits, and not -0.
static int integerOf(const char *text, size_t length, int64_t *value)
{
    // The sign flag doubles as the index of the first digit: 1 after a minus, else 0. The byte is
    // read before any length test, so callers must rule out empty text first.
    size_t i = text[0] == '-';
    if (i == length || length - i > 19) // INT64_MIN and INT64_MAX have 19 digits
        return 0;
    // A leading zero stands only alone: "0" passes, "007" and "-0" do not.
    if (text[i] == '0' && (length - i > 1 || i == 1))
        return 0;
    uint64_t magnitude = 0;
    for (size_t k = i; k < length; k++) {
        unsigned digit = (unsigned char)text[k] - '0';
        if (digit > 9)
            return 0;
        // Tested before the multiplication, since unsigned arithmetic would wrap without a sign of
        // it.
        if (magnitude > (UINT64_MAX - digit) / 10)
            return 0;
        magnitude = magnitude * 10 + digit;
    }
    // Negative numbers reach one further: -9223372036854775808 is taken, 9223372036854775808 is
    // not. The negation below is done unsigned, where that magnitude cannot overflow.
    uint64_t limit = i ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
    if (magnitude > limit)
        return 0;
    *value = i ? (int64_t)(0 - magnitude) : (int64_t)magnitude;
    return 1;
}

// Parses the text, writes the double again with realForm and compares the bytes. "1.5" and "1.50"
// parse to the same double, so at most one of them can pass.
static int realOf(const char *text, size_t length, double *value)
{
    if (length >= REAL_FORM_SIZE)
        return 0;
    double parsed;
    // The infinities are matched whole here because the character test below refuses their
    // letters.
    if (length == 8 && memcmp(text, "Infinity", 8) == 0) {
        parsed = __builtin_inf();
    } else if (length == 9 && memcmp(text, "-Infinity", 9) == 0) {
        parsed = -__builtin_inf();
    } else {
        // Only the characters of a shortest form: from_chars would take
        // "inf", "nan" and hex floats as well.
        for (size_t i = 0; i < length; i++) {
            char c = text[i];
            if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == '-' || c == '+'))
                return 0;
        }
        // from_chars takes an end pointer, so the field needs no NUL after it, and it ignores the
        // locale. It fails on "1e999" as out of range; on "1.5-2" it stops at the second sign,
        // which the test of r.ptr catches.
        std::from_chars_result r = std::from_chars(text, text + length, parsed, std::chars_format::general);
        if (r.ec != std::errc() || r.ptr != text + length)
            return 0;
    }
    char form[REAL_FORM_SIZE];
    if (realForm(parsed, form) != length || memcmp(form, text, length) != 0)
        return 0;
    *value = parsed;
    return 1;
}

// Lower-case digits give -1 too, so X'4a' is no blob.
static int hexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// X'' and upper-case hex digit pairs.
static int isBlob(const char *text, size_t length)
{
    // The shortest blob is X'' with 3 bytes; without that minimum, the one quote of X' would count
    // as both opening and closing. X'4A' leaves 5 - 3 = 2 digits and passes, X'4' leaves one and
    // fails.
    if (length < 3 || text[0] != 'X' || text[1] != '\'' || text[length - 1] != '\'' || (length - 3) % 2)
        return 0;
    for (size_t i = 2; i < length - 1; i++)
        if (hexDigit((unsigned char)text[i]) < 0)
            return 0;
    return 1;
}

// Quotes decide first: a quoted 12 is a TEXT, and an empty field is a NULL only without quotes.
extern "C" int ASCII_SERVER_CALL ascii_readerFieldForm(const ascii_field *field)
{
    if (!field || field->quoted)
        return ASCII_FORM_TEXT;
    size_t length = field->length;
    if (length == 0)
        return ASCII_FORM_NULL;
    const char *text = field->bytes;
    int64_t number;
    double real;
    char first = text[0];
    if ((first >= '0' && first <= '9') || first == '-' || first == 'I') {
        // Integer goes before real, so digits that would also pass as a real, such as 12, count as
        // INTEGER.
        if (integerOf(text, length, &number))
            return ASCII_FORM_INTEGER;
        if (realOf(text, length, &real))
            return ASCII_FORM_REAL;
    } else if (first == 'X' && isBlob(text, length)) {
        return ASCII_FORM_BLOB;
    }
    return ASCII_FORM_TEXT;
}

extern "C" int ASCII_SERVER_CALL ascii_readerFieldInteger(const ascii_field *field, int64_t *value)
{
    if (!field || !value || field->quoted || field->length == 0 || !integerOf(field->bytes, field->length, value))
        return ASCII_READER_ERR_ARGUMENT;
    return ASCII_READER_OK;
}

// Refuses text that integerOf takes, to agree with ascii_readerFieldForm: 12 is an error here, not
// 12.0.
extern "C" int ASCII_SERVER_CALL ascii_readerFieldReal(const ascii_field *field, double *value)
{
    int64_t number;
    if (!field || !value || field->quoted || field->length == 0 ||
        integerOf(field->bytes, field->length, &number) || !realOf(field->bytes, field->length, value))
        return ASCII_READER_ERR_ARGUMENT;
    return ASCII_READER_OK;
}

// A call with capacity 0 serves to learn the size: it fails for a blob with bytes, but *size is
// set by then. With *size still 0, the error means the field is no blob.
extern "C" int ASCII_SERVER_CALL ascii_readerFieldBlob(const ascii_field *field, void *bytes, size_t capacity,
                                                      size_t *size)
{
    if (!size)
        return ASCII_READER_ERR_ARGUMENT;
    *size = 0;
    if (!field || field->quoted || !isBlob(field->bytes, field->length))
        return ASCII_READER_ERR_ARGUMENT;
    size_t count = (field->length - 3) / 2;
    *size = count;
    if (count > capacity || (count && !bytes))
        return ASCII_READER_ERR_ARGUMENT;
    // Skips X and the quote. The pair 4A becomes 4 << 4 | 10 = 74.
    const unsigned char *hex = (const unsigned char *)field->bytes + 2;
    unsigned char *into = (unsigned char *)bytes;
    for (size_t i = 0; i < count; i++)
        into[i] = (unsigned char)(hexDigit(hex[2 * i]) << 4 | hexDigit(hex[2 * i + 1]));
    return ASCII_READER_OK;
}
