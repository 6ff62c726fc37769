// The forms of reals and BLOBs, and the promise they make: a reader that
// knows the format tells every value's storage class by its form alone and
// gets back the same value SQLite holds.
#include "tests/cli/cli_fixture.h"
#include "format/value_forms.h"

#include <ctype.h>
#include <errno.h>
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <functional>

namespace {

// Compares bits, not values: == would call 0.0 and -0.0 equal, and the sign of a zero must survive
// the round trip.
bool sameBits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

TEST(ValueForms, RealsAreTheShortestTextThatReadsBackAndAlwaysLookLikeReals)
{
    struct Real {
        double value;
        const char *form;
    };
    const Real reals[] = {
        {1.0, "1.0"},
        {100.0, "100.0"},
        {-2.5, "-2.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {2.5e-05, "2.5e-05"},
        {0.0001, "1e-04"},
        {1e16, "1e+16"},
        {1e22, "1e+22"},
        {1e300, "1e+300"},
        {5e-324, "5e-324"},                     // the smallest denormal
        {DBL_MIN, "2.2250738585072014e-308"},
        {-1.1125369292536007e-308, "-1.1125369292536007e-308"}, // the longest form
        {DBL_MAX, "1.7976931348623157e+308"},
        {HUGE_VAL, "Infinity"},
        {-HUGE_VAL, "-Infinity"},
        // integral reals beyond 2^53, where not every integer is a double
        {9007199254740992.0, "9007199254740992.0"},
        {9007199254740994.0, "9007199254740994.0"},
        {9223372036854775808.0, "9223372036854775808.0"},
        {-18446744073709551616.0, "-18446744073709551616.0"},
    };
    for (const Real &r : reals) {
        SCOPED_TRACE(r.form);
        char text[REAL_FORM_SIZE];
        // With the buffer full of x, a missing terminator shows up as trailing x characters in the
        // comparison with the expected form.
        memset(text, 'x', sizeof text);
        size_t length = realForm(r.value, text);
        EXPECT_EQ(std::string(text), r.form);
        EXPECT_EQ(length, strlen(r.form));
        EXPECT_TRUE(sameBits(strtod(text, 0), r.value));
    }
    // NaN is checked by its text only, since the bit comparison in the loop would depend on which
    // NaN strtod happens to build.
    char text[REAL_FORM_SIZE];
    realForm(NAN, text);
    EXPECT_STREQ(text, "NaN");
}

TEST(ValueForms, BlobsAreSqlLiteralsInUpperCaseHex)
{
    struct Blob {
        std::string bytes;
        const char *form;
    };
    const Blob blobs[] = {
        {std::string("\x00\xff\x10\xab", 4), "X'00FF10AB'"},
        {"", "X''"},
        {std::string(1, '\0'), "X'00'"},
        {"'", "X'27'"},
    };
    for (const Blob &b : blobs) {
        // A BLOB of n bytes takes 2n digits plus the X and two quotes, with no terminator. An
        // empty one has 2 * 0 + 3 = 3 characters, so its buffer should end up as X''#.
        std::string form(2 * b.bytes.size() + 3 + 1, '#'); // one more: nothing is written past the form
        size_t length = blobForm((const unsigned char *)b.bytes.data(), b.bytes.size(), &form[0]);
        EXPECT_EQ(length, 2 * b.bytes.size() + 3);
        EXPECT_EQ(form.substr(0, length), b.form);
        EXPECT_EQ(form.back(), '#');
    }
    std::string all;
    for (int byte = 0; byte < 256; byte++)
        all += (char)byte;
    // 515 is 2 * 256 + 3, the exact length for all 256 byte values. The digits of byte b start at
    // 2 + 2 * b, so those of 0x9A start at 310, and the last nine characters from 506 on are four
    // bytes and the closing quote.
    std::string form(515, '#');
    ASSERT_EQ(blobForm((const unsigned char *)all.data(), all.size(), &form[0]), 515u);
    EXPECT_EQ(form.substr(0, 10), "X'00010203");
    EXPECT_EQ(form.substr(2 + 2 * 0x9A, 4), "9A9B");
    EXPECT_EQ(form.substr(506), "FCFDFEFF'");
}

// ---- a reader of the format that knows only its rules

enum StorageClass { CLASS_NULL, CLASS_INTEGER, CLASS_REAL, CLASS_TEXT, CLASS_BLOB };
// Indexed by StorageClass and compared with what SQLite's typeof() returns, so the order must
// follow the enum and the spelling must be SQLite's.
const char *const classNames[] = {"null", "integer", "real", "text", "blob"};

struct FileValue {
    StorageClass storageClass = CLASS_NULL;
    std::string bytes; // a text's or a BLOB's bytes, a number's digits
};

// Both ends belong to the range.
bool inRange(unsigned char c, unsigned low, unsigned high) { return c >= low && c <= high; }

// A lead and a trail byte that the writer takes whole, by any of its three tests.
bool doubleBytePair(unsigned char lead, unsigned char trail)
{
    // One matching test is enough. 83 5C passes the first, the only one whose trail range takes in
    // a backslash, and A4 A2 passes the second. No trail range holds a quote, comma, TAB, CR or
    // LF, so a pair can't swallow a byte that ends or breaks a text.
    return ((inRange(lead, 0x81, 0x9F) || inRange(lead, 0xE0, 0xFC)) &&
            (inRange(trail, 0x40, 0x7E) || inRange(trail, 0x80, 0xFC))) ||
           (inRange(lead, 0xA1, 0xFE) && inRange(trail, 0xA1, 0xFE)) ||
           (inRange(lead, 0x81, 0xFD) && (inRange(trail, 0x30, 0x39) || inRange(trail, 0x41, 0x5A) ||
                                          inRange(trail, 0x61, 0x7A) || inRange(trail, 0x80, 0xFD)));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1; // lower case is no form of ours
}

// What an unquoted value is, by its form alone.
bool classify(const std::string &field, FileValue *value)
{
    value->bytes.clear();
    // Only NULL is written as nothing at all. An empty text still has its two quotes, so readRows
    // takes it as a text and never passes it here.
    if (field.empty()) {
        value->storageClass = CLASS_NULL;
        return true;
    }
    // The length test keeps a lone X' out, which would otherwise match both its prefix and its
    // closing quote and make size() - 3 wrap around. X'' is the shortest BLOB and has 0 digits.
    if (field.size() >= 3 && field.compare(0, 2, "X'") == 0 && field.back() == '\'') {
        value->storageClass = CLASS_BLOB;
        size_t digits = field.size() - 3;
        // Two digits make a byte, so an odd count can't be a BLOB.
        if (digits % 2)
            return false;
        for (size_t i = 0; i < digits; i += 2) {
            int high = hexDigit(field[2 + i]), low = hexDigit(field[3 + i]);
            if (high < 0 || low < 0)
                return false;
            value->bytes += (char)(high * 16 + low);
        }
        return true;
    }
    value->bytes = field;
    char *end = 0;
    // strtoll sets errno on overflow but doesn't clear it on success, so an old error would make a
    // good integer fail below.
    errno = 0;
    // A point, an exponent or the word Infinity is what sets a real apart from an integer. This is
    // why 1.0 may not be shortened to 1: it would come back as an integer.
    if (field.find_first_of(".eE") != std::string::npos || field == "Infinity" || field == "-Infinity") {
        value->storageClass = CLASS_REAL;
        strtod(field.c_str(), &end);
        // strtod must use up the whole field, and the last character must be a digit or the y of
        // Infinity. 1. is thus refused, although strtod would read it.
        return *end == '\0' && (isdigit((unsigned char)field.back()) || field.back() == 'y');
    }
    value->storageClass = CLASS_INTEGER;
    // A minus may stand only in front, and no plus or space is let through, though strtoll would
    // take them at the start.
    if (field.find_first_not_of("-0123456789") != std::string::npos || field.find('-', 1) != std::string::npos)
        return false;
    strtoll(field.c_str(), &end, 10);
    // The errno test refuses digits that don't fit 64 bits, such as 9223372036854775808. A lone
    // minus fails because strtoll then stops at the start of the field.
    return *end == '\0' && errno == 0 && isdigit((unsigned char)field.back());
}

// Cuts a file's rows (no header) into values; false with *why at the first
// byte that breaks the format's rules.
bool readRows(const std::string &file, std::vector<std::vector<FileValue>> *rows, std::string *why)
{
    size_t at = 0, n = file.size();
    std::vector<FileValue> row;
    while (at < n) {
        FileValue value;
        // The opening quote alone decides that a value is a text, so "1.5" in quotes stays a text
        // while the bare form goes to classify.
        if (file[at] == '"') {
            value.storageClass = CLASS_TEXT;
            at++;
            for (;;) {
                if (at >= n) {
                    *why = "a text is not closed";
                    return false;
                }
                unsigned char c = file[at];
                if (c == '"') {
                    at++;
                    break;
                }
                // An escape stands for a TAB or CR after t or r, and for the escaped byte itself
                // otherwise, high bytes included. A backslash that is the trail of a pair doesn't
                // get here, because the pair branch below has already stepped over it with its
                // lead: 83 5C stays two bytes.
                if (c == '\\' && at + 1 < n) {
                    char escaped = file[at + 1];
                    value.bytes += escaped == 't' ? '\t' : escaped == 'r' ? '\r' : escaped;
                    at += 2;
                } else if (at + 1 < n && doubleBytePair(c, file[at + 1])) {
                    value.bytes.append(file, at, 2);
                    at += 2;
                } else if (c == '\r' && at + 1 < n && file[at + 1] == '\n') {
                    // A line feed within a text is stored as CR LF, so the two bytes give back
                    // one. A real CR is written as an escape: \r followed by CR LF reads as 0D 0A.
                    value.bytes += '\n';
                    at += 2;
                } else if (c == '\r' || c == '\t') {
                    *why = "a bare CR or TAB inside a text at byte " + std::to_string(at);
                    return false;
                } else {
                    value.bytes += (char)c;
                    at++;
                }
            }
        } else {
            // An unquoted value runs to the next comma or CR. When it is empty, as after a comma
            // at the end of a row, classify makes it a NULL.
            size_t end = at;
            while (end < n && file[end] != ',' && file[end] != '\r')
                end++;
            if (!classify(file.substr(at, end - at), &value)) {
                *why = "an unquoted value of no form: " + file.substr(at, end - at);
                return false;
            }
            at = end;
        }
        row.push_back(value);
        if (at < n && file[at] == ',') {
            // Only the comma is skipped here, so the next turn of the loop must find a value, if
            // only an empty one.
            at++;
        } else if (file.compare(at, 2, "\r\n") == 0) {
            rows->push_back(row);
            row.clear();
            at += 2;
        } else {
            *why = "no comma or CR LF after a value at byte " + std::to_string(at);
            return false;
        }
    }
    // Reached with a row still open when the file ends right after a comma.
    if (!row.empty()) {
        *why = "the last row has no CR LF";
        return false;
    }
    return true;
}

// Does the value in the file stand for SQLite's value of that column?
bool sameValue(const FileValue &got, sqlite3_stmt *row, int column)
{
    // The query gives two columns for each table column: the typeof() name at 2 * column and the
    // value just after it. Table column 1 is thus read from result columns 2 and 3.
    const char *type = (const char *)sqlite3_column_text(row, 2 * column);
    if (strcmp(type, classNames[got.storageClass]) != 0)
        return false;
    int at = 2 * column + 1;
    switch (got.storageClass) {
    case CLASS_NULL:
        return sqlite3_column_type(row, at) == SQLITE_NULL;
    case CLASS_INTEGER:
        return strtoll(got.bytes.c_str(), 0, 10) == sqlite3_column_int64(row, at);
    case CLASS_REAL:
        // The bit comparison catches a -0.0 that came back as 0.0.
        return sameBits(strtod(got.bytes.c_str(), 0), sqlite3_column_double(row, at));
    case CLASS_TEXT:
    case CLASS_BLOB: {
        // The pointer is fetched before the size, the order SQLite asks for, since fetching a
        // value in another form may convert it and change its byte count.
        const void *bytes = got.storageClass == CLASS_TEXT ? (const void *)sqlite3_column_text(row, at)
                                                           : sqlite3_column_blob(row, at);
        size_t size = (size_t)sqlite3_column_bytes(row, at);
        // SQLite returns a null pointer for a BLOB of length zero, so memcmp is left out when
        // there is nothing to compare.
        return got.bytes.size() == size && (size == 0 || memcmp(bytes, got.bytes.data(), size) == 0);
    }
    }
    return false;
}

// Texts made of pieces the writer must treat with care, put together in
// every order: quotes, backslashes, commas, TAB, CR, LF, CR LF, double-byte
// pairs (a Shift_JIS trail 0x5C, EUC-JP, UTF-8), high bytes that start no
// pair, and lead bytes before a byte that is no trail.
std::vector<std::string> awkwardTexts()
{
    static const char *const pieces[] = {
        "a", "\"", "\\", ",", "\t", "\r", "\n", "\r\n", "\x83\x5c", "\xa4\xa2", "\xc3\xa9", "\xe2\x82\xac",
        "\x80", "\xff", "\x83,", "\xe0\n", "\x83\"", "\xe2\x80\x9c\t", "\xe3\x80\x82\r", "X'00'", "1.5", "-7", "Infinity", " ", "\"\"",
    };
    const size_t count = sizeof pieces / sizeof pieces[0];
    // These six come first and everyByte follows as texts[6], which the round-trip test picks by
    // that index for a BLOB. A text added in front of it would shift it.
    std::vector<std::string> texts = {"", "\\", "\"", "\r\n\r\n", "\n\r", "\r\r\n"};
    std::string everyByte;
    for (int byte = 1; byte < 256; byte++)
        everyByte += (char)byte;
    texts.push_back(everyByte);
    // The fixed start value gives the same texts in every run, so a failing row can be found
    // again.
    uint32_t state = 12345;
    for (int i = 0; i < 400; i++) {
        std::string text;
        for (int length = i % 9; length > 0; length--) {
            state = state * 1103515245u + 12345u;
            // The upper bits choose the piece, because the low bits of such a generator repeat
            // after a short cycle.
            text += pieces[(state >> 16) % count];
        }
        texts.push_back(text);
    }
    return texts;
}

std::vector<double> awkwardReals()
{
    // NaN is left out because SQLite stores a bound NaN as NULL, which would upset the counts per
    // class. 9007199254740993.0 is 2^53 + 1, which no double holds, so it rounds to
    // 9007199254740992.
    std::vector<double> reals = {0.0, -0.0, HUGE_VAL, -HUGE_VAL, DBL_MAX, -DBL_MAX, DBL_MIN, 5e-324,
                                 0.1 + 0.2, 1e16, 1e300, 9007199254740993.0, 18446744073709551616.0};
    // The powers run from the smallest denormal, 2^-1074, to the top of the range, where
    // 1.9999999999999998 * 2^1023 is DBL_MAX.
    for (int exponent = -1074; exponent <= 1023; exponent++)
        for (double mantissa : {1.0, -1.0, 1.9999999999999998, -1.2345678901234567})
            reals.push_back(ldexp(mantissa, exponent));
    for (int exponent = -323; exponent <= 308; exponent++)
        reals.push_back(strtod(("1e" + std::to_string(exponent)).c_str(), 0));
    // Whole numbers held as doubles must come back as reals, not as the integers they equal.
    for (int whole = -3; whole <= 3; whole++)
        reals.push_back(whole);
    return reals;
}

TEST_F(AsciiExport, EveryValueReadsBackAsTheSameValueAndStorageClassByItsFormAlone)
{
    // Three untyped columns, so that SQLite keeps every value's storage
    // class (and a -0.0) as it was bound; each column holds every class.
    std::string db = model("CREATE TABLE mixed (a, b, c);");
    sqlite3 *handle = 0;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    sqlite3_stmt *insert = 0;
    ASSERT_EQ(sqlite3_prepare_v2(handle, "INSERT INTO mixed VALUES (?1, ?2, ?3)", -1, &insert, 0), SQLITE_OK);
    sqlite3_exec(handle, "BEGIN", 0, 0, 0);

    // Each value goes once into every column, beside values of other classes.
    std::vector<std::function<void(int)>> values;
    const int64_t integers[] = {0, -1, 1, INT32_MAX, INT32_MIN, (int64_t)INT32_MAX + 1, (int64_t)INT32_MIN - 1,
                                INT64_MAX, INT64_MIN, INT64_MAX - 1, INT64_MIN + 1, 4294967296, -4294967296};
    // Numbers are captured by value since the loop variable is gone when the function runs. The
    // statement is captured by reference.
    for (int64_t i : integers)
        values.push_back([&insert, i](int at) { sqlite3_bind_int64(insert, at, i); });
    for (double r : awkwardReals())
        values.push_back([&insert, r](int at) { sqlite3_bind_double(insert, at, r); });
    std::vector<std::string> texts = awkwardTexts();
    // The last argument 0 is SQLITE_STATIC: SQLite keeps the pointer without copying, so texts
    // must stay alive and unchanged until the rows are inserted. The same holds for blobs below.
    // data() isn't null even for an empty string, so that one is bound as an empty text and not as
    // NULL.
    for (const std::string &t : texts)
        values.push_back([&insert, &t](int at) { sqlite3_bind_text(insert, at, t.data(), (int)t.size(), 0); });
    std::vector<std::string> blobs = {"", std::string(1, '\0'), "'", std::string("\x00\xff,\r\n\"", 6)};
    blobs.push_back(texts[6]);
    for (const std::string &b : blobs)
        values.push_back([&insert, &b](int at) { sqlite3_bind_blob(insert, at, b.data(), (int)b.size(), 0); });
    for (int i = 0; i < 4; i++)
        values.push_back([&insert](int at) { sqlite3_bind_null(insert, at); });
    const size_t count = values.size();
    for (size_t i = 0; i < count; i++) {
        // Each column walks the same list from another starting point, so every value lands in
        // every column exactly once. With 10 values the shift is 10 / 3 + 1 = 4, and the first row
        // takes values 0, 4 and 8.
        for (int column = 0; column < 3; column++)
            values[(i + column * (count / 3 + 1)) % count](column + 1);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        // A statement must be reset before its parameters can be bound again.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // Other connections see the rows only after the commit, so it has to come before the export.
    sqlite3_exec(handle, "COMMIT", 0, 0, 0);

    Outcome r = run({db, path("out"), "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string file;
    ASSERT_TRUE(readWholeFile(path("out/mixed.csv"), &file));
    std::vector<std::vector<FileValue>> rows;
    std::string why;
    ASSERT_TRUE(readRows(file, &rows, &why)) << why;
    ASSERT_EQ(rows.size(), count);

    sqlite3_stmt *select = 0;
    // Row order ties rows[i] to the row inserted as number i, so the query sorts by rowid.
    ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT typeof(a), a, typeof(b), b, typeof(c), c FROM mixed ORDER BY rowid",
                                 -1, &select, 0),
              SQLITE_OK);
    int classes[5] = {0, 0, 0, 0, 0}, wrong = 0;
    for (size_t i = 0; i < count && sqlite3_step(select) == SQLITE_ROW; i++) {
        ASSERT_EQ(rows[i].size(), 3u) << "row " << i + 1;
        for (int column = 0; column < 3; column++) {
            const FileValue &got = rows[i][column];
            classes[got.storageClass]++;
            // The counter goes up at each mismatch, but only the first ten are reported, so a
            // broad failure doesn't flood the output.
            if (!sameValue(got, select, column) && wrong++ < 10)
                ADD_FAILURE() << "row " << i + 1 << " column " << column + 1 << ": SQLite holds a "
                              << sqlite3_column_text(select, 2 * column) << ", the file reads as a "
                              << classNames[got.storageClass] << " " << hex(got.bytes);
        }
    }
    sqlite3_finalize(select);
    sqlite3_close(handle);
    EXPECT_EQ(wrong, 0);
    // Every class was read back from every column, not only some.
    EXPECT_EQ(classes[CLASS_INTEGER], 3 * (int)(sizeof integers / sizeof integers[0]));
    // Each value was bound in three columns, hence the factor 3. These totals also fail if the
    // comparison loop stopped early, which wrong == 0 would not show.
    EXPECT_EQ(classes[CLASS_REAL], 3 * (int)awkwardReals().size());
    EXPECT_EQ(classes[CLASS_TEXT], 3 * (int)texts.size());
    EXPECT_EQ(classes[CLASS_BLOB], 3 * (int)blobs.size());
    EXPECT_EQ(classes[CLASS_NULL], 3 * 4);
}

} // namespace
