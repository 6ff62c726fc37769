// Writing table files from Python: open_database, its tables, their rows.
// A Database is one of the library's databases; its Table is the one table
// file it has open. Rows are formed under the GIL (write_values.h) and sent
// to the library in batches; a table's file is written by the temporary-
// and-rename rule of ascii-export unless replace=False.
#include "python/src/module.h"

#include "ascii_server.h"
#include "python/src/write_boxes.h"
#include "python/src/write_values.h"
#include "tools/ascii_export/catalogue_tables.h"
#include "tools/common/replace_file.h"
#include "tools/common/shown.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include <string>

// write_rows sends a batch when it holds this many rows, values or form
// bytes, with the GIL released: other threads run while the library writes.
#define BATCH_ROWS 1024
// Rows wider than 16 values reach this limit before the row limit, since 16 times 1024 is 16384.
// The test comes after a whole row is formed, so a batch can pass the limit by part of its last
// row.
#define BATCH_VALUES 16384
// Counts the bytes written into the batch's forms; texts that point into held objects are not part
// of it.
#define BATCH_FORM_BYTES (1024 * 1024)

// Declared ahead because the two objects point at each other.
struct TableObject;

// The references run one way: a table owns its database, the database merely points back. An
// unfinished table therefore keeps the library handle alive, and detach has to clear the back
// pointer before the table is freed.
struct DatabaseObject {
    PyObject_HEAD
    DatabaseHandle db;  // 0 once closed
    // Fixed by open_database; create_table refuses a header when it is set.
    bool bare;
    TableObject *table; // the table open on it (borrowed: the table holds the database)
    // While set, checkOpen refuses calls, so a callback of the overwrite prompt can neither start
    // a second table nor close the handle in use.
    bool creating;      // create_table is under way (its prompt's callback may run)
};

// The first two states have a table open in the library and still need an end; the last two are
// final, and discardTable and closeTable return at once on them. tableRepr indexes its names by
// these values, so a new state or another order must be matched there.
enum TableStatus {
    TABLE_OPEN,   // writing into its file
    TABLE_KEPT,   // the file existed and the prompt answered No: rows are counted and dropped
    TABLE_CLOSED, // closed, written or discarded
    TABLE_FAILED, // failed: the previous file stays as it was
};

// The C++ half of a table.
struct TableRecord {
    // Goes into a BoxScope around each library call made for this table; the answers, errors and
    // flags that the call's prompts left are read from it afterwards.
    BoxTable boxes;
    // Empty between calls: a row that fails to form leaves nothing in it, and sendBatch empties it
    // on success and on failure alike. Its storage is reused by the next call.
    RowBatch batch;
    std::string finalPath;
    // Filled with replace=True alone, when openTableFile splits the path.
    std::string fileName;  // its last part: the name in the folder's descriptor
    WorkFolder work;       // with replace=True: the private folder beside finalPath
    // Its work pointer doubles as the flag for replace=True: closeTable and sendBatch test it to
    // decide whether there is a file to commit and whether the previous file can be promised
    // intact.
    Temporary temporary;   // no work folder: the library writes straight into finalPath
    // Taken from the target before writing starts and applied when the temporary is committed.
    mode_t mode = 0;       // the committed file's
    TextCode code = TEXT_UTF8;
    // formRules hands out a pointer into this string, so it must not change once the table is
    // made.
    std::string encoding;  // TEXT_CODEC: the codec's name
};

// Python allocates this struct and runs no C++ constructor on it. Members that need construction
// therefore live in the record, made with new, and create_table assigns each plain field by hand.
struct TableObject {
    PyObject_HEAD
    DatabaseObject *database;
    // Owned; made in create_table and deleted in tableDealloc.
    TableRecord *record;
    PyObject *path;      // the path as given, after os.fspath
    PyObject *shownPath; // str: the path in messages
    // Null when the caller gave None. The boxes hold a borrowed copy of this pointer and the next,
    // so those copies must be cleared or gone before these references are dropped.
    PyObject *onOverwrite;
    PyObject *onRowLength;
    int columns;
    // Rows whose end the library accepted. Rows waiting in a batch are not in it, so the first row
    // of the next batch is rows + 1.
    int64_t rows;
    TableStatus status;
    // Set before anything that can run Python code or release the GIL; a callback, an iterator or
    // another thread that comes back to the same table is then refused instead of disturbing the
    // batch.
    bool busy; // a write or close call is under way
};

// Zeroed here and filled by addWriterTypes; the functions below need their addresses before that.
static PyTypeObject DatabaseType;
static PyTypeObject TableType;

// ---- messages

static PyObject *raiseAbout(PyObject *type, PyObject *shownPath, const std::string &why)
{
    // The null result lets a function returning an object return this call directly; functions
    // returning int ignore it and return -1 themselves.
    PyErr_Format(type, "%U: %s", shownPath, why.c_str());
    return nullptr;
}

// The table may take a call: open, and no other call under way.
static int checkWritable(TableObject *self)
{
    // The final states are tested first, so a finished table is reported as closed or failed. A
    // kept table passes: its rows are still taken and counted.
    if (self->status == TABLE_CLOSED || self->status == TABLE_FAILED) {
        PyErr_Format(packageErrors.error, "%U: the table is %s", self->shownPath,
                     self->status == TABLE_CLOSED ? "closed" : "failed and closed");
        return -1;
    }
    if (self->busy) {
        PyErr_Format(packageErrors.error, "%U: the table is being written by another call", self->shownPath);
        return -1;
    }
    return 0;
}

// ---- a table's end

// Takes the table off its database (the library's file stays as it is).
static void detach(TableObject *self, TableStatus status)
{
    // The new status is what turns later close, discard and dealloc calls into no-ops. The pointer
    // is cleared just when it names this table, after which the database can start another.
    self->status = status;
    if (self->database && self->database->table == self)
        self->database->table = nullptr;
}

