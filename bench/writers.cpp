// The timed writers. Each one writes a whole file and reports whether every
// call said it succeeded; nothing here measures time.
#include "bench/writers.h"

#include <stdio.h>
#include <string.h>

#ifdef BENCH_HAVE_LIBCSV
#include <csv.h>
#endif
#ifdef _WIN32
#include <windows.h>
#endif

#define PIECE_SIZE 65536

// Only a failed create returns at once, as there is no table to close then. Any later failure just
// clears good, so the remaining rows are still sent and the table is still closed.
bool exportThroughLibrary(const ServerCalls &calls, DatabaseHandle db, const Workload &work, const std::string &path)
{
    if (calls.createTable(db, path.c_str(), 0, VALUES_PER_ROW) != SERVER_OK)
        return false;
    bool good = calls.appendExportInit(db, HEADER_INDEX) == SERVER_OK;
    // The calls follow benchColumns; the output check before any timing
    // proves that they do.
    const BenchColumn *column = benchColumns;
    // picks holds the rows end to end, and pick points at the current row's first entry. With 8
    // values per row, column 3 of row 2 is entry 19; it is an index into numbers, or into the
    // column's own texts where the column is a text.
    const int32_t *numbers = work.numbers.data();
    const uint16_t *pick = work.picks.data();
    for (size_t row = 0; row < work.rows; row++, pick += VALUES_PER_ROW) {
        calls.setNumColumn(db, numbers[pick[0]]);
        calls.setStrColumn(db, column[1].texts[pick[1]], column[1].quoted);
        calls.setStrReplaceColumn(db, column[2].texts[pick[2]], column[2].quoted, column[2].fromChars,
                                  column[2].toChars);
        calls.setNumColumn(db, numbers[pick[3]]);
        calls.setLongColumn(db, column[4].texts[pick[4]]);
        calls.setStrReplaceColumn(db, column[5].texts[pick[5]], column[5].quoted, column[5].fromChars,
                                  column[5].toChars);
        calls.setNumColumn(db, numbers[pick[6]]);
        calls.setStrColumn(db, column[7].texts[pick[7]], column[7].quoted);
        if (calls.sendRow(db) != SERVER_OK)
            good = false;
    }
    if (calls.closeTable(db) != SERVER_OK)
        good = false;
    return good;
}

bool writeBytes(const std::string &bytes, const std::string &path)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool good = true;
    // 150000 bytes go out as 65536, 65536 and 18928. Empty input writes nothing and leaves an
    // empty file; a short write ends the loop.
    for (size_t at = 0; at < bytes.size() && good; at += PIECE_SIZE) {
        size_t piece = bytes.size() - at < PIECE_SIZE ? bytes.size() - at : PIECE_SIZE;
        good = fwrite(bytes.data() + at, 1, piece, file) == piece;
    }
    // fclose stands first so that the file is closed after a failed write too. Its result counts
    // because buffered bytes may only reach the file here.
    return fclose(file) == 0 && good;
}

#ifdef BENCH_HAVE_LIBCSV
bool writeWithLibcsv(const Workload &work, const std::string &path)
{
    FILE *file = fopen(path.c_str(), "w");
    if (!file)
        return false;
    bool good = true;
    for (size_t row = 0; row < work.rows; row++) {
        for (int c = 0; c < VALUES_PER_ROW; c++) {
            if (c)
                putc(',', file);
            if (benchColumns[c].kind == NUMBER_VALUE) {
                // The longest 32-bit number, -2147483648, has 11 characters, so 12 bytes also
                // leave room for a NUL.
                char text[12];
                size_t length = numberText(pickedNumber(work, row, c), text);
                // The write stands before "&& good" so that it still runs after an earlier
                // failure.
                good = csv_fwrite(file, text, length) == 0 && good;
            } else {
                const char *text = pickedText(work, row, c);
                good = csv_fwrite(file, text, strlen(text)) == 0 && good;
            }
        }
        fputs("\r\n", file);
    }
    // The results of putc and fputs are not looked at above; the stream's error flag stays set
    // once one fails, so this single test covers them.
    good = !ferror(file) && good;
    return fclose(file) == 0 && good;
}
#endif

#ifdef _WIN32
bool writeWithLockedPutc(const std::string &bytes, const std::string &path)
{
    FILE *file = fopen(path.c_str(), "w");
    if (!file)
        return false;
    // The bytes hold CR LF where the library hands the stream a LF; the text
    // stream puts the CR back, so the file comes out the same.
    const char *at = bytes.data();
    const char *end = at + bytes.size();
    for (; at < end; at++) {
        // Only a CR with a LF right after it is dropped; a lone CR, or one that is the last byte,
        // is written. The bound on at + 1 keeps the look ahead inside the bytes.
        if (at[0] == '\r' && at + 1 < end && at[1] == '\n')
            continue;
        putc((unsigned char)*at, file);
    }
    bool good = !ferror(file);
    return fclose(file) == 0 && good;
}

void lockAndUnlockBlock(size_t count)
{
    // The block has to be movable: a fixed one has no lock count for GlobalLock and GlobalUnlock
    // to change.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
    if (!block)
        return;
    for (size_t i = 0; i < count; i++) {
        volatile char *record = (volatile char *)GlobalLock(block);
        if (record)
            record[0] = 1; // a use, so that the pair is not taken for idle
        GlobalUnlock(block);
    }
    GlobalFree(block);
}
#endif

// Counts the bytes by reading through to the end, so the result does not depend on a file position
// that fits in a long.
int64_t fileSize(const std::string &path)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return -1;
    static char piece[PIECE_SIZE];
    int64_t size = 0;
    size_t got;
    while ((got = fread(piece, 1, sizeof piece, file)) > 0)
        size += (int64_t)got;
    fclose(file);
    return size;
}

bool fileEquals(const std::string &path, const std::string &expected, int64_t &offset, int64_t &size)
{
    // What the caller sees when the file cannot be opened; size also stays -1 when a read fails.
    offset = 0;
    size = -1;
    FILE *file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    static char piece[PIECE_SIZE];
    size_t at = 0;
    bool same = true;
    size_t got;
    while ((got = fread(piece, 1, sizeof piece, file)) > 0) {
        // While same holds, at is never past expected's end, so the subtraction below cannot wrap.
        // After the first difference the loop goes on only to count the file's length.
        if (same) {
            size_t common = expected.size() - at < got ? expected.size() - at : got;
            // common < got means the file is longer than expected. For "hello" against a file of
            // "hello!!", common is 5 and got is 7: i stops at 5, so offset becomes 5 and size ends
            // as 7.
            if (memcmp(piece, expected.data() + at, common) != 0 || common < got) {
                size_t i = 0;
                while (i < common && piece[i] == expected[at + i])
                    i++;
                offset = (int64_t)(at + i);
                same = false;
            }
        }
        at += got;
    }
    bool readFine = !ferror(file);
    fclose(file);
    if (!readFine)
        return false;
    size = (int64_t)at;
    if (same && at != expected.size()) {
        offset = (int64_t)at; // the file stops short
        same = false;
    }
    return same;
}
