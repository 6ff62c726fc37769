// Python values in the forms ascii-export writes: each value of a row is
// checked and formed into a batch under the GIL, and the batch is sent to
// the library afterwards, possibly with the GIL released. Nothing is
// allocated per value once the batch has held as much before: texts are
// sent from the str's own UTF-8 (or the bytes of its encoding), and the
// digits of reals, large integers and BLOBs go to the batch's forms.
#ifndef PYTHON_SRC_WRITE_VALUES_H
#define PYTHON_SRC_WRITE_VALUES_H

#include "python/src/module.h"
#include "tools/common/send_value.h"

#include <stddef.h>
#include <stdint.h>

#include <vector>

// How it reaches the library: tools/common/send_value.h.
struct FormedValue {
    SendKind kind;
    int32_t number;   // SEND_NUMBER
    size_t offset;    // SEND_FORM: into the forms, NUL-ended
    const char *text; // SEND_TEXT*: NUL-ended bytes of an object the batch holds
};

// Rows formed and waiting to be sent.
struct RowBatch {
    std::vector<FormedValue> values;
    std::vector<size_t> rowEnds;  // the index in values after each row
    std::vector<char> forms;
    size_t formsUsed = 0;
    std::vector<PyObject *> held; // the objects whose bytes texts point into
    bool holdTexts = true;        // false while the row being formed is a tuple, held whole
};

// How a str becomes bytes. The first three take the bytes from the str
// itself where it holds them (a str of ASCII characters is its own UTF-8,
// one of characters below 256 its own Latin-1); the codec makes a bytes
// object of each.
enum TextCode {
    TEXT_UTF8,
    TEXT_LATIN1,
    TEXT_ASCII,
    TEXT_CODEC,
};

// The code of an encoding's name, as Python's codecs spell them.
TextCode textCodeOf(const char *encoding);

// What forming needs to know about the table.
struct FormRules {
    TextCode code;
    const char *encoding; // TEXT_CODEC: its name
    PyObject *shownPath;  // str: the file as messages name it
};

// Forms every value of row (a sequence other than str and bytes) into the
// batch as the next row. 0; -1 with an exception naming the file, the row
// (rowNumber, from 1) and the column, and the batch as it was before.
int formRow(RowBatch *batch, PyObject *row, const FormRules &rules, int64_t rowNumber);

// Drops the batch's rows and releases what it holds (needs the GIL).
void clearBatch(RowBatch *batch);

#endif