// Ends the table without writing its file: the previous file stays as it
// was and the temporary goes. Needs the GIL; raises nothing.
static void discardTable(TableObject *self, TableStatus status)
{
    // Makes a second end harmless: a table that failed in sendBatch comes here again from
    // tableDealloc. It also covers a table whose file was never opened, which create_table marks
    // closed beforehand, so the library is not asked to close what it does not have.
    if (self->status != TABLE_OPEN && self->status != TABLE_KEPT)
        return;
    TableRecord *record = self->record;
    {
        BoxScope scope(&record->boxes);
        // The result is ignored because the file is being given up. The library has to let go of
        // the file before the temporary is removed below.
        ascii_serverCloseTable(self->database->db);
    }
    // The temporary lies in the work folder, so it goes first and the folder after it. With
    // replace=False both calls find nothing to remove, and what the library already wrote into the
    // path stays.
    discardTemporary(&record->temporary);
    closeWorkFolder(&record->work);
    clearBatch(&record->batch);
    detach(self, status);
}

// Ends the table and puts its file in place. 0; -1 with WriteError, the
// previous file as it was.
static int closeTable(TableObject *self)
{
    if (self->status != TABLE_OPEN && self->status != TABLE_KEPT)
        return 0;
    TableRecord *record = self->record;
    // Read while the GIL is held; the block below then works on the record and locals and leaves
    // Python objects alone.
    DatabaseHandle db = self->database->db;
    int32_t closed;
    bool committed = true;
    std::string why;
    // Chosen before the commit and the discard act on the temporary it depends on.
    const char *kept = record->temporary.work ? "; the previous file, if any, is as it was" : "";
    // The GIL is about to be released, and another thread could otherwise write to or close the
    // table in the middle of its end.
    self->busy = true;
    Py_BEGIN_ALLOW_THREADS
    {
        BoxScope scope(&record->boxes);
        record->boxes.gilReleased = true;
        closed = ascii_serverCloseTable(db);
        record->boxes.gilReleased = false;
    }
    // A file the library could not close whole is never renamed over the old one. When no commit
    // is tried, committed stays true and the value of closed alone decides the outcome.
    if (record->temporary.work && closed == SERVER_OK)
        committed = commitTemporary(&record->temporary, record->fileName, record->mode, &why);
    discardTemporary(&record->temporary); // unless committed
    closeWorkFolder(&record->work);
    Py_END_ALLOW_THREADS
    self->busy = false;
    // Waits until the GIL is back, since it releases Python objects.
    clearBatch(&record->batch);
    // Tested before committed: after a failed close no commit was tried, so why would be empty.
    // The table is detached in either failure, which leaves the database free for another one.
    if (closed != SERVER_OK) {
        detach(self, TABLE_FAILED);
        raiseAbout(packageErrors.writeError, self->shownPath,
                   std::string("not every byte reached the disk (disk full?)") + kept);
        return -1;
    }
    if (!committed) {
        detach(self, TABLE_FAILED);
        raiseAbout(packageErrors.writeError, self->shownPath, why + kept);
        return -1;
    }
    detach(self, TABLE_CLOSED);
    return 0;
}

// ---- sending rows

// Where a batch stopped.
struct SendStop {
    // On a failure this is also the index, within the batch, of the row that failed.
    size_t rowsSent = 0;
    bool failed = false;
    bool inValue = false; // a value call failed, not the row's end
};

// Sends the batch's rows in order; touches no Python object.
static void sendRows(DatabaseHandle db, const RowBatch &batch, int64_t firstRow, BoxTable *boxes, SendStop *stop)
{
    // Nothing is added to the batch while it is sent, so one look at the start of the forms serves
    // all rows.
    const char *forms = batch.forms.data();
    // Runs on across the rows instead of restarting. With rowEnds 2, 2, 5 the first row sends
    // values 0 and 1, the second none, the third values 2 to 4.
    size_t value = 0;
    for (size_t row = 0; row < batch.rowEnds.size(); row++) {
        for (size_t end = batch.rowEnds[row]; value < end; value++) {
            const FormedValue &formed = batch.values[value];
            // A form is found by its offset: the forms may have moved since.
            const char *text = formed.kind == SEND_FORM ? forms + formed.offset : formed.text;
            if (sendFormedValue(db, formed.kind, formed.number, text) != SERVER_OK) {
                stop->failed = stop->inValue = true;
                return;
            }
        }
        // Set before the row is ended, because that call can raise the row-length prompt, whose
        // callback is given this number. With firstRow 11, index 2 in the batch is row 13.
        boxes->rowNumber = firstRow + (int64_t)row;
        if (ascii_serverSendRow(db) != SERVER_OK) {
            stop->failed = true;
            return;
        }
        // Reached after the row's end was accepted, so a row that broke off halfway is not
        // counted.
        stop->rowsSent++;
    }
}

