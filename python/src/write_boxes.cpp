#include "python/src/write_boxes.h"

#include "ascii_server.h"

#include <errno.h>
#include <string.h>

static thread_local BoxTable *currentTable;

BoxScope::BoxScope(BoxTable *table) : previous(currentTable)
{
    currentTable = table;
}

BoxScope::~BoxScope()
{
    currentTable = previous;
}

// Keeps the exception being raised, unless one is kept already.
static void keepError(BoxTable *table)
{
    if (table->errorType) {
        PyErr_Clear();
        return;
    }
    PyErr_Fetch(&table->errorType, &table->errorValue, &table->errorTrace);
}

bool raiseKeptError(BoxTable *table)
{
    if (!table->errorType)
        return false;
    PyErr_Restore(table->errorType, table->errorValue, table->errorTrace);
    table->errorType = table->errorValue = table->errorTrace = nullptr;
    return true;
}

void dropKeptError(BoxTable *table)
{
    Py_CLEAR(table->errorType);
    Py_CLEAR(table->errorValue);
    Py_CLEAR(table->errorTrace);
}

// The overwrite callback's answer; Cancel when it raised or answered
// something else.
static int32_t askOverwrite(BoxTable *table)
{
    PyObject *answer = PyObject_CallOneArg(table->onOverwrite, table->path);
    if (!answer) {
        keepError(table);
        return ASCII_ANSWER_CANCEL;
    }
    int32_t result = ASCII_ANSWER_CANCEL;
    const char *word = PyUnicode_Check(answer) ? PyUnicode_AsUTF8(answer) : nullptr;
    if (word && strcmp(word, "yes") == 0)
        result = ASCII_ANSWER_YES;
    else if (word && strcmp(word, "no") == 0)
        result = ASCII_ANSWER_NO;
    else if (word && strcmp(word, "cancel") == 0)
        result = ASCII_ANSWER_CANCEL;
    else {
        PyErr_Clear();
        PyErr_Format(PyExc_ValueError, "on_overwrite answered %R for %R; it answers \"yes\", \"no\" or \"cancel\"",
                     answer, table->path);
        keepError(table);
    }
    Py_DECREF(answer);
    return result;
}

static void tellRowLength(BoxTable *table)
{
    PyObject *row = PyLong_FromLongLong(table->rowNumber);
    PyObject *result = row ? PyObject_CallOneArg(table->onRowLength, row) : nullptr;
    Py_XDECREF(row);
    if (!result)
        keepError(table);
    Py_XDECREF(result);
}

static int32_t answerBox(void *, const char *text, const char *, uint32_t style)
{
    int savedErrno = errno; // the open failure's, when that box shows
    BoxTable *table = currentTable;
    if (!table) // a call that is none of ours
        return style == ASCII_BOX_OVERWRITE ? ASCII_ANSWER_CANCEL : ASCII_ANSWER_OK;
    if (style == ASCII_BOX_OVERWRITE && table->temporary && strcmp(text, table->temporary) == 0)
        return ASCII_ANSWER_YES; // the temporary just made: the user's file is replaced by rename
    if (style != ASCII_BOX_OVERWRITE && style != ASCII_BOX_ROW_LENGTH) {
        table->openFailed = true;
        table->openErrno = savedErrno;
        return ASCII_ANSWER_OK;
    }
    if (style == ASCII_BOX_ROW_LENGTH)
        table->rowLengthShown = true;
    PyObject *callback = style == ASCII_BOX_OVERWRITE ? table->onOverwrite : table->onRowLength;
    int32_t answer = style == ASCII_BOX_OVERWRITE ? ASCII_ANSWER_CANCEL : ASCII_ANSWER_OK;
    if (callback) {
        PyGILState_STATE gil = PyGILState_UNLOCKED;
        if (table->gilReleased)
            gil = PyGILState_Ensure();
        if (style == ASCII_BOX_OVERWRITE)
            answer = askOverwrite(table);
        else
            tellRowLength(table);
        if (table->gilReleased)
            PyGILState_Release(gil);
    }
    if (style == ASCII_BOX_OVERWRITE)
        table->overwriteAnswer = answer;
    return answer;
}

int installBoxes()
{
    static bool installed;
    if (installed)
        return 0;
    // Every box's text is the file's name alone, so that the prompt's name
    // can be told from the temporary's.
    AsciiHostString message = {HOST_MESSAGE_ID, "%s"};
    ModuleHandle module = ascii_hostCreateStringModule(&message, 1);
    if (!module) {
        PyErr_NoMemory();
        return -1;
    }
    ascii_set_rc_handle(module); // kept for as long as the process runs
    ascii_hostSetMessageHandler(answerBox, nullptr);
    ascii_serverInit(0);
    installed = true;
    return 0;
}
