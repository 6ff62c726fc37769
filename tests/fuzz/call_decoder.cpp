/*
 * Turns bytes into a setup and a list of calls, turns calls back into bytes, and prints a call for
 * a report. Decoding draws everything through Reader, which hands out zeros once the input is used
 * up, so it needs no error path; encoding can fail, because a call may hold values the layout has
 * no room for. Both directions find names and answers by their position in the same tables, so
 * reordering a table changes what stored inputs mean. They also share nameFor, which makes the
 * file name depend on the database.
 */
#include "tests/fuzz/call_decoder.h"

#include "ascii_server.h"
#include "output/fallback_texts.h"

#include <stdio.h>
#include <string.h>

// The two low bits of the setup byte pick the entry. Besides a plain %s, the entries hold other
// conversions, doubled and stray percent signs, and a text of several hundred characters.
const char *const fuzzMessages[4] = {
    FALLBACK_TEXT_EXISTS,
    "%s%s%n%d",
    "100%% of %s, %d% and %",
    "A long message: ................................................................................................"
    "..............................................................................................................."
    "............ %s ..............................................................................................."
    "..............................................................................................................",
};

// The name byte modulo 8 is the index here. "dir/x.csv" has its folder only if the setup asked for
// it, and no setup creates "nosuch".
const char *const fuzzFileNames[8] = {
    "a.csv", "b.csv", "dir", "dir/x.csv", "nosuch/x.csv", "", "with space.csv", "\xe9t\xe9.csv",
};

namespace {

struct Reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int32_t word()
    {
        uint32_t w = 0;
        // Widening to unsigned before the shift keeps a high last byte from overflowing an int.
        // The bytes 01 02 00 00 give 1 + 2 * 256 = 513.
        for (int i = 0; i < 4; i++)
            w |= (uint32_t)byte() << (8 * i);
        return (int32_t)w;
    }
    OracleText text()
    {
        OracleText t;
        uint8_t length = byte();
        if (length == 0xFF) {
            t.null = true;
            return t;
        }
        for (uint8_t i = 0; i < length; i++)
            t.bytes += (char)byte();
        // All the announced bytes are consumed even if the text gets shorter: length 3 with 'a',
        // 00, 'b' gives "a", and the next argument starts after the 'b'. Zeros supplied past the
        // end of the input are cut off the same way.
        t.bytes.resize(strlen(t.bytes.c_str())); // a C string ends at its NUL
        return t;
    }
};

const int32_t answers[4] = {ASCII_ANSWER_YES, ASCII_ANSWER_NO, ASCII_ANSWER_CANCEL, ASCII_ANSWER_UNSHOWN};

// Each database has names of its own ("1-a.csv", "dir/1-x.csv" for the
// second): two streams open on one file would interleave their buffered
// bytes in ways no simple model follows.
std::string nameFor(int database, const char *name)
{
    std::string file = name;
    if (database <= 0 || file.empty())
        return file;
    // The prefix goes after the last slash so that the folder stays the same: for database 1,
    // "dir/x.csv" has its slash at 3, and "1-" is inserted at 4.
    size_t slash = file.rfind('/');
    size_t at = slash == std::string::npos ? 0 : slash + 1;
    return file.insert(at, std::to_string(database) + "-");
}

} // namespace

void decodeCalls(const uint8_t *data, size_t size, OracleSetup *setup, std::vector<OracleCall> *calls)
{
    Reader in = {data, size};
    uint8_t setupByte = in.byte();
    setup->message = fuzzMessages[setupByte & 3];
    if (setupByte & 4)
        setup->files["a.csv"] = "old\r\n";
    if (setupByte & 8) {
        // Bit 4 counts only together with bit 3, as the file needs its folder. Setup byte 0x1D
        // picks message 1 and creates "a.csv", "dir" and "dir/x.csv", while 0x10 creates nothing.
        setup->folders.push_back("dir");
        if (setupByte & 16)
            setup->files["dir/x.csv"] = "kept";
    }
    int opens = 0;
    while (in.more() && calls->size() < FUZZ_MAX_CALLS) {
        OracleCall c;
        c.kind = (OracleCallKind)(in.byte() % 11);
        // An open is dealt with first because it has no database byte. It raises opens whatever
        // its mode is, so later calls can refer to it.
        if (c.kind == ORACLE_OPEN) {
            c.number = in.word();
            opens++;
            calls->push_back(c);
            continue;
        }
        uint8_t database = in.byte();
        // The test for opens == 0 must come before the modulo, which would otherwise divide by
        // zero. After three opens, byte 5 means database 5 % 3 = 2.
        if (database >= 0xF8)
            c.database = ORACLE_NEVER_ISSUED;
        else if (database >= 0xF0 || opens == 0)
            c.database = ORACLE_ZERO_HANDLE;
        else
            c.database = database % opens;
        switch (c.kind) {
        case ORACLE_CREATE_TABLE:
            c.file = nameFor(c.database, fuzzFileNames[in.byte() % 8]);
            // Read as signed, so byte 0xFF means -1.
            c.number = (int8_t)in.byte();
            c.answer = answers[in.byte() % 4];
            break;
        case ORACLE_NUM_COLUMN:
        case ORACLE_HEADER:
        case ORACLE_SET_COUNT: c.number = in.word(); break;
        case ORACLE_STR_COLUMN:
            c.text = in.text();
            c.number = in.word();
            break;
        case ORACLE_LONG_COLUMN: c.text = in.text(); break;
        case ORACLE_REPLACE_COLUMN:
            c.text = in.text();
            c.number = in.word();
            c.from = in.text();
            c.to = in.text();
            break;
        default: break;
        }
        calls->push_back(c);
    }
}