// Sends the batch and empties it; on a failure the table fails and the
// exception says why. 0 or -1.
static int sendBatch(TableObject *self, bool releaseGil)
{
    // Takes a non-empty or empty batch of whole rows and leaves it empty either way. On success
    // the table stays open; on failure it is discarded here, so callers have just to reset busy
    // and return.
    TableRecord *record = self->record;
    RowBatch &batch = record->batch;
    BoxTable &boxes = record->boxes;
    SendStop stop;
    DatabaseHandle db = self->database->db;
    int64_t firstRow = self->rows + 1;
    // Cleared for this batch, so that the test after a failure sees what this sending caused and
    // nothing older.
    boxes.rowLengthShown = false;
    {
        BoxScope scope(&boxes);
        // gilReleased tells the boxes whether this thread holds the GIL when a prompt comes up, so
        // it must be changed together with the GIL: set after the release and cleared before the
        // GIL is taken back.
        if (releaseGil) {
            Py_BEGIN_ALLOW_THREADS
            boxes.gilReleased = true;
            sendRows(db, batch, firstRow, &boxes, &stop);
            boxes.gilReleased = false;
            Py_END_ALLOW_THREADS
        } else {
            sendRows(db, batch, firstRow, &boxes, &stop);
        }
    }
    // Done before the failure is handled: the rows ahead of the failing one were accepted, and the
    // row number in the messages builds on this count.
    self->rows += (int64_t)stop.rowsSent;
    if (!stop.failed) {
        clearBatch(&batch);
        return 0;
    }
    int64_t row = self->rows + 1;
    // Finds the length of the failing row. With rowEnds 3, 6, 8 and two rows sent, it starts at
    // rowEnds[1] = 6 and has 8 - 6 = 2 values. Must come before clearBatch, which empties rowEnds.
    size_t rowStart = stop.rowsSent == 0 ? 0 : batch.rowEnds[stop.rowsSent - 1];
    Py_ssize_t count = (Py_ssize_t)(batch.rowEnds[stop.rowsSent] - rowStart);
    // Copied before discardTable, which calls the library again under the same boxes.
    bool rowLength = boxes.rowLengthShown;
    clearBatch(&batch);
    // Read before discardTable acts on the temporary.
    bool direct = !record->temporary.work;
    discardTable(self, TABLE_FAILED);
    const char *kept = direct ? "the table failed" : "the table failed and the previous file, if any, is as it was";
    // An exception raised by a callback takes precedence over the messages below, which would hide
    // its cause.
    if (raiseKeptError(&boxes))
        return -1;
    // The row length is asked about first because it too ends as a failed row end and would
    // otherwise be reported as a full disk.
    if (rowLength)
        PyErr_Format(packageErrors.rowLengthError, "%U: row %lld has %zd values, the table %d columns; %s",
                     self->shownPath, (long long)row, count, self->columns, kept);
    else if (stop.inValue)
        PyErr_Format(packageErrors.writeError, "%U: row %lld: the library refused a value; %s", self->shownPath,
                     (long long)row, kept);
    else
        PyErr_Format(packageErrors.writeError, "%U: row %lld cannot be written (disk full?); %s", self->shownPath,
                     (long long)row, kept);
    return -1;
}

static FormRules formRules(TableObject *self)
{
    // The rules borrow the encoding's name and the shown path, so they hold only as long as the
    // table does.
    return FormRules{self->record->code, self->record->encoding.c_str(), self->shownPath};
}

// ---- Table

PyDoc_STRVAR(writeRowDoc, "write_row($self, values, /)\n--\n\n"
                          "Write one row: a sequence of values (a tuple or a list), each written by its type:\n"
                          "int (up to 64 bits), float (not NaN), str (encoded, escaped, quoted), bytes,\n"
                          "bytearray or memoryview (a BLOB, X'..'), None (NULL). A value of another type\n"
                          "raises TypeError, an int beyond 64 bits, a NaN or a str holding NUL ValueError;\n"
                          "then nothing of the row is written and the table stays open.\n\n"
                          "A row of another length than the table's columns fails the table (RowLengthError,\n"
                          "after on_row_length was called); so does a write error (WriteError).");

static PyObject *tableWriteRow(TableObject *self, PyObject *row)
{
    // A row goes through two stages with different outcomes: if forming fails, nothing was sent
    // and the table stays open; if sending fails, sendBatch has already ended the table.
    if (checkWritable(self) < 0)
        return nullptr;
    // Set ahead of formRow as well, since encoding a str through a codec can run Python code that
    // reaches this table.
    self->busy = true;
    int formed = formRow(&self->record->batch, row, formRules(self), self->rows + 1);
    // The GIL is kept for a single row; write_rows releases it, where a batch makes that
    // worthwhile.
    int sent = formed < 0 ? -1 : sendBatch(self, false);
    self->busy = false;
    if (sent < 0)
        return nullptr;
    Py_RETURN_NONE;
}

PyDoc_STRVAR(writeRowsDoc, "write_rows($self, rows, /)\n--\n\n"
                           "Write every row of an iterable of rows, each as write_row writes it. The rows go\n"
                           "to the file in batches, with the GIL released while the library writes. A value\n"
                           "that cannot be written, or an exception of the iterable, is raised after the rows\n"
                           "before it are written; the table stays open. `rows` counts what was written.");

static bool batchFull(const RowBatch &batch)
{
    // Whichever limit is reached first ends the batch. Rows of 20 values fill it at 820 rows, the
    // first count whose total, 16400, is at least 16384.
    return batch.rowEnds.size() >= BATCH_ROWS || batch.values.size() >= BATCH_VALUES ||
           batch.formsUsed >= BATCH_FORM_BYTES;
}

