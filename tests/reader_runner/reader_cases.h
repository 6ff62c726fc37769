// The reader cases: table file bytes and what the reader must make of them,
// read from the .cases files of tests/reader_cases and run through a table
// of the reader's calls, so that every build's test host runs the same
// data. The format is described in tests/reader_cases/README.
#ifndef TESTS_READER_RUNNER_READER_CASES_H
#define TESTS_READER_RUNNER_READER_CASES_H

#include "ascii_reader.h"

#include <stdint.h>

#include <string>
#include <vector>

// The ways a case's input reaches the reader.
enum ReaderInputKind {
    READ_FILE,    // a file, by ascii_readerOpenFile
    READ_BUFFER,  // the bytes in memory, by ascii_readerOpenBuffer
    READ_BYTES,   // a stream that delivers one byte per call
    READ_CHUNKS,  // a stream that delivers chunks of odd sizes
    READ_KINDS
};

#define FORM_ANY (-1) // a field whose form the case does not check

struct ReaderCaseField {
    bool quoted = false;
    std::string bytes;
    int form = FORM_ANY; // an ASCII_FORM_, or FORM_ANY
};

struct ReaderCaseColumn {
    std::string name, type;
    bool notNull = false;
};

enum ReaderCheckKind {
    CHECK_HEADER,     // ascii_readerHeader gives tableName and columns
    CHECK_NO_HEADER,  // ascii_readerHeader gives null
    CHECK_ROW,        // ascii_readerNextRow gives a row of fields, repeat times
    CHECK_POSITION,   // ascii_readerRowPosition of the row last returned
    CHECK_ERROR,      // ascii_readerNextRow gives the error code, at position
    CHECK_LOCKED,     // every setting now gives ASCII_READER_ERR_ARGUMENT
};

struct ReaderCheck {
    ReaderCheckKind kind = CHECK_ROW;
    int line = 0;
    std::string tableName;
    std::vector<ReaderCaseColumn> columns;
    std::vector<ReaderCaseField> fields; // a row's, or a FIELD_COUNT error's
    uint64_t repeat = 1;
    int code = 0;
    ascii_reader_position at = {0, 0, 0, 0};
};

struct ReaderCase {
    std::string name;
    std::string file;
    int line = 0;
    std::string input;
    bool inputs[READ_KINDS] = {true, true, true, true};
    unsigned flags = 0;
    bool hasReplacements = false;
    std::string fromChars, toChars;
    bool replacementsRefused = false; // the list must give ASCII_READER_ERR_ARGUMENT
    size_t rowLimit = 0;
    bool hasFieldLimit = false; // the case sets one (0 too, no cap)
    size_t fieldLimit = 0;
    bool streamFails = false; // the streams' read fails once failAt bytes were delivered
    uint64_t failAt = 0;
    std::vector<ReaderCheck> checks;
};

// Reads the cases of text (named file in messages) into out; false with a
// message naming the line when the text is not well formed.
bool parseReaderCases(const std::string &text, const std::string &file, std::vector<ReaderCase> *out,
                      std::string *error);

// The reader's calls, however the host reached them.
struct ReaderCalls {
    int(ASCII_SERVER_CALL *openFile)(const char *, ascii_reader **);
    int(ASCII_SERVER_CALL *openBuffer)(const void *, size_t, ascii_reader **);
    int(ASCII_SERVER_CALL *openStream)(ascii_readerReadFunction, void *, ascii_reader **);
    void(ASCII_SERVER_CALL *close)(ascii_reader *);
    int(ASCII_SERVER_CALL *setFlags)(ascii_reader *, unsigned);
    int(ASCII_SERVER_CALL *setReplacements)(ascii_reader *, const char *, const char *);
    int(ASCII_SERVER_CALL *setRowLimit)(ascii_reader *, size_t);
    const ascii_header *(ASCII_SERVER_CALL *header)(ascii_reader *);
    int(ASCII_SERVER_CALL *nextRow)(ascii_reader *, const ascii_field **, size_t *);
    const ascii_reader_error *(ASCII_SERVER_CALL *error)(const ascii_reader *);
    void(ASCII_SERVER_CALL *rowPosition)(const ascii_reader *, ascii_reader_position *);
    int(ASCII_SERVER_CALL *fieldForm)(const ascii_field *);
    int(ASCII_SERVER_CALL *fieldInteger)(const ascii_field *, int64_t *);
    int(ASCII_SERVER_CALL *fieldReal)(const ascii_field *, double *);
    int(ASCII_SERVER_CALL *fieldBlob)(const ascii_field *, void *, size_t, size_t *);
    int(ASCII_SERVER_CALL *setFieldLimit)(ascii_reader *, size_t);
};

// Runs the case through each of its inputs; scratchPath is a file the run
// may write and removes again. Problems found are appended, each naming
// the input and the case file's line.
void runReaderCase(const ReaderCase &c, const ReaderCalls &calls, const std::string &scratchPath,
                   std::vector<std::string> *problems);

#endif