namespace {

void putWord(std::string *bytes, int32_t value)
{
    // Shifting the unsigned value gives defined bytes for negative numbers too: -2 becomes FE FF
    // FF FF.
    for (int i = 0; i < 4; i++)
        *bytes += (char)(((uint32_t)value >> (8 * i)) & 0xFF);
}

bool putText(std::string *bytes, const OracleText &t)
{
    if (t.null) {
        *bytes += (char)0xFF;
        return true;
    }
    // 0xFF as a length means null, so 254 bytes is the longest text that can be written.
    if (t.bytes.size() >= 0xFF)
        return false;
    *bytes += (char)t.bytes.size();
    *bytes += t.bytes;
    return true;
}

} // namespace

bool encodeCalls(uint8_t setupByte, const std::vector<OracleCall> &calls, std::string *bytes)
{
    // Replaces whatever the string held. When the function returns false, it is left with the
    // calls written so far.
    bytes->assign(1, (char)setupByte);
    for (const OracleCall &c : calls) {
        *bytes += (char)c.kind;
        if (c.kind == ORACLE_OPEN) {
            putWord(bytes, c.number);
            continue;
        }
        // Writes the lowest byte of each reserved range. An ordinary slot is written as it is and
        // survives the decoder's modulo only if at least slot + 1 opens come before it.
        if (c.database == ORACLE_NEVER_ISSUED)
            *bytes += (char)0xF8;
        else if (c.database == ORACLE_ZERO_HANDLE)
            *bytes += (char)0xF0;
        else if (c.database >= 0 && c.database < 0xF0)
            *bytes += (char)c.database;
        else
            return false;
        bool good = true;
        switch (c.kind) {
        case ORACLE_CREATE_TABLE: {
            // Matches the bare name or the one with the database prefix. For database 1, both
            // "a.csv" and "1-a.csv" give index 0, and decoding puts the prefix back.
            int name = -1;
            for (int i = 0; i < 8; i++)
                if (c.file == fuzzFileNames[i] || c.file == nameFor(c.database, fuzzFileNames[i]))
                    name = i;
            int answer = -1;
            for (int i = 0; i < 4; i++)
                if (c.answer == answers[i])
                    answer = i;
            // The number of values has a single signed byte in the layout, so anything outside
            // -128 to 127 is refused.
            if (name < 0 || answer < 0 || c.number < -128 || c.number > 127)
                return false;
            *bytes += (char)name;
            *bytes += (char)(int8_t)c.number;
            *bytes += (char)answer;
            break;
        }
        case ORACLE_NUM_COLUMN:
        case ORACLE_HEADER:
        case ORACLE_SET_COUNT: putWord(bytes, c.number); break;
        case ORACLE_STR_COLUMN:
            good = putText(bytes, c.text);
            putWord(bytes, c.number);
            break;
        case ORACLE_LONG_COLUMN: good = putText(bytes, c.text); break;
        case ORACLE_REPLACE_COLUMN:
            good = putText(bytes, c.text);
            putWord(bytes, c.number);
            good = good && putText(bytes, c.from) && putText(bytes, c.to);
            break;
        default: break;
        }
        if (!good)
            return false;
    }
    return true;
}

std::string describeCall(const OracleCall &c)
{
    // Indexed by the call's kind, so the order must follow OracleCallKind, and the 11 entries
    // match the decoder's modulo.
    static const char *const names[11] = {"open", "closedb", "create", "closetable", "num", "str",
                                          "long", "replace", "row", "header", "curcol"};
    auto text = [](const OracleText &t) {
        if (t.null)
            return std::string("null");
        std::string shown = "hex(";
        char hex[4];
        // Taking the bytes as unsigned keeps high ones at two digits, e9 rather than ffffffe9. A
        // text of A and TAB is shown as hex(4109), so control bytes don't disturb the report.
        for (unsigned char b : t.bytes) {
            snprintf(hex, sizeof hex, "%02x", b);
            shown += hex;
        }
        return shown + ")";
    };
    std::string d = names[c.kind];
    if (c.kind != ORACLE_OPEN)
        d += " db" + std::to_string(c.database);
    switch (c.kind) {
    case ORACLE_CREATE_TABLE:
        d += " '" + c.file + "' " + std::to_string(c.number) + " answer " + std::to_string(c.answer);
        break;
    case ORACLE_STR_COLUMN: d += " " + text(c.text) + " " + std::to_string(c.number); break;
    case ORACLE_LONG_COLUMN: d += " " + text(c.text); break;
    case ORACLE_REPLACE_COLUMN:
        d += " " + text(c.text) + " " + std::to_string(c.number) + " " + text(c.from) + " " + text(c.to);
        break;
    case ORACLE_CLOSE_DATABASE:
    case ORACLE_CLOSE_TABLE:
    case ORACLE_SEND_ROW: break;
    // The calls left over here, open among them, carry just a number.
    default: d += " " + std::to_string(c.number); break;
    }
    return d;
}