static PyObject *tableWriteRows(TableObject *self, PyObject *rows)
{
    if (checkWritable(self) < 0)
        return nullptr;
    // Fetched before busy is set, so an argument that is no iterable leaves nothing to undo.
    PyObject *iterator = PyObject_GetIter(rows);
    if (!iterator)
        return nullptr;
    // Held over the whole loop, because fetching the next row runs the caller's code, which might
    // write to this same table.
    self->busy = true;
    RowBatch *batch = &self->record->batch;
    FormRules rules = formRules(self);
    // Numbers the row being formed, for messages. self->rows cannot serve, as it lags behind by
    // the rows waiting in the batch: with 10 written and 3 waiting, the next row is 14.
    int64_t next = self->rows + 1;
    bool good = true;
    PyObject *row;
    // After a row fails to form, good stops the loop before another one is taken from the
    // iterable. A null row means either the end or an exception; the fetch after the loop tells
    // them apart.
    while (good && (row = PyIter_Next(iterator))) {
        good = formRow(batch, row, rules, next) == 0;
        // The batch holds for itself the objects its texts point into, so the row can be released
        // at once.
        Py_DECREF(row);
        next++;
        // On a failure the exception is set and the table already discarded with its batch, so
        // there are no earlier rows left to send.
        if (good && batchFull(*batch) && sendBatch(self, true) < 0) {
            self->busy = false;
            Py_DECREF(iterator);
            return nullptr;
        }
    }
    Py_DECREF(iterator);
    // What the iterable or a value raised waits until the rows before it are written.
    PyObject *type, *value, *trace;
    // Clears the pending exception, so that sending can run callbacks and raise errors of its own.
    // type is null when the iterable simply ended.
    PyErr_Fetch(&type, &value, &trace);
    // An empty batch is skipped: the iterable gave no rows, the last batch was just sent, or the
    // first row after it failed to form.
    int sent = batch->rowEnds.empty() ? 0 : sendBatch(self, true);
    self->busy = false;
    // The failed sending wins over what the iterable or a value raised, so the three fetched
    // references are dropped here.
    if (sent < 0) {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(trace);
        return nullptr;
    }
    if (type) {
        // Takes over the three references, so they are not released afterwards.
        PyErr_Restore(type, value, trace);
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyDoc_STRVAR(tableCloseDoc, "close($self, /)\n--\n\n"
                            "End the table and put its file in place: with replace=True the temporary file,\n"
                            "now on disk, is renamed over the path. WriteError when not every byte reached\n"
                            "the disk, or when the temporary was replaced meanwhile; the previous file, if\n"
                            "any, then stays as it was. Closing a closed or failed table does nothing.");

static PyObject *tableClose(TableObject *self, PyObject *)
{
    // Tests busy alone, not checkWritable, because closing a finished table is allowed and does
    // nothing.
    if (self->busy) {
        PyErr_Format(packageErrors.error, "%U: the table is being written by another call", self->shownPath);
        return nullptr;
    }
    if (closeTable(self) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

static PyObject *tableEnter(TableObject *self, PyObject *)
{
    // The caller receives a reference of its own. The status is not looked at here; a finished
    // table is refused when something is written to it.
    Py_INCREF(self);
    return (PyObject *)self;
}

PyDoc_STRVAR(tableExitDoc, "__exit__($self, type, value, traceback, /)\n--\n\n"
                           "Close the table; when the block ended by an exception, discard it instead:\n"
                           "the previous file, if any, stays as it was.");

static PyObject *tableExit(TableObject *self, PyObject *args)
{
    PyObject *type = PyTuple_GET_SIZE(args) > 0 ? PyTuple_GET_ITEM(args, 0) : Py_None;
    if (self->busy) {
        PyErr_Format(packageErrors.error, "%U: the table is being written by another call", self->shownPath);
        return nullptr;
    }
    // The status becomes closed, not failed, since it was the block that went wrong and not the
    // writing. discardTable raises nothing, so the block's exception is the one the caller sees.
    if (type != Py_None)
        discardTable(self, TABLE_CLOSED);
    else if (closeTable(self) < 0)
        return nullptr;
    // A false result lets the exception of the block go on.
    Py_RETURN_FALSE;
}

static PyObject *tableRows(TableObject *self, void *)
{
    // During write_rows this moves batch by batch, so another thread sees the rows sent and not
    // those being formed.
    return PyLong_FromLongLong(self->rows);
}

static PyObject *tablePath(TableObject *self, void *)
{
    Py_INCREF(self->path);
    return self->path;
}

static PyObject *tableColumns(TableObject *self, void *)
{
    return PyLong_FromLong(self->columns);
}

static PyObject *tableClosed(TableObject *self, void *)
{
    // A kept table counts as not closed until it is ended like an open one.
    return PyBool_FromLong(self->status == TABLE_CLOSED || self->status == TABLE_FAILED);
}

static PyObject *tableKept(TableObject *self, void *)
{
    // Read from the prompt's answer and not from the status, so it stays True after the kept table
    // is closed.
    return PyBool_FromLong(self->record->boxes.overwriteAnswer == ASCII_ANSWER_NO);
}

static PyObject *tableRepr(TableObject *self)
{
    // In the order of TableStatus, which is the index.
    static const char *const states[] = {"open", "kept", "closed", "failed"};
    return PyUnicode_FromFormat("<ascii_server.Table %R, %s, %lld rows>", self->path, states[self->status],
                                (long long)self->rows);
}

static int tableTraverse(TableObject *self, visitproc visit, void *arg)
{
    // A callback may be a closure or bound method that refers to the table; visiting the owned
    // callbacks lets the collector find such a cycle.
    Py_VISIT(self->onOverwrite);
    Py_VISIT(self->onRowLength);
    Py_VISIT((PyObject *)self->database);
    return 0;
}

static int tableClear(TableObject *self)
{
    // A table in a reference cycle is discarded before its parts go.
    if (self->database)
        discardTable(self, TABLE_CLOSED);
    // The boxes' borrowed pointers go first, so that they never point at a callable released by
    // the two lines below. The database reference stays until tableDealloc.
    self->record->boxes.onOverwrite = self->record->boxes.onRowLength = nullptr;
    Py_CLEAR(self->onOverwrite);
    Py_CLEAR(self->onRowLength);
    return 0;
}

static void tableDealloc(TableObject *self)
{
    // Untracked before anything is taken apart, so that a collection set off by the releases below
    // does not visit a half-emptied table.
    PyObject_GC_UnTrack(self);
    if (self->record) {
        if (self->database)
            discardTable(self, TABLE_CLOSED); // never closed: never written
        clearBatch(&self->record->batch);
        // Releases an exception that a callback left with the boxes and no call raised.
        dropKeptError(&self->record->boxes);
        // Comes after the discard, which needs the record, and before the callbacks are released,
        // whose pointers the boxes borrow.
        delete self->record;
    }
    Py_XDECREF(self->onOverwrite);
    Py_XDECREF(self->onRowLength);
    Py_XDECREF(self->path);
    Py_XDECREF(self->shownPath);
    // Released after the discard, because this may be the last reference: databaseDealloc then
    // closes the handle the discard was using.
    Py_XDECREF((PyObject *)self->database);
    PyObject_GC_Del(self);
}

static PyMethodDef tableMethods[] = {
    {"write_row", (PyCFunction)tableWriteRow, METH_O, writeRowDoc},
    {"write_rows", (PyCFunction)tableWriteRows, METH_O, writeRowsDoc},
    {"close", (PyCFunction)tableClose, METH_NOARGS, tableCloseDoc},
    {"__enter__", (PyCFunction)tableEnter, METH_NOARGS, "Return the table itself."},
    {"__exit__", (PyCFunction)tableExit, METH_VARARGS, tableExitDoc},
    {nullptr, nullptr, 0, nullptr},
};

// Without setters, each of these is read-only from Python.
static PyGetSetDef tableGetters[] = {
    {"rows", (getter)tableRows, nullptr, "The rows written so far (with kept=True: counted, not written).", nullptr},
    {"path", (getter)tablePath, nullptr, "The table file's path, as given.", nullptr},
    {"columns", (getter)tableColumns, nullptr, "The values every row has; 0: rows of any length.", nullptr},
    {"closed", (getter)tableClosed, nullptr, "True once the table is closed, discarded or failed.", nullptr},
    {"kept", (getter)tableKept, nullptr,
     "True when the file existed and on_overwrite answered \"no\": the file is kept and the table writes nothing.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyDoc_STRVAR(tableDoc, "A table file being written: made by Database.create_table.\n\n"
                       "Write rows with write_row and write_rows; close() puts the file in place. As a\n"
                       "context manager it closes on leaving the block, or, when the block raised,\n"
                       "discards the table (the previous file stays as it was). A table that is never\n"
                       "closed is discarded too when it is freed.");

// ---- Database

static int checkOpen(DatabaseObject *self)
{
    // Tested before creating, so that a closed database is reported as closed.
    if (!self->db) {
        PyErr_SetString(packageErrors.error, "the database is closed");
        return -1;
    }
    if (self->creating) {
        PyErr_SetString(packageErrors.error, "the database is creating a table (a callback cannot use it)");
        return -1;
    }
    return 0;
}

// The header's catalogue index from an int or a table name; -1 for none.
static int headerIndex(PyObject *header, int *index)
{
    *index = -1;
    if (header == Py_None)
        return 0;
    // bool is a subclass of int, so True would otherwise pass as index 1; it falls through to the
    // TypeError instead.
    if (PyLong_Check(header) && !PyBool_Check(header)) {
        long value = PyLong_AsLong(header);
        // An int too large for a long gives -1 with an OverflowError. That is cleared, and the
        // ValueError below names the allowed range as it does for any other index outside it.
        if (value == -1 && PyErr_Occurred())
            PyErr_Clear();
        else if (value >= 0 && value < CATALOGUE_SIZE) {
            *index = (int)value;
            return 0;
        }
        PyErr_Format(PyExc_ValueError, "header %R is no catalogue index (0 to %d)", header, CATALOGUE_SIZE - 1);
        return -1;
    }
    if (PyUnicode_Check(header)) {
        const char *name = PyUnicode_AsUTF8(header);
        // A str with no UTF-8 form, such as one holding a lone surrogate, ends here with Python's
        // own exception.
        if (!name)
            return -1;
        *index = catalogueIndexOf(name);
        if (*index >= 0)
            return 0;
        PyErr_Format(PyExc_ValueError, "header %R is no table of the header catalogue", header);
        return -1;
    }
    PyErr_Format(PyExc_TypeError, "header is a catalogue index, a catalogue table's name or None, not %s",
                 Py_TYPE(header)->tp_name);
    return -1;
}

// The encoding of the table's texts, and a codec's name to keep;
// LookupError for an unknown one.
static int takeEncoding(const char *encoding, TextCode *code, std::string *codec)
{
    *code = textCodeOf(encoding);
    // The other three codes need no codec, and codec stays empty for them.
    if (*code != TEXT_CODEC)
        return 0;
    // Looked up just to learn that the codec exists: the encoder is dropped and its name kept. An
    // unknown encoding thus fails in create_table, before a file is made, and not at the first str
    // written.
    PyObject *encoder = PyCodec_Encoder(encoding);
    if (!encoder)
        return -1;
    Py_DECREF(encoder);
    *codec = encoding;
    return 0;
}

// Splits at the last slash: "a/b.txt" gives "a" and "b.txt", "b.txt" gives "." and itself,
// "/b.txt" gives "/" and "b.txt". For "a/" the file name is empty, which openTableFile refuses.
static std::string folderOf(const std::string &path, std::string *fileName)
{
    size_t slash = path.rfind('/');
    *fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The path as messages show it: escaped as the tools show outside bytes.
static PyObject *shownName(PyObject *pathBytes)
{
    std::string text = shown(std::string(PyBytes_AS_STRING(pathBytes), (size_t)PyBytes_GET_SIZE(pathBytes)));
    // Bytes that are not UTF-8 become replacement characters, so a message can be formed for such
    // a path too.
    return PyUnicode_DecodeUTF8(text.data(), (Py_ssize_t)text.size(), "replace");
}

// Opens the table's file: the temporary beside the path, or the path.
static int openTableFile(TableObject *table, bool replace)
{
    // On -1 an exception is set and the temporary and work folder are given up again; the table's
    // status is still closed, so the caller has just to release the object.
    TableRecord *record = table->record;
    BoxTable &boxes = record->boxes;
    DatabaseHandle db = table->database->db;
    int32_t created;
    if (replace) {
        Target target;
        std::string why, fileName;
        // Asked before anything is created, so a refused path leaves no folder behind. The mode it
        // finds is kept for the commit.
        if (!checkTarget(record->finalPath, FileIdentity(), &target, &why)) {
            raiseAbout(packageErrors.writeError, table->shownPath, why);
            return -1;
        }
        std::string folder = folderOf(record->finalPath, &fileName);
        if (fileName.empty()) {
            raiseAbout(packageErrors.writeError, table->shownPath, "names a folder, not a file");
            return -1;
        }
        // The temporary is reserved only if the folder opened. Either failure leads to
        // closeWorkFolder, which is therefore also called for a folder that did not open.
        if (!openWorkFolder(folder, &record->work, &why) ||
            !reserveTemporary(&record->work, fileName, &record->temporary, &why)) {
            closeWorkFolder(&record->work);
            raiseAbout(packageErrors.writeError, table->shownPath, why);
            return -1;
        }
        record->fileName = fileName;
        record->mode = target.mode;
        // Lets the boxes tell a prompt about the temporary from one about the caller's path. The
        // pointer borrows the record's string, which must not change during the create.
        boxes.temporary = record->temporary.path.c_str();
        {
            BoxScope scope(&boxes);
            created = ascii_serverCreateTable(db, record->temporary.path.c_str(), 0, table->columns);
        }
        boxes.temporary = nullptr; // only the create's prompt is about it
        // No kept exception is looked for here, because create_table refuses on_overwrite together
        // with replace=True.
        if (created != SERVER_OK) {
            discardTemporary(&record->temporary);
            closeWorkFolder(&record->work);
            // The system's reason is given when the boxes noted a failed open with its errno;
            // without one the message says that the library refused.
            raiseAbout(packageErrors.writeError, table->shownPath,
                       std::string("its file cannot be opened: ") +
                           (boxes.openFailed && boxes.openErrno ? strerror(boxes.openErrno) : "refused by the library"));
            return -1;
        }
        return 0;
    }
    {
        // The library opens the path itself here, and if the file exists, on_overwrite runs inside
        // this call.
        BoxScope scope(&boxes);
        created = ascii_serverCreateTable(db, record->finalPath.c_str(), 0, table->columns);
    }
    // Checked before the result, so that the callback's own exception is raised and not reported
    // as a cancelled or failed open.
    if (raiseKeptError(&boxes))
        return -1; // the prompt's callback raised or answered wrong: Cancel
    if (created == SERVER_OK)
        return 0; // with a file, or none when the prompt answered No
    // Separates the caller's decision to cancel from a file that could not be opened; both arrive
    // as a failed create.
    if (boxes.overwriteAnswer == ASCII_ANSWER_CANCEL) {
        raiseAbout(packageErrors.overwriteCancelled, table->shownPath,
                   "exists and the overwrite prompt answered Cancel; the file is as it was");
        return -1;
    }
    raiseAbout(packageErrors.writeError, table->shownPath,
               std::string("cannot be opened: ") +
                   (boxes.openFailed && boxes.openErrno ? strerror(boxes.openErrno) : "refused by the library"));
    return -1;
}

PyDoc_STRVAR(createTableDoc,
             "create_table($self, /, path, columns=0, *, header=None, replace=True, encoding='utf-8',\n"
             "             on_overwrite=None, on_row_length=None)\n--\n\n"
             "Start the table file `path` and return its Table.\n\n"
             "columns: the values every row must have; 0 lets rows have any length.\n"
             "header: the header catalogue's text written first, by its index (0 to 43) or its\n"
             "  table's name (any case); full mode only.\n"
             "replace: True (the default) writes a temporary file in a private folder beside the\n"
             "  path and renames it over the path once the table is closed whole: an existing file\n"
             "  is replaced, or stays as it was when the table fails or its temporary was swapped.\n"
             "  False lets the library write straight into the path (never through a symbolic\n"
             "  link); when it exists the library's overwrite prompt asks on_overwrite.\n"
             "encoding: how str values become bytes (UTF-8 is taken from the str with no copy).\n"
             "on_overwrite: callable(path) answering \"yes\" (replace the file), \"no\" (keep it:\n"
             "  the table then writes nothing and kept is True) or \"cancel\" (OverwriteCancelled);\n"
             "  asked only with replace=False. Without it the prompt answers Cancel.\n"
             "on_row_length: callable(row_number) called when a row has another number of values\n"
             "  than columns; the table then fails with RowLengthError.\n"
             "An exception raised by a callback is raised by the call that made the library ask.\n"
             "The database has one table at a time: close it before the next.");

static PyObject *databaseCreateTable(DatabaseObject *self, PyObject *args, PyObject *keywords)
{
    static const char *names[] = {"path",         "columns",       "header", "replace", "encoding",
                                  "on_overwrite", "on_row_length", nullptr};
    PyObject *pathArgument, *header = Py_None, *onOverwrite = Py_None, *onRowLength = Py_None;
    int columns = 0, replace = 1;
    const char *encoding = "utf-8";
    // The format goes with names in order: path is required, columns may be given by position, and
    // what follows $ by keyword alone. replace is an int because p stores one.
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "O|i$OpsOO:create_table", (char **)names, &pathArgument,
                                     &columns, &header, &replace, &encoding, &onOverwrite, &onRowLength))
        return nullptr;
    if (checkOpen(self) < 0)
        return nullptr;
    if (self->table) {
        PyErr_Format(packageErrors.error, "the database has the table %R open: close it first", self->table->path);
        return nullptr;
    }
    // The arguments are checked here and below before an object or a file is made, so a bad one
    // leaves the disk as it was.
    if (columns < 0) {
        PyErr_SetString(PyExc_ValueError, "columns is 0 (rows of any length) or more");
        return nullptr;
    }
    if ((onOverwrite != Py_None && !PyCallable_Check(onOverwrite)) ||
        (onRowLength != Py_None && !PyCallable_Check(onRowLength))) {
        PyErr_SetString(PyExc_TypeError, "on_overwrite and on_row_length are callables or None");
        return nullptr;
    }
    if (replace && onOverwrite != Py_None) {
        PyErr_SetString(PyExc_ValueError,
                        "on_overwrite is asked only with replace=False: with replace=True an existing file is "
                        "replaced once the table is complete");
        return nullptr;
    }
    int index;
    if (headerIndex(header, &index) < 0)
        return nullptr;
    // headerIndex gives -1 for None, so a bare database still accepts a call without a header.
    if (index >= 0 && self->bare) {
        PyErr_SetString(PyExc_ValueError, "a header is written in full mode only");
        return nullptr;
    }
    TextCode code;
    std::string codec;
    if (takeEncoding(encoding, &code, &codec) < 0)
        return nullptr;
    // Accepts str, bytes or an object with __fspath__. The new reference passes to the table once
    // that exists; until then each early return has to release it.
    PyObject *path = PyOS_FSPath(pathArgument);
    if (!path)
        return nullptr;
    PyObject *pathBytes = nullptr;
    // Gives the path in the file system's encoding and rejects one with a NUL inside, so the C
    // strings later passed to the library are the whole path.
    if (!PyUnicode_FSConverter(path, &pathBytes)) {
        Py_DECREF(path);
        return nullptr;
    }
    PyObject *shownPath = shownName(pathBytes);
    if (!shownPath) {
        Py_DECREF(path);
        Py_DECREF(pathBytes);
        return nullptr;
    }

    // Only the object's header is set up by this; the other fields hold garbage until they are
    // assigned below.
    TableObject *table = PyObject_GC_New(TableObject, &TableType);
    if (!table) {
        Py_DECREF(path);
        Py_DECREF(pathBytes);
        Py_DECREF(shownPath);
        return nullptr;
    }
    // This reference keeps the handle valid for as long as the table exists.
    Py_INCREF(self);
    table->database = self;
    table->record = new TableRecord;
    table->path = path;
    table->shownPath = shownPath;
    table->onOverwrite = onOverwrite == Py_None ? nullptr : (Py_INCREF(onOverwrite), onOverwrite);
    table->onRowLength = onRowLength == Py_None ? nullptr : (Py_INCREF(onRowLength), onRowLength);
    table->columns = columns;
    table->rows = 0;
    table->status = TABLE_CLOSED; // nothing to end until the file is open
    table->busy = false;
    TableRecord *record = table->record;
    record->finalPath.assign(PyBytes_AS_STRING(pathBytes), (size_t)PyBytes_GET_SIZE(pathBytes));
    Py_DECREF(pathBytes);
    record->code = code;
    record->encoding = codec;
    // The boxes borrow the path and the callbacks from the table, which owns them for the record's
    // whole life.
    record->boxes.path = path;
    record->boxes.onOverwrite = table->onOverwrite;
    record->boxes.onRowLength = table->onRowLength;
    // The collector may visit the table from here on, so each field must be valid by now. The
    // prompt's callback in the next step can already set off a collection.
    PyObject_GC_Track(table);

    // Covers just the opening, the step in which the library may ask on_overwrite.
    self->creating = true;
    int opened = openTableFile(table, replace);
    self->creating = false;
    if (opened < 0) {
        // Frees the table through tableDealloc, which sees the closed status and so makes no
        // library call; path, shown path, callbacks and record go with it.
        Py_DECREF(table);
        return nullptr;
    }
    // After the answer No the create succeeds without a file, so the answer and not the result
    // tells the two states apart.
    table->status = record->boxes.overwriteAnswer == ASCII_ANSWER_NO ? TABLE_KEPT : TABLE_OPEN;
    // Registered only now, so a failed opening leaves the database free for another try.
    self->table = table;
    // A kept table has no file to take a header, so the header is skipped for it.
    if (index >= 0 && table->status == TABLE_OPEN) {
        int32_t written;
        {
            BoxScope scope(&record->boxes);
            written = ascii_serverAppendExportInit(self->db, index);
        }
        if (written != SERVER_OK) {
            discardTable(table, TABLE_FAILED);
            Py_DECREF(table);
            return raiseAbout(packageErrors.writeError, shownPath, "its header cannot be written");
        }
    }
    // The reference from the allocation passes to the caller; the database keeps none.
    return (PyObject *)table;
}

// Closes the database: its open table first (written, or discarded when
// discard is set). 0; -1 with the table's exception, the database closed
// all the same.
static int closeDatabase(DatabaseObject *self, bool discard)
{
    // A second close succeeds quietly. It must come before checkOpen, which would raise for a
    // closed database, so that checkOpen can fail here only because a table is being created.
    if (!self->db)
        return 0;
    if (checkOpen(self) < 0)
        return -1;
    int result = 0;
    if (TableObject *table = self->table) {
        // Refused before anything is ended: another thread may be inside the library with this
        // handle.
        if (table->busy) {
            PyErr_Format(packageErrors.error, "%U: the table is being written by another call", table->shownPath);
            return -1;
        }
        if (discard)
            discardTable(table, TABLE_CLOSED);
        else
            result = closeTable(table);
    }
    // The table is ended first, as its close needs the handle. A failed table does not stop this;
    // its exception stays set and is reported through result.
    ascii_serverCloseDatabase(self->db);
    // Marks the database closed, so that neither a later close nor databaseDealloc closes the
    // handle again.
    self->db = 0;
    return result;
}

PyDoc_STRVAR(databaseCloseDoc, "close($self, /)\n--\n\n"
                               "Close the database. A table still open is closed first and its file put in\n"
                               "place (its WriteError is raised after the database is closed).");

static PyObject *databaseClose(DatabaseObject *self, PyObject *)
{
    if (closeDatabase(self, false) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

static PyObject *databaseEnter(DatabaseObject *self, PyObject *)
{
    // Unlike a table, a closed database is refused here, when the block is entered.
    if (checkOpen(self) < 0)
        return nullptr;
    Py_INCREF(self);
    return (PyObject *)self;
}

PyDoc_STRVAR(databaseExitDoc, "__exit__($self, type, value, traceback, /)\n--\n\n"
                              "Close the database; when the block ended by an exception a table still open\n"
                              "is discarded, its previous file as it was.");

static PyObject *databaseExit(DatabaseObject *self, PyObject *args)
{
    PyObject *type = PyTuple_GET_SIZE(args) > 0 ? PyTuple_GET_ITEM(args, 0) : Py_None;
    if (closeDatabase(self, type != Py_None) < 0)
        return nullptr;
    Py_RETURN_FALSE;
}

static PyObject *databaseClosed(DatabaseObject *self, void *)
{
    return PyBool_FromLong(self->db == 0);
}

static PyObject *databaseMode(DatabaseObject *self, void *)
{
    return PyUnicode_FromString(self->bare ? "bare" : "full");
}

static PyObject *databaseRepr(DatabaseObject *self)
{
    return PyUnicode_FromFormat("<ascii_server.Database %s, %s>", self->bare ? "bare" : "full",
                                self->db ? "open" : "closed");
}

static void databaseDealloc(DatabaseObject *self)
{
    // No table is open: an open table holds its database.
    if (self->db)
        ascii_serverCloseDatabase(self->db);
    // No references to release: the table pointer is borrowed.
    Py_TYPE(self)->tp_free((PyObject *)self);
}

// create_table takes keywords and so has a third parameter; the cast through a plain function
// pointer keeps compilers from warning about the differing type.
static PyMethodDef databaseMethods[] = {
    {"create_table", (PyCFunction)(void (*)(void))databaseCreateTable, METH_VARARGS | METH_KEYWORDS, createTableDoc},
    {"close", (PyCFunction)databaseClose, METH_NOARGS, databaseCloseDoc},
    {"__enter__", (PyCFunction)databaseEnter, METH_NOARGS, "Return the database itself."},
    {"__exit__", (PyCFunction)databaseExit, METH_VARARGS, databaseExitDoc},
    {nullptr, nullptr, 0, nullptr},
};

static PyGetSetDef databaseGetters[] = {
    {"closed", (getter)databaseClosed, nullptr, "True once the database is closed.", nullptr},
    {"mode", (getter)databaseMode, nullptr, "\"full\" or \"bare\", as opened.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyDoc_STRVAR(databaseDoc, "One database of the export library: made by open_database.\n\n"
                          "It writes one table file at a time (create_table). As a context manager it\n"
                          "closes on leaving the block.");

// ---- open_database

PyDoc_STRVAR(openDatabaseDoc, "open_database(mode='full')\n--\n\n"
                              "Open a database of the export library and return it. mode \"full\" loads the\n"
                              "header catalogue, so tables can start with a header; \"bare\" does not.");

static PyObject *openDatabase(PyObject *, PyObject *args, PyObject *keywords)
{
    static const char *names[] = {"mode", nullptr};
    const char *mode = "full";
    if (!PyArg_ParseTupleAndKeywords(args, keywords, "|s:open_database", (char **)names, &mode))
        return nullptr;
    // Compared exactly, so "Full" or "BARE" is refused.
    bool bare = strcmp(mode, "bare") == 0;
    if (!bare && strcmp(mode, "full") != 0) {
        PyErr_Format(PyExc_ValueError, "mode is \"full\" or \"bare\", not \"%s\"", mode);
        return nullptr;
    }
    // Done before the library is first called here, so its boxes are in place from the start.
    if (installBoxes() < 0)
        return nullptr;
    DatabaseHandle db = ascii_serverOpenDatabase(0, 0, 0, bare ? 1 : 0);
    if (!db) {
        PyErr_SetString(packageErrors.writeError, "the library could not open a database (out of memory)");
        return nullptr;
    }
    // Nothing owns the handle until the object exists, so a failed allocation has to close it.
    DatabaseObject *self = PyObject_New(DatabaseObject, &DatabaseType);
    if (!self) {
        ascii_serverCloseDatabase(db);
        return nullptr;
    }
    // PyObject_New sets up the object's header alone, so all four fields are assigned here.
    self->db = db;
    self->bare = bare;
    self->table = nullptr;
    self->creating = false;
    return (PyObject *)self;
}

static PyMethodDef writerFunctions[] = {
    {"open_database", (PyCFunction)(void (*)(void))openDatabase, METH_VARARGS | METH_KEYWORDS, openDatabaseDoc},
    {nullptr, nullptr, 0, nullptr},
};

int addWriterTypes(PyObject *module)
{
    // tp_new is left unset, and a static type derived directly from object does not inherit it:
    // calling Database() or Table() from Python raises TypeError. The functions above are the way
    // to make them.
    DatabaseType.tp_name = "ascii_server.Database";
    DatabaseType.tp_basicsize = sizeof(DatabaseObject);
    DatabaseType.tp_flags = Py_TPFLAGS_DEFAULT;
    DatabaseType.tp_doc = databaseDoc;
    DatabaseType.tp_dealloc = (destructor)databaseDealloc;
    DatabaseType.tp_repr = (reprfunc)databaseRepr;
    DatabaseType.tp_methods = databaseMethods;
    DatabaseType.tp_getset = databaseGetters;

    TableType.tp_name = "ascii_server.Table";
    TableType.tp_basicsize = sizeof(TableObject);
    // The GC flag goes together with the traverse and clear functions below and with the GC forms
    // of allocation and release. Database does without it, as it owns no Python references.
    TableType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC;
    TableType.tp_doc = tableDoc;
    TableType.tp_dealloc = (destructor)tableDealloc;
    TableType.tp_traverse = (traverseproc)tableTraverse;
    TableType.tp_clear = (inquiry)tableClear;
    TableType.tp_repr = (reprfunc)tableRepr;
    TableType.tp_methods = tableMethods;
    TableType.tp_getset = tableGetters;

    // Static types live as long as the process: one reference of their own.
    Py_SET_REFCNT((PyObject *)&DatabaseType, 1);
    Py_SET_REFCNT((PyObject *)&TableType, 1);
    if (PyType_Ready(&DatabaseType) < 0 || PyType_Ready(&TableType) < 0)
        return -1;
    // PyModule_AddObject takes over a reference on success only, so one is added for it and
    // dropped again when it fails.
    Py_INCREF(&DatabaseType);
    if (PyModule_AddObject(module, "Database", (PyObject *)&DatabaseType) < 0) {
        Py_DECREF(&DatabaseType);
        return -1;
    }
    Py_INCREF(&TableType);
    if (PyModule_AddObject(module, "Table", (PyObject *)&TableType) < 0) {
        Py_DECREF(&TableType);
        return -1;
    }
    return PyModule_AddFunctions(module, writerFunctions);
}
