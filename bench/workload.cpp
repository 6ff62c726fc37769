// The workload's pools and picks, and the expected file: each value's
// bytes and the header's as the format oracle (tests/oracle) writes them.
#include "bench/workload.h"

#include "ascii_server.h"
#include "tests/oracle/format_oracle.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define NUMBER_POOL_SIZE 4096

// Names: plain quoted texts. Nothing is escaped; CR bytes are left out.
static const char *const namePool[] = {
    "Ada Lindqvist",
    "Bruno \"Bru\" Costa",
    "Chen Wei",
    "Dara O'Neill",
    "two lines:\nsecond line",
    "old line end\r\nkept once",
    "",
    "\x83\x5C\x83\x74\x83\x67\x83\x45\x83\x46\x83\x41", // Shift_JIS, trail byte 0x5C first
    "back\\slash stays single",
    "comma, inside quotes",
    "tab\tstays a tab",
    "Erik Sandvik-Hansen",
    "Fiona McAllister-Byrne",
    "Grzegorz Brzeczyszczykiewicz",
    "lone CR\rleft out",
    "\xE6\x97\xA5\xE6\x9C\xAC UTF-8 bytes",
};

// Notes: escaped quoted texts, TAB as \t and CR as \r.
static const char *const notePool[] = {
    "plain note without anything unusual in it",
    "says \"hello\" twice: \"hello\"",
    "C:\\models\\orders\\2024.db",
    "tab\tseparated\tfields",
    "carriage\rreturn alone",
    "line one\nline two\nline three",
    "old style\r\nline end",
    "\x83\x5C\x95\x5C\x94\x5C trail bytes 0x5C stay single",
    "\x83\x83\x5C after a pair, a lone backslash",
    "EUC-JP \xA4\xB3\xA4\xF3\xA4\xCB\xA4\xC1\xA4\xCF",
    "ends on a lead byte \x83",
    "a lead byte before a quote \x83\" is no pair",
    "mixed \"\\\t\r\n all at once",
    "\\\\server\\share\\",
    "",
    "note 42: seven lines of text would go here, one after another",
};

// Codes: long texts, never quoted, CR bytes left out.
static const char *const codePool[] = {
    "CHAR(6)", "VARCHAR(254)", "2024-01-31", "3.14159265358979", "-0.5", "NULL", "", "1e+300",
    "A\r\nB",  "x\ry",         "ENTITY_TYPE", "12:30:00",
};

// Paths: escaped unquoted texts, TAB as \t and CR left out.
static const char *const pathPool[] = {
    "/var/lib/models/orders.db",
    "C:\\Program Files\\Models\\sample.mdl",
    "tab\there",
    "cr\rleft out",
    "\x95\x5C\\table",
    "name \"quoted\"",
    "TVN_TEXT",
    "",
};

// Comments: plain quoted texts.
static const char *const commentPool[] = {
    "shipped on time, invoice sent by e-mail",
    "refund pending; customer called twice",
    "",
    "see attachment \"terms.pdf\" for details",
    "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\x82\xC5\x82\xB7\x81\x42",
    "multi\nline\ncomment, three lines of it",
    "ok, checked by the night shift",
    "awaiting approval from the regional office",
};

#define POOL(p) p, (unsigned)(sizeof p / sizeof p[0])

// The lists stand at the start of a 16-byte block: the library remembers
// an escape table by the block its list is in, and a list that runs into
// the next block is looked up anew for every value, so that where the
// linker happened to put a literal would move the measurement.
alignas(16) static const char tabAndCarriageReturn[] = "\t\r";
alignas(16) static const char tabAndCarriageReturnAs[] = "tr";
alignas(16) static const char dropCarriageReturn[] = {'t', REPLACE_DROP, 0};

