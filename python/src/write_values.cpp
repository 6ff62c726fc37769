/*
 * Turns rows of Python values into entries of a batch that can be sent later. formRow walks a row
 * and formValue picks the form by type: a 32-bit number, a null, a pointer to a text's bytes, or
 * an offset into the forms buffer that all rows of the batch share. Text pointers stay good
 * because the batch holds the objects behind them until clearBatch drops the lot. A value that
 * cannot be written raises an exception naming file, row and column, and its row is taken back
 * while earlier rows stay.
 */
#include "python/src/write_values.h"

#include "format/value_forms.h"
#include "format/text_escapes.h"

#include <ctype.h>
#include <math.h>
#include <string.h>

#include <charconv>

// ---- messages

// Raises type with "FILE: row R, column C: what"; the exception being
// handled, if any, becomes its cause.
static int valueFailed(PyObject *type, const FormRules &rules, int64_t row, Py_ssize_t column, const char *what)
{
    PyObject *causeType, *cause, *causeTrace;
    // Fetching takes the pending exception out of the interpreter, which leaves room to raise the
    // new one. With none pending, cause is null and the plain message at the end is raised.
    PyErr_Fetch(&causeType, &cause, &causeTrace);
    if (cause) {
        PyErr_NormalizeException(&causeType, &cause, &causeTrace);
        if (causeTrace)
            PyException_SetTraceback(cause, causeTrace);
        // Columns are counted from 0 in the code and from 1 in messages, so index 2 reads as
        // column 3.
        PyErr_Format(type, "%U: row %lld, column %zd: %s (%S)", rules.shownPath, (long long)row, column + 1, what,
                     cause);
        PyObject *newType, *raised, *newTrace;
        // A cause can only be attached to an exception object, so the new exception is fetched and
        // normalized into one, then restored below.
        PyErr_Fetch(&newType, &raised, &newTrace);
        PyErr_NormalizeException(&newType, &raised, &newTrace);
        PyException_SetCause(raised, cause); // takes the reference
        // PyException_SetContext takes a reference as PyException_SetCause did, and the fetch gave
        // just one, so a second is made here.
        Py_INCREF(cause);
        PyException_SetContext(raised, cause);
        PyErr_Restore(newType, raised, newTrace);
        Py_XDECREF(causeType);
        Py_XDECREF(causeTrace);
        return -1;
    }
    PyErr_Format(type, "%U: row %lld, column %zd: %s", rules.shownPath, (long long)row, column + 1, what);
    return -1;
}

static int typeFailed(const FormRules &rules, int64_t row, Py_ssize_t column, PyObject *value)
{
    PyErr_Format(PyExc_TypeError,
                 "%U: row %lld, column %zd: a value of type %s cannot be written "
                 "(int, float, str, bytes, bytearray, memoryview or None)",
                 rules.shownPath, (long long)row, column + 1, Py_TYPE(value)->tp_name);
    return -1;
}

// ---- the forms

// Room for need bytes at the end of the forms; grows them only when the
// batch holds more than it ever did.
static char *formRoom(RowBatch *batch, size_t need)
{
    // Growing may move the buffer, so the pointer returned is good only until the next call, and
    // entries store offsets instead. With 100 bytes used of 110, a need of 24 grows the buffer to
    // 248. The need must count the NUL that takeForm adds.
    if (batch->formsUsed + need > batch->forms.size())
        batch->forms.resize(2 * (batch->formsUsed + need));
    return batch->forms.data() + batch->formsUsed;
}

// Takes the length bytes written at formRoom and ends them with a NUL.
static void takeForm(RowBatch *batch, FormedValue *formed, size_t length)
{
    formed->kind = SEND_FORM;
    // The offset is recorded before formsUsed moves on. With 10 bytes used, a form of 5 gets
    // offset 10, its NUL goes to 15 and the next form starts at 16.
    formed->offset = batch->formsUsed;
    batch->forms[batch->formsUsed + length] = '\0';
    batch->formsUsed += length + 1;
}

