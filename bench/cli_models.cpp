// The generator of the command-line benchmark's models. Every value comes
// from a fixed sequence, so two runs of the same generator make the same
// rows. The build stamps the programs with a digest of this file: change
// it, and the models in the folder are made again.
#include "bench/cli_models.h"

#include <errno.h>
#include <math.h>
#include <sqlite3.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

// splitmix64: cheap, and good enough to mix the values.
struct Sequence {
    uint64_t state;
};

uint64_t nextNumber(Sequence &s)
{
    uint64_t z = (s.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

unsigned below(Sequence &s, unsigned n)
{
    return (unsigned)(nextNumber(s) % n);
}

// A double in [0, 1) with all 53 bits of its fraction drawn.
double unitReal(Sequence &s)
{
    return (double)(nextNumber(s) >> 11) * (1.0 / 9007199254740992.0);
}

const char *const words[] = {
    "order", "widget", "blue", "shipped", "Lindqvist", "crate", "north", "invoice", "spare", "delta",
    "valve", "Okafor", "pallet", "urgent", "returned", "gamma", "bolt", "Sandvik", "meter", "review",
    "x", "ok", "batch", "customer", "replacement", "Costa", "quarterly", "item", "note", "large",
};
const unsigned wordCount = sizeof words / sizeof words[0];

void addWord(Sequence &s, std::string &text)
{
    text += words[below(s, wordCount)];
}

// Two or three words: a plain name.
void makeName(Sequence &s, std::string &text)
{
    text.clear();
    int count = 2 + (int)below(s, 2);
    for (int i = 0; i < count; i++) {
        if (i)
            text += ' ';
        addWord(s, text);
    }
}

// Three to eight words, some in quotes, some followed by a comma.
void makeNote(Sequence &s, std::string &text)
{
    text.clear();
    int count = 3 + (int)below(s, 6);
    for (int i = 0; i < count; i++) {
        if (i)
            text += below(s, 3) == 0 ? ", " : " ";
        bool quoted = below(s, 4) == 0;
        if (quoted)
            text += '"';
        addWord(s, text);
        if (quoted)
            text += '"';
    }
}

// One to four lines of words, ended by LF or now and then CR LF, a TAB in
// some.
void makeMemo(Sequence &s, std::string &text)
{
    text.clear();
    int lines = 1 + (int)below(s, 4);
    for (int line = 0; line < lines; line++) {
        if (line)
            text += below(s, 5) == 0 ? "\r\n" : "\n";
        int count = 1 + (int)below(s, 5);
        for (int i = 0; i < count; i++) {
            if (i)
                text += below(s, 10) == 0 ? '\t' : ' ';
            addWord(s, text);
        }
    }
}

// An integer of 1 to 19 digits, either sign: about half fit 32 bits.
int64_t mixedInteger(Sequence &s)
{
    int digits = 1 + (int)below(s, 19);
    uint64_t limit = 1;
    for (int i = 0; i < digits; i++)
        limit *= 10;
    int64_t value = (int64_t)(nextNumber(s) % limit);
    return below(s, 2) ? -value : value;
}

bool failed(sqlite3 *db, int code, std::string *error)
{
    if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW)
        return false;
    *error = std::string("SQLite: ") + sqlite3_errmsg(db);
    return true;
}

// Binds one row of the mixed table; the texts are bound from the strings,
// which outlive the step.
void bindMixedRow(sqlite3_stmt *insert, Sequence &s, long long row, std::string texts[4])
{
    sqlite3_bind_int64(insert, 1, row + 1);
    sqlite3_bind_int(insert, 2, (int)below(s, 2001) - 1000);
    sqlite3_bind_int64(insert, 3, mixedInteger(s));
    sqlite3_bind_double(insert, 4, (double)below(s, 10000000) / 100.0);        // a price
    sqlite3_bind_double(insert, 5, unitReal(s) * pow(10.0, (int)below(s, 21) - 10)); // 16 or 17 digits
    makeName(s, texts[0]);
    sqlite3_bind_text(insert, 6, texts[0].data(), (int)texts[0].size(), SQLITE_STATIC);
    makeNote(s, texts[1]);
    sqlite3_bind_text(insert, 7, texts[1].data(), (int)texts[1].size(), SQLITE_STATIC);
    makeMemo(s, texts[2]);
    sqlite3_bind_text(insert, 8, texts[2].data(), (int)texts[2].size(), SQLITE_STATIC);
    if (below(s, 3) == 0)
        sqlite3_bind_null(insert, 9);
    else
        sqlite3_bind_int(insert, 9, (int)below(s, 100000));
    unsigned remark = below(s, 4);
    if (remark < 2) {
        sqlite3_bind_null(insert, 10);
    } else if (remark == 2) {
        sqlite3_bind_text(insert, 10, "", 0, SQLITE_STATIC); // the empty text, not NULL
    } else {
        texts[3].clear();
        addWord(s, texts[3]);
        sqlite3_bind_text(insert, 10, texts[3].data(), (int)texts[3].size(), SQLITE_STATIC);
    }
}

// Reals of the kinds a model holds: fractions with every digit, prices,
// magnitudes from 1e-300 to 1e300, whole numbers, short binary fractions,
// measurements.
void bindRealRow(sqlite3_stmt *insert, Sequence &s)
{
    sqlite3_bind_double(insert, 1, unitReal(s));
    double price = (double)(nextNumber(s) % 100000000) / 100.0;
    sqlite3_bind_double(insert, 2, below(s, 2) ? -price : price);
    sqlite3_bind_double(insert, 3, (1.0 + 9.0 * unitReal(s)) * pow(10.0, (int)below(s, 601) - 300));
    sqlite3_bind_double(insert, 4, (double)below(s, 1000000));
    sqlite3_bind_double(insert, 5, -(double)below(s, 1000) / 8.0);
    sqlite3_bind_double(insert, 6, unitReal(s) * pow(10.0, (int)below(s, 13) - 6));
}

const char *const mixedTable = "CREATE TABLE t(id INTEGER, qty INTEGER, code INTEGER, price REAL, ratio REAL, "
                               "name TEXT, note TEXT, memo TEXT, extra INTEGER, remark TEXT)";
const char *const realTable = "CREATE TABLE t(r0 REAL, r1 REAL, r2 REAL, r3 REAL, r4 REAL, r5 REAL)";

bool writeRows(const CliModel &model, const std::string &path, std::string *error)
{
    remove(path.c_str());
    sqlite3 *db = 0;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        *error = "cannot make " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return false;
    }
    bool mixed = model.kind == MIXED_MODEL;
    std::string insertText = "INSERT INTO t VALUES(?";
    for (int c = 1; c < cliModelColumns(model.kind); c++)
        insertText += ", ?";
    insertText += ")";
    bool bad = failed(db, sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", 0, 0, 0), error) ||
               failed(db, sqlite3_exec(db, mixed ? mixedTable : realTable, 0, 0, 0), error) ||
               failed(db, sqlite3_exec(db, "BEGIN", 0, 0, 0), error);
    sqlite3_stmt *insert = 0;
    if (!bad)
        bad = failed(db, sqlite3_prepare_v2(db, insertText.c_str(), -1, &insert, 0), error);
    Sequence s = {mixed ? 0x6D69786564ull : 0x7265616C73ull};
    std::string texts[4];
    for (long long row = 0; row < model.rows && !bad; row++) {
        if (mixed)
            bindMixedRow(insert, s, row, texts);
        else
            bindRealRow(insert, s);
        bad = failed(db, sqlite3_step(insert), error) || failed(db, sqlite3_reset(insert), error);
    }
    sqlite3_finalize(insert);
    if (!bad)
        bad = failed(db, sqlite3_exec(db, "COMMIT", 0, 0, 0), error);
    if (sqlite3_close(db) != SQLITE_OK && !bad) {
        *error = "cannot close " + path;
        bad = true;
    }
    return !bad;
}

std::string stampText(const CliModel &model, const char *stamp)
{
    return std::string("generator ") + stamp + " rows " + std::to_string(model.rows) + "\n";
}

} // namespace