const BenchColumn benchColumns[VALUES_PER_ROW] = {
    {NUMBER_VALUE, 0, NUMBER_POOL_SIZE, 0, 0, 0},
    {PLAIN_TEXT, POOL(namePool), 1, 0, 0},
    {ESCAPED_TEXT, POOL(notePool), 1, tabAndCarriageReturn, tabAndCarriageReturnAs},
    {NUMBER_VALUE, 0, NUMBER_POOL_SIZE, 0, 0, 0},
    {LONG_TEXT, POOL(codePool), 0, 0, 0},
    {ESCAPED_TEXT, POOL(pathPool), 0, tabAndCarriageReturn, dropCarriageReturn},
    {NUMBER_VALUE, 0, NUMBER_POOL_SIZE, 0, 0, 0},
    {PLAIN_TEXT, POOL(commentPool), 1, 0, 0},
};

// A fixed 64-bit linear congruential generator: the same rows on every run
// and every platform.
static uint32_t draw(uint64_t &state)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (uint32_t)(state >> 32);
}

// The edges of the 32-bit range first, then values of every magnitude
// (1 to 10 digits, about evenly) and both signs.
static void buildNumberPool(std::vector<int32_t> &numbers, uint64_t &state)
{
    static const int32_t edges[] = {0,     1,      -1,        999,        -999, 2147483647, -2147483647 - 1,
                                    9,     -9,     10,        -10,        99999, -100000,   1000000000,
                                    -1000000000};
    numbers.assign(edges, edges + sizeof edges / sizeof edges[0]);
    while (numbers.size() < NUMBER_POOL_SIZE) {
        uint32_t bits = draw(state);
        unsigned shift = draw(state) % 32;
        int32_t value = (int32_t)(bits >> shift);
        if (shift != 0 && (draw(state) & 1))
            value = -value;
        numbers.push_back(value);
    }
}

size_t numberText(int32_t value, char *buffer)
{
    char digits[10];
    size_t count = 0;
    int64_t rest = value;
    size_t length = 0;
    if (rest < 0) {
        buffer[length++] = '-';
        rest = -rest;
    }
    do {
        digits[count++] = (char)('0' + rest % 10);
        rest /= 10;
    } while (rest);
    while (count)
        buffer[length++] = digits[--count];
    buffer[length] = 0;
    return length;
}

// ---- the expected bytes, from the format oracle

// What the oracle's table file holds after body, sent to a table of any row
// length in a new full-mode database. Every call must succeed.
static std::string oracleFile(const std::vector<OracleCall> &body)
{
    OracleSetup setup;
    setup.message = "%s";
    std::vector<OracleCall> calls(2);
    calls[0].kind = ORACLE_OPEN;
    calls[1].kind = ORACLE_CREATE_TABLE;
    calls[1].file = "t.csv";
    calls.insert(calls.end(), body.begin(), body.end());
    calls.push_back(OracleCall());
    calls.back().kind = ORACLE_CLOSE_TABLE;
    OracleOutcome outcome = runOracle(setup, calls);
    bool good = outcome.boxes.empty() && outcome.results[0] == 1;
    for (size_t i = 1; i < outcome.results.size(); i++)
        good = good && outcome.results[i] == SERVER_OK;
    if (!good) {
        fprintf(stderr, "ascii_bench: the oracle refuses the workload's calls\n");
        abort();
    }
    return outcome.files["t.csv"];
}

static OracleText oracleText(const char *text)
{
    OracleText t;
    t.null = text == 0;
    t.bytes = text ? text : "";
    return t;
}

// The call that sends pool value index of column.
static OracleCall valueCall(const Workload &work, const BenchColumn &column, unsigned index)
{
    OracleCall call;
    switch (column.kind) {
    case NUMBER_VALUE:
        call.kind = ORACLE_NUM_COLUMN;
        call.number = work.numbers[index];
        break;
    case PLAIN_TEXT:
        call.kind = ORACLE_STR_COLUMN;
        call.number = column.quoted;
        call.text = oracleText(column.texts[index]);
        break;
    case LONG_TEXT:
        call.kind = ORACLE_LONG_COLUMN;
        call.text = oracleText(column.texts[index]);
        break;
    case ESCAPED_TEXT:
        call.kind = ORACLE_REPLACE_COLUMN;
        call.number = column.quoted;
        call.text = oracleText(column.texts[index]);
        call.from = oracleText(column.fromChars);
        call.to = oracleText(column.toChars);
        break;
    }
    return call;
}

