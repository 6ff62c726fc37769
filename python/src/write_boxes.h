// The library's message boxes, answered from Python. The handler is
// process-wide and installed once; each box goes to the table whose thread
// shows it, which every library call of a table names beforehand (a
// thread-local pointer) and takes back afterwards.
#ifndef PYTHON_SRC_WRITE_BOXES_H
#define PYTHON_SRC_WRITE_BOXES_H

#include "python/src/module.h"

#include <stdint.h>

#include <string>

// What a table's boxes need and what they leave behind.
struct BoxTable {
    const char *temporary = nullptr;  // the one name the prompt is answered Yes for without asking
    PyObject *path = nullptr;         // what the callbacks are given (borrowed)
    PyObject *onOverwrite = nullptr;  // callable(path) -> "yes" | "no" | "cancel"; null: Cancel
    PyObject *onRowLength = nullptr;  // callable(row_number) -> None; null: none
    bool gilReleased = false;         // the library call runs without the GIL
    int64_t rowNumber = 0;            // the row being sent, from 1
    int32_t overwriteAnswer = 0;      // the prompt's answer, 0 when it was not shown
    bool openFailed = false;          // the open-failure box was shown
    int openErrno = 0;                // errno when it was
    bool rowLengthShown = false;      // the row-length box was shown
    // The first exception a callback raised (or a wrong answer), kept for
    // the write call to raise.
    PyObject *errorType = nullptr, *errorValue = nullptr, *errorTrace = nullptr;
};

// Installs the handler and the message text (once); -1 with an exception
// set when the text cannot be had.
int installBoxes();

// Names the table whose library calls follow on this thread, until the
// scope ends.
struct BoxScope {
    BoxTable *previous;
    explicit BoxScope(BoxTable *table);
    ~BoxScope();
};

// True when a callback left an exception: it is raised now (needs the GIL).
bool raiseKeptError(BoxTable *table);
// Drops a kept exception, if any (needs the GIL).
void dropKeptError(BoxTable *table);

#endif
