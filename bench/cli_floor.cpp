// cli_floor: what reading a model costs before anything is written. It
// opens the model read-only, steps through SELECT * FROM t and fetches every
// value by its type, as an exporter must, and writes nothing but one line
// of counts at the end (which also keeps the fetches from being left out;
// of a text only its first byte is read).
//
// Usage: cli_floor [--no-mutex] MODEL. --no-mutex opens the connection
// without its mutex (SQLITE_OPEN_NOMUTEX), which every sqlite3_column_*
// call otherwise takes and gives back. Exit status 0, or 1 when the model
// cannot be read.
#include <sqlite3.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    bool noMutex = argc == 3 && strcmp(argv[1], "--no-mutex") == 0;
    if (argc != 2 && !noMutex) {
        fprintf(stderr, "usage: cli_floor [--no-mutex] MODEL\n");
        return 2;
    }
    const char *path = argv[argc - 1];
    sqlite3 *db = 0;
    sqlite3_stmt *row = 0;
    int flags = SQLITE_OPEN_READONLY | (noMutex ? SQLITE_OPEN_NOMUTEX : 0);
    if (sqlite3_open_v2(path, &db, flags, 0) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &row, 0) != SQLITE_OK) {
        fprintf(stderr, "cli_floor: %s: %s\n", path, db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return 1;
    }
    int columns = sqlite3_column_count(row);
    long long rows = 0, textBytes = 0, nulls = 0;
    uint64_t mix = 0; // every number folded in
    int rc;
    while ((rc = sqlite3_step(row)) == SQLITE_ROW) {
        for (int c = 0; c < columns; c++) {
            switch (sqlite3_column_type(row, c)) {
            case SQLITE_INTEGER:
                mix += (uint64_t)sqlite3_column_int64(row, c);
                break;
            case SQLITE_FLOAT: {
                double value = sqlite3_column_double(row, c);
                uint64_t bits;
                memcpy(&bits, &value, sizeof bits);
                mix += bits;
                break;
            }
            case SQLITE_TEXT: {
                const unsigned char *text = sqlite3_column_text(row, c);
                mix += text ? text[0] : 0;
                textBytes += sqlite3_column_bytes(row, c);
                break;
            }
            case SQLITE_BLOB: {
                const unsigned char *bytes = (const unsigned char *)sqlite3_column_blob(row, c);
                int size = sqlite3_column_bytes(row, c);
                mix += size ? bytes[0] : 0;
                textBytes += size;
                break;
            }
            default:
                nulls++;
            }
        }
        rows++;
    }
    bool good = rc == SQLITE_DONE;
    if (!good)
        fprintf(stderr, "cli_floor: %s: %s\n", path, sqlite3_errmsg(db));
    sqlite3_finalize(row);
    sqlite3_close(db);
    printf("rows %lld columns %d text-bytes %lld nulls %lld mix %llx\n", rows, columns, textBytes, nulls,
           (unsigned long long)mix);
    return good ? 0 : 1;
}