std::string cliModelPath(const std::string &folder, CliModelKind kind, long long rows)
{
    return folder + "/cli_bench_" + (kind == MIXED_MODEL ? "mixed_" : "reals_") + std::to_string(rows) + ".db";
}

int cliModelColumns(CliModelKind kind)
{
    return kind == MIXED_MODEL ? MIXED_COLUMNS : REAL_COLUMNS;
}

bool cliModelIsCurrent(const CliModel &model, const char *stamp)
{
    FILE *file = fopen((model.path + ".stamp").c_str(), "rb");
    if (!file)
        return false;
    char text[256];
    size_t got = fread(text, 1, sizeof text, file);
    fclose(file);
    FILE *db = fopen(model.path.c_str(), "rb");
    if (!db)
        return false;
    fclose(db);
    return std::string(text, got) == stampText(model, stamp);
}

bool makeCliModel(const CliModel &model, const char *stamp, std::string *error)
{
    std::string stampPath = model.path + ".stamp";
    std::string part = model.path + ".part";
    remove(stampPath.c_str());
    if (!writeRows(model, part, error)) {
        remove(part.c_str());
        return false;
    }
    if (rename(part.c_str(), model.path.c_str()) != 0) {
        *error = "cannot rename " + part + " to " + model.path + ": " + strerror(errno);
        remove(part.c_str());
        return false;
    }
    std::string text = stampText(model, stamp);
    FILE *file = fopen(stampPath.c_str(), "wb");
    bool good = file && fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file && fclose(file) != 0)
        good = false;
    if (!good) {
        *error = "cannot write " + stampPath;
        remove(stampPath.c_str());
    }
    return good;
}