static int formInteger(RowBatch *batch, FormedValue *formed, PyObject *value, const FormRules &rules, int64_t row,
                       Py_ssize_t column)
{
    int overflow = 0;
    long long integer = PyLong_AsLongLongAndOverflow(value, &overflow);
    // An int out of range sets overflow but no exception, so the message raised here has no cause.
    if (overflow)
        return valueFailed(PyExc_ValueError, rules, row, column, "an int beyond 64 bits cannot be written");
    // -1 is also an ordinary value; only a pending exception makes it a failure.
    if (integer == -1 && PyErr_Occurred())
        return valueFailed(PyExc_ValueError, rules, row, column, "the int cannot be read");
    // 2147483647 still goes as a number, while 2147483648 goes as its decimal digits.
    if (integer >= INT32_MIN && integer <= INT32_MAX) {
        formed->kind = SEND_NUMBER;
        formed->number = (int32_t)integer;
        return 0;
    }
    // The longest case, -9223372036854775808, has 20 characters. std::to_chars writes no NUL, and
    // the limit of 23 leaves a byte for takeForm's.
    char *digits = formRoom(batch, 24);
    std::to_chars_result end = std::to_chars(digits, digits + 23, (int64_t)integer);
    takeForm(batch, formed, (size_t)(end.ptr - digits));
    return 0;
}

static int formReal(RowBatch *batch, FormedValue *formed, double real, const FormRules &rules, int64_t row,
                    Py_ssize_t column)
{
    // Only NaN is refused here; infinities go on to realForm.
    if (isnan(real))
        return valueFailed(PyExc_ValueError, rules, row, column, "a NaN cannot be written (the file format has none)");
    size_t length = realForm(real, formRoom(batch, REAL_FORM_SIZE));
    takeForm(batch, formed, length);
    return 0;
}

static void formBlob(RowBatch *batch, FormedValue *formed, const void *bytes, size_t size)
{
    // The room has to hold both blobForm's output and the closing NUL: 10 bytes of input ask for
    // 24.
    char *form = formRoom(batch, 2 * size + 4);
    size_t length = blobForm((const unsigned char *)bytes, size, form);
    takeForm(batch, formed, length);
}

static int formBuffer(RowBatch *batch, FormedValue *formed, PyObject *value, const FormRules &rules, int64_t row,
                      Py_ssize_t column)
{
    Py_buffer view;
    // A memoryview with gaps, such as one sliced with a step of 2, fails here, and its BufferError
    // becomes the cause.
    if (PyObject_GetBuffer(value, &view, PyBUF_C_CONTIGUOUS) < 0)
        return valueFailed(PyExc_TypeError, rules, row, column, "the bytes cannot be read as one block");
    // view.len counts bytes, not items. The bytes are turned into the form before the view is
    // released, so the batch need not hold the object.
    formBlob(batch, formed, view.buf, (size_t)view.len);
    PyBuffer_Release(&view);
    return 0;
}