// A value's bytes: the file of a row holding it alone, less the row's CR LF.
static std::string encodeValue(const Workload &work, const BenchColumn &column, unsigned index)
{
    std::vector<OracleCall> row(2);
    row[0] = valueCall(work, column, index);
    row[1].kind = ORACLE_SEND_ROW;
    std::string file = oracleFile(row);
    return file.substr(0, file.size() - 2);
}

// The calls of the header and the first rows rows of work.
static std::vector<OracleCall> tableCalls(const Workload &work, size_t rows)
{
    std::vector<OracleCall> calls(1);
    calls[0].kind = ORACLE_HEADER;
    calls[0].number = HEADER_INDEX;
    for (size_t r = 0; r < rows; r++) {
        for (int c = 0; c < VALUES_PER_ROW; c++)
            calls.push_back(valueCall(work, benchColumns[c], work.picks[r * VALUES_PER_ROW + c]));
        calls.push_back(OracleCall());
        calls.back().kind = ORACLE_SEND_ROW;
    }
    return calls;
}

void buildWorkload(Workload &work, size_t rows)
{
    uint64_t state = 0x2545F4914F6CDD1DULL;
    work.rows = rows;
    buildNumberPool(work.numbers, state);

    work.picks.resize(rows * VALUES_PER_ROW);
    for (size_t i = 0; i < work.picks.size(); i++)
        work.picks[i] = (uint16_t)(draw(state) % benchColumns[i % VALUES_PER_ROW].poolSize);

    // Every distinct value is encoded once; the rows are assembled from
    // them, a comma between values and CR LF after each row.
    std::vector<std::string> *encoded = work.encoded;
    for (int c = 0; c < VALUES_PER_ROW; c++) {
        encoded[c].clear();
        for (unsigned i = 0; i < benchColumns[c].poolSize; i++)
            encoded[c].push_back(encodeValue(work, benchColumns[c], i));
    }

    std::string header = oracleFile(tableCalls(work, 0));
    size_t total = header.size();
    for (size_t i = 0; i < work.picks.size(); i++)
        total += encoded[i % VALUES_PER_ROW][work.picks[i]].size();
    total += rows * (VALUES_PER_ROW - 1 + 2);

    work.expected.clear();
    work.expected.reserve(total);
    work.expected += header;
    work.headerBytes = header.size();
    const uint16_t *pick = work.picks.data();
    for (size_t r = 0; r < rows; r++) {
        for (int c = 0; c < VALUES_PER_ROW; c++) {
            if (c)
                work.expected += ',';
            work.expected += encoded[c][*pick++];
        }
        work.expected += "\r\n";
    }

    // The assembly held to the oracle's own file of the first rows.
    size_t checked = rows < 64 ? rows : 64;
    std::string first = oracleFile(tableCalls(work, checked));
    if (work.expected.compare(0, first.size(), first) != 0 ||
        (checked == rows && work.expected.size() != first.size())) {
        fprintf(stderr, "ascii_bench: the assembled rows differ from the oracle's\n");
        abort();
    }
}

bool writePoolFiles(const Workload &work, const std::string &poolPath, const std::string &picksPath)
{
    FILE *pool = fopen(poolPath.c_str(), "w");
    if (!pool)
        return false;
    for (int c = 0; c < VALUES_PER_ROW; c++) {
        const BenchColumn &column = benchColumns[c];
        bool number = column.kind == NUMBER_VALUE;
        fprintf(pool, "column %d %s %u\n", c, number ? "number" : "text", column.poolSize);
        for (unsigned i = 0; i < column.poolSize; i++) {
            if (number) {
                fprintf(pool, "%ld\n", (long)work.numbers[i]);
                continue;
            }
            for (const unsigned char *p = (const unsigned char *)column.texts[i]; *p; p++)
                fprintf(pool, "%02x", *p);
            fputc('\n', pool);
        }
    }
    bool good = fclose(pool) == 0;

    FILE *picks = fopen(picksPath.c_str(), "wb");
    if (!picks)
        return false;
    size_t count = work.picks.size();
    good = fwrite(work.picks.data(), sizeof(uint16_t), count, picks) == count && good;
    return fclose(picks) == 0 && good;
}
