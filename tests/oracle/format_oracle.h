// A second, deliberately simple model of the library: from a sequence of
// calls to the results, message boxes and file bytes the library must give.
// It shares no code with the library; it builds each file as a string and
// writes nothing to disk.
#ifndef TESTS_ORACLE_FORMAT_ORACLE_H
#define TESTS_ORACLE_FORMAT_ORACLE_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

enum OracleCallKind {
    ORACLE_OPEN,           // number: the mode word
    ORACLE_CLOSE_DATABASE,
    ORACLE_CREATE_TABLE,   // file, number: values per row, answer: to the overwrite prompt
    ORACLE_CLOSE_TABLE,
    ORACLE_NUM_COLUMN,     // number: the value
    ORACLE_STR_COLUMN,     // text, number: the quote word
    ORACLE_LONG_COLUMN,    // text
    ORACLE_REPLACE_COLUMN, // text, number: the quote word, from, to
    ORACLE_SEND_ROW,
    ORACLE_HEADER,         // number: the catalogue index
    ORACLE_SET_COUNT,      // number: the count
};

// Which database a call names.
#define ORACLE_ZERO_HANDLE -1  // the handle 0
#define ORACLE_NEVER_ISSUED -2 // a handle no open gave
// 0, 1, 2 ...: the database of the first, second, third ... ORACLE_OPEN of
// the sequence (a handle that is 0, or closed, when that open failed or the
// database has been closed).

struct OracleText {
    bool null = false;
    std::string bytes; // no NUL byte
};

struct OracleCall {
    OracleCallKind kind = ORACLE_OPEN;
    int database = 0;
    int32_t number = 0;
    std::string file;   // a name inside the folder the sequence runs in
    int32_t answer = 0; // ASCII_ANSWER_YES, _NO, _CANCEL or _UNSHOWN
    OracleText text, from, to;
};

struct OracleBox {
    std::string text;
    bool captionNull = false;
    std::string caption;
    uint32_t style = 0;
};

struct OracleSetup {
    std::string message;                      // string 2999 of the host's module; not empty
    std::map<std::string, std::string> files; // the folder's files before the first call
    std::vector<std::string> folders;         // the folder's subfolders (file names that are folders)
};

struct OracleOutcome {
    std::vector<int64_t> results; // one per call; for ORACLE_OPEN 1 when a database opened, else 0
    std::vector<OracleBox> boxes; // every box shown, in order
    std::map<std::string, std::string> files; // the folder's files after the last call
};

// Runs the calls in order, then closes every database still open, as the
// library would at those calls.
OracleOutcome runOracle(const OracleSetup &setup, const std::vector<OracleCall> &calls);

#endif
