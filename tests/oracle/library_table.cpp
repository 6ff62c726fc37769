/*
 * Replays a list of recorded calls against the real library and returns the bytes of the table
 * file it leaves. One handle and one path carry through the loop, which stops at the first failed
 * call. Closing, reading and deleting the file follow in that order. A second function turns two
 * byte strings into a readable mismatch report.
 */
#include "tests/oracle/library_table.h"
#include "ascii_server.h"
#include "tests/runner/case_file.h"

#include <stdio.h>
#include <unistd.h>

static int32_t answerOk(void *, const char *, const char *, uint32_t)
{
    return ASCII_ANSWER_OK;
}

// The pointer borrows from t, so the call list must outlive its use; an empty text stays distinct
// from null.
static const char *textOf(const OracleText &t)
{
    return t.null ? nullptr : t.bytes.c_str();
}

bool libraryTable(const std::vector<OracleCall> &calls, const std::string &folder, std::string *bytes,
                  std::string *error)
{
    ascii_hostSetMessageHandler(answerOk, nullptr);
    DatabaseHandle db = 0;
    std::string path;
    bool good = true;
    for (size_t i = 0; i < calls.size() && good; i++) {
        const OracleCall &c = calls[i];
        switch (c.kind) {
        case ORACLE_OPEN: good = (db = ascii_serverOpenDatabase(0, 0, 0, 0)) != 0; break;
        case ORACLE_CREATE_TABLE:
            path = folder + "/" + c.file;
            good = ascii_serverCreateTable(db, path.c_str(), 0, c.number) == SERVER_OK;
            break;
        case ORACLE_HEADER: good = ascii_serverAppendExportInit(db, c.number) == SERVER_OK; break;
        case ORACLE_NUM_COLUMN: ascii_serverSetNumColumn(db, c.number); break;
        case ORACLE_STR_COLUMN: ascii_serverSetStrColumn(db, textOf(c.text), c.number); break;
        case ORACLE_LONG_COLUMN: ascii_serverSetLongColumn(db, textOf(c.text)); break;
        case ORACLE_REPLACE_COLUMN:
            ascii_serverSetStrReplaceColumn(db, textOf(c.text), c.number, textOf(c.from), textOf(c.to));
            break;
        case ORACLE_SEND_ROW: good = ascii_serverSendRow(db) == SERVER_OK; break;
        default: good = false; // not a call of one table
        }
        if (!good)
            *error = "call " + std::to_string(i) + " (kind " + std::to_string((int)c.kind) + ") failed";
    }
    // Runs even after a failed call, so an open handle is still closed, but the earlier error
    // message is kept.
    if (db && ascii_serverCloseDatabase(db) != SERVER_OK && good) {
        *error = "the database did not close";
        good = false;
    }
    ascii_hostSetMessageHandler(nullptr, nullptr);
    if (good && !readWholeFile(path, bytes)) {
        *error = "cannot read " + path;
        good = false;
    }
    // Deleted on failure too, so a caller can reuse the folder and file name, then remove the
    // folder.
    if (!path.empty())
        unlink(path.c_str());
    return good;
}

std::string differenceFrom(const std::string &want, const std::string &got)
{
    size_t at = 0;
    // Stops at the shorter length when one is a prefix: "abc" against "ab" gives 2.
    while (at < want.size() && at < got.size() && got[at] == want[at])
        at++;
    if (at == want.size() && at == got.size())
        return "";
    std::string around;
    // The test against 120 keeps the unsigned subtraction from wrapping; at 200 shows bytes 80 to
    // 207.
    for (size_t i = at > 120 ? at - 120 : 0; i < at + 8 && i < want.size(); i++) {
        unsigned char byte = (unsigned char)want[i];
        char hex[8];
        snprintf(hex, sizeof hex, "<%02x>", byte);
        around += byte >= 0x20 && byte < 0x7F ? std::string(1, (char)byte) : std::string(hex);
    }
    return "first difference at byte " + std::to_string(at) + " of " + std::to_string(want.size()) + " (file " +
           std::to_string(got.size()) + " bytes); the expected bytes up to it: " + around;
}