// A text's bytes, NUL-ended, in the object that holds them (which the
// batch then holds too).
static int formText(RowBatch *batch, FormedValue *formed, PyObject *value, const FormRules &rules, int64_t row,
                    Py_ssize_t column)
{
    const char *text = nullptr;
    Py_ssize_t length = 0;
    // As long as holder is value, the text lies in the str itself; otherwise holder is a new bytes
    // object that this function owns and must either hand to the batch or drop.
    PyObject *holder = value;
    // Bytes below 0x80 pair with nothing: an ASCII text needs no check of its pairs.
    bool ascii = PyUnicode_IS_ASCII(value) && rules.code != TEXT_CODEC;
    // A str of the one-byte kind stores its characters as Latin-1 bytes already (é as 0xE9), so it
    // is used without a copy. Codecs reached by name are kept out even for ASCII texts, since they
    // may give other bytes: UTF-16 makes two of an A.
    if (ascii || (rules.code == TEXT_LATIN1 && PyUnicode_KIND(value) == PyUnicode_1BYTE_KIND)) {
        text = (const char *)PyUnicode_1BYTE_DATA(value); // NUL-ended like every str's
        length = PyUnicode_GET_LENGTH(value);
    } else if (rules.code == TEXT_UTF8) {
        text = PyUnicode_AsUTF8AndSize(value, &length); // kept in the str: made once
        if (!text)
            return valueFailed(PyExc_ValueError, rules, row, column, "the str cannot be encoded in UTF-8");
    } else {
        // Under Latin-1 and ASCII, only a str with characters outside the encoding gets this far,
        // so the codec is called for the exception it raises, which becomes the cause.
        const char *encoding = rules.code == TEXT_LATIN1 ? "latin-1" : rules.code == TEXT_ASCII ? "ascii" : rules.encoding;
        holder = PyUnicode_AsEncodedString(value, encoding, "strict");
        if (!holder)
            return valueFailed(PyExc_ValueError, rules, row, column, "the str cannot be encoded");
        if (!PyBytes_Check(holder)) {
            Py_DECREF(holder);
            return valueFailed(PyExc_TypeError, rules, row, column, "the encoding gave no bytes");
        }
        text = PyBytes_AS_STRING(holder);
        length = PyBytes_GET_SIZE(holder);
    }
    // Only a pointer is stored below, so a NUL inside would end the text early. The encoded bytes
    // are searched, not the characters, so UTF-16 output for an A is refused too.
    if (memchr(text, '\0', (size_t)length)) {
        if (holder != value)
            Py_DECREF(holder);
        return valueFailed(PyExc_ValueError, rules, row, column,
                           "a str with a NUL character cannot be written (the file format cannot carry it)");
    }
    // A str in a tuple is held by the tuple, which the batch holds.
    if (holder != value || batch->holdTexts) {
        // A new bytes object passes its own reference to the batch; the caller's str needs one
        // more.
        if (holder == value)
            Py_INCREF(holder);
        batch->held.push_back(holder);
    }
    bool leads = !ascii && checkTextEscapes(text, (size_t)length).needsListedLeads;
    formed->kind = leads ? SEND_TEXT_LEADS : SEND_TEXT;
    formed->text = text;
    return 0;
}

TextCode textCodeOf(const char *encoding)
{
    char name[16];
    size_t n = 0;
    for (const char *p = encoding; *p && n < sizeof name - 1; p++)
        name[n++] = *p == '_' ? '-' : (char)tolower((unsigned char)*p);
    name[n] = '\0';
    // A name of 16 characters or more was cut above, so it is not compared but left to its codec.
    if (strlen(encoding) >= sizeof name)
        return TEXT_CODEC;
    static const struct {
        const char *name;
        TextCode code;
    } names[] = {
        {"utf-8", TEXT_UTF8},      {"utf8", TEXT_UTF8},     {"latin-1", TEXT_LATIN1},
        {"latin1", TEXT_LATIN1},   {"iso-8859-1", TEXT_LATIN1}, {"iso8859-1", TEXT_LATIN1},
        {"ascii", TEXT_ASCII},     {"us-ascii", TEXT_ASCII},
    };
    for (const auto &known : names)
        if (strcmp(name, known.name) == 0)
            return known.code;
    // An alias missing from the list, such as l1, still works: formText hands the name to Python's
    // codecs.
    return TEXT_CODEC;
}

// One value; the common types are told by their type alone, subclasses by
// the slower checks after.
static int formValue(RowBatch *batch, FormedValue *formed, PyObject *value, const FormRules &rules, int64_t row,
                     Py_ssize_t column)
{
    PyTypeObject *type = Py_TYPE(value);
    if (type == &PyLong_Type)
        return formInteger(batch, formed, value, rules, row, column);
    if (type == &PyUnicode_Type)
        return formText(batch, formed, value, rules, row, column);
    if (value == Py_None) {
        formed->kind = SEND_NULL;
        return 0;
    }
    if (type == &PyFloat_Type)
        return formReal(batch, formed, PyFloat_AS_DOUBLE(value), rules, row, column);
    if (type == &PyBytes_Type) {
        formBlob(batch, formed, PyBytes_AS_STRING(value), (size_t)PyBytes_GET_SIZE(value));
        return 0;
    }
    // bool is a subclass of int, so this test must come before PyLong_Check, or True would be
    // written as 1.
    if (PyBool_Check(value))
        return typeFailed(rules, row, column, value);
    if (PyLong_Check(value))
        return formInteger(batch, formed, value, rules, row, column);
    if (PyFloat_Check(value))
        return formReal(batch, formed, PyFloat_AsDouble(value), rules, row, column);
    if (PyUnicode_Check(value))
        return formText(batch, formed, value, rules, row, column);
    if (PyBytes_Check(value) || PyByteArray_Check(value) || PyMemoryView_Check(value))
        return formBuffer(batch, formed, value, rules, row, column);
    return typeFailed(rules, row, column, value);
}

// ---- rows

int formRow(RowBatch *batch, PyObject *row, const FormRules &rules, int64_t rowNumber)
{
    // These are sequences too: without this test the str "abc" would pass as a row of three
    // values.
    if (PyUnicode_Check(row) || PyBytes_Check(row) || PyByteArray_Check(row)) {
        PyErr_Format(PyExc_TypeError, "%U: row %lld: a row is a sequence of values, not a %s", rules.shownPath,
                     (long long)rowNumber, Py_TYPE(row)->tp_name);
        return -1;
    }
    // An exact list or tuple comes back itself with a new reference. Any other iterable, a named
    // tuple included, is copied into a new list and so takes the list path below.
    PyObject *values = PySequence_Fast(row, "a row is a sequence of values");
    if (!values) {
        PyErr_Format(PyExc_TypeError, "%U: row %lld: a row is a sequence of values, not a %s", rules.shownPath,
                     (long long)rowNumber, Py_TYPE(row)->tp_name);
        return -1;
    }
    // These three marks are what a failed value rolls the batch back to.
    size_t first = batch->values.size(), formsUsed = batch->formsUsed, held = batch->held.size();
    // A list is read in place, and an encoder may run Python code that
    // changes it: its length and items are read afresh for every value,
    // and each text's str is held. A tuple cannot change: it holds them.
    bool tuple = PyTuple_CheckExact(values);
    batch->holdTexts = !tuple;
    for (Py_ssize_t column = 0; column < PySequence_Fast_GET_SIZE(values); column++) {
        PyObject *item = PySequence_Fast_GET_ITEM(values, column);
        // Python code run by an encoder could remove the item from the list, so it is kept alive
        // while it is being formed.
        if (!tuple)
            Py_INCREF(item);
        batch->values.emplace_back();
        // The pointer to the new entry stays good during the call because formValue and its
        // helpers grow forms and held, but not values.
        int formed = formValue(batch, &batch->values.back(), item, rules, rowNumber, column);
        if (!tuple)
            Py_DECREF(item);
        if (formed < 0) {
            // The row is left out whole: the batch is as it was.
            batch->values.resize(first);
            batch->formsUsed = formsUsed;
            for (size_t i = held; i < batch->held.size(); i++)
                Py_DECREF(batch->held[i]);
            batch->held.resize(held);
            Py_DECREF(values);
            return -1;
        }
    }
    // One reference to the tuple keeps all its texts alive, which is why formText did not hold
    // them singly.
    if (tuple)
        batch->held.push_back(values); // the reference PySequence_Fast gave
    else
        Py_DECREF(values);
    // A row's values run from the previous row's end to its own: rows of 3 and 2 values give ends
    // 3 and 5, and an empty row repeats the end before it.
    batch->rowEnds.push_back(batch->values.size());
    return 0;
}

void clearBatch(RowBatch *batch)
{
    // The text pointers in values may dangle once these references are gone, so the entries must
    // have been used by now and are cleared along with them. Needs the GIL.
    for (PyObject *object : batch->held)
        Py_DECREF(object);
    batch->held.clear();
    batch->values.clear();
    batch->rowEnds.clear();
    // The buffer keeps its size, so the next batch writes over the old forms without allocating
    // until it needs more.
    batch->formsUsed = 0;
}
