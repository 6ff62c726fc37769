// Running a reader case through each of its inputs and holding the
// reader's answers to the case's checks.
#include "tests/reader_runner/reader_cases.h"
#include "format/value_forms.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

namespace {

// Runs one parsed case against the reader, once for each input kind the case selects, and collects
// the mismatches as text. For each kind runReaderCase builds an InputRun, whose run method opens
// the reader, applies the settings, walks through the checks in order and finally expects the end
// of the input or a repeated error. The reader is reached only through the ReaderCalls table. The
// checks share one reader and so depend on their order: each row or error check moves it forward.
// A growing problem list is how a failed check is noticed, and it ends the run.
const char *inputName[READ_KINDS] = {"file", "buffer", "one byte at a time", "odd chunks"};

// A stream over the case's input, in the chunk sizes of its kind.
struct Stream {
    // Borrowed from the case, which must outlive the stream.
    const std::string *bytes;
    // Offset of the next byte to hand out; it never passes the end of the input.
    size_t at;
    ReaderInputKind kind;
    size_t chunk; // the next of chunkSizes
    bool fails;
    // Number of bytes delivered before the reads start to fail; used only when fails is set.
    uint64_t failAt;
};

// Uneven sizes make the chunk borders fall at varying places in the input. The list is used in a
// circle, so the eighth read asks for 7 bytes again.
const size_t chunkSizes[] = {7, 1, 13, 3, 251, 2, 61};

// Gives the number of bytes copied, 0 at the end of the input and -1 for a staged failure. With
// failAt 10, a longer input and a roomy buffer, the chunked reads give 7, 1 and 2 bytes, the last
// cut down from 13, and then -1.
ptrdiff_t ASCII_SERVER_CALL readStream(void *context, void *buffer, size_t size)
{
    Stream *s = (Stream *)context;
    if (s->fails && s->at >= s->failAt)
        return -1;
    size_t take = s->kind == READ_BYTES ? 1 : chunkSizes[s->chunk++ % (sizeof chunkSizes / sizeof *chunkSizes)];
    size_t left = s->bytes->size() - s->at;
    if (take > size)
        take = size;
    if (take > left)
        take = left;
    // Stops exactly at failAt, so that the bytes before it are all delivered and the failure comes
    // at the same offset whatever the chunk sizes. The subtraction cannot wrap, as at >= failAt
    // has already returned.
    if (s->fails && take > s->failAt - s->at)
        take = (size_t)(s->failAt - s->at);
    memcpy(buffer, s->bytes->data() + s->at, take);
    s->at += take;
    return (ptrdiff_t)take;
}

std::string hexOfBytes(const char *bytes, size_t length)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < length; i++) {
        if (i)
            text += ' ';
        // The cast matters where char is signed: a byte such as E9 would otherwise be negative and
        // index outside the digits.
        text += digits[(unsigned char)bytes[i] >> 4];
        text += digits[(unsigned char)bytes[i] & 15];
    }
    return text;
}

// The names are indexed by the form's value, so their order has to follow the ASCII_FORM_
// constants. Other values give "?", which keeps a wrong answer from the reader printable.
const char *formName(int form)
{
    static const char *names[] = {"NULL", "INTEGER", "REAL", "TEXT", "BLOB"};
    return form >= 0 && form <= 4 ? names[form] : "?";
}

// Bytes are shown in hex so that control characters and broken text stay readable in a message: an
// unquoted AB becomes "u hex(41 42)".
std::string describeFields(const ascii_field *fields, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; i++)
        text += std::string(i ? " " : "") + (fields[i].quoted ? "q" : "u") + " hex(" +
                hexOfBytes(fields[i].bytes, fields[i].length) + ")";
    return count ? text : "no fields";
}

std::string describeExpected(const std::vector<ReaderCaseField> &fields)
{
    std::string text;
    for (size_t i = 0; i < fields.size(); i++) {
        text += std::string(i ? " " : "") + (fields[i].quoted ? "q" : "u") + " hex(" +
                hexOfBytes(fields[i].bytes.data(), fields[i].bytes.size()) + ")";
        // A form is printed only when the case asks for one.
        if (fields[i].form != FORM_ANY)
            text += std::string(" ") + formName(fields[i].form);
    }
    return text;
}

std::string describePosition(const ascii_reader_position &at)
{
    // Three numbers of up to 20 digits, one of up to 10 and 25 other characters come to 95, so the
    // text fits.
    char text[128];
    snprintf(text, sizeof text, "offset %" PRIu64 " line %" PRIu64 " row %" PRIu64 " field %u", at.offset, at.line,
             at.row, (unsigned)at.field);
    return text;
}

bool samePosition(const ascii_reader_position &a, const ascii_reader_position &b)
{
    return a.offset == b.offset && a.line == b.line && a.row == b.row && a.field == b.field;
}

// Serves a single pass over the case with a single input kind. It holds references to the case and
// the calls, so both must outlive it.
class InputRun {
public:
    InputRun(const ReaderCase &c, ReaderInputKind kind, const ReaderCalls &calls, std::vector<std::string> *problems)
        : c_(c), kind_(kind), calls_(calls), problems_(problems)
    {
    }

    void run(const std::string &scratchPath);

private:
    // The input kind is part of the message because the same case line can pass with one input and
    // fail with another.
    void problem(int line, const std::string &what)
    {
        problems_->push_back(c_.file + ":" + std::to_string(line) + " " + c_.name + ", read from " +
                             inputName[kind_] + ": " + what);
    }
    // Asks the reader for its current error, so it needs an open reader and must be called before
    // another call changes that error.
    std::string errorNow() const
    {
        const ascii_reader_error *e = calls_.error(reader_);
        return "error " + std::to_string(e->code) + " (" + e->message + ") at " + describePosition(e->at);
    }
    bool open(const std::string &scratchPath);
    bool settle();
    void checkForms(int line, const ascii_field &field, int expectedForm);
    void checkFields(int line, const ascii_field *fields, size_t count, const std::vector<ReaderCaseField> &expected);
    void checkHeader(const ReaderCheck &check);
    void checkRow(const ReaderCheck &check);
    void checkError(const ReaderCheck &check);
    void checkLocked(const ReaderCheck &check);
    void checkTheEnd();

    const ReaderCase &c_;
    ReaderInputKind kind_;
    const ReaderCalls &calls_;
    // Holds the problems of this run alone. The run compares its size before and after a check to
    // see whether the check failed.
    std::vector<std::string> *problems_;
    ascii_reader *reader_ = 0;
    Stream stream_ = {0, 0, READ_BYTES, 0, false, 0};
    int sticky_ = 0; // the error every later call must give again
};

bool InputRun::open(const std::string &scratchPath)
{
    int result = ASCII_READER_ERR_ARGUMENT;
    switch (kind_) {
    case READ_FILE: {
        // Binary mode keeps line ends as the case wrote them; a translated newline would shift the
        // expected offsets.
        FILE *file = fopen(scratchPath.c_str(), "wb");
        bool written = file && fwrite(c_.input.data(), 1, c_.input.size(), file) == c_.input.size();
        // Buffered bytes may reach the disk only at the close, so a failed close counts as a
        // failed write.
        if (file && fclose(file) != 0)
            written = false;
        if (!written) {
            problem(c_.line, "cannot write the scratch file " + scratchPath);
            return false;
        }
        result = calls_.openFile(scratchPath.c_str(), &reader_);
        break;
    }
    case READ_BUFFER:
        result = calls_.openBuffer(c_.input.data(), c_.input.size(), &reader_);
        break;
    default:
        // Both stream kinds come here and differ only in the chunk size readStream picks. The
        // stream is a member, not a local, because the reader keeps calling back with its address
        // after open has returned.
        stream_ = {&c_.input, 0, kind_, 0, c_.streamFails, c_.failAt};
        result = calls_.openStream(readStream, &stream_, &reader_);
        break;
    }
    // A success code without a reader is treated as a failure too, since the later checks use the
    // reader.
    if (result != ASCII_READER_OK || !reader_) {
        problem(c_.line, "the open gave " + std::to_string(result));
        return false;
    }
    return true;
}

// The case's settings, before reading begins.
bool InputRun::settle()
{
    int result;
    // Without flags the call is skipped, so such a case runs on the reader's own defaults.
    if (c_.flags && (result = calls_.setFlags(reader_, c_.flags)) != ASCII_READER_OK) {
        problem(c_.line, "ascii_readerSetFlags gave " + std::to_string(result));
        return false;
    }
    if (c_.hasReplacements) {
        result = calls_.setReplacements(reader_, c_.fromChars.c_str(), c_.toChars.c_str());
        // A case can demand that the list is refused. The run then goes on, and the checks that
        // follow see how the reader behaves after the refusal.
        int expected = c_.replacementsRefused ? ASCII_READER_ERR_ARGUMENT : ASCII_READER_OK;
        if (result != expected) {
            problem(c_.line, "ascii_readerSetReplacements gave " + std::to_string(result) + ", not " +
                                 std::to_string(expected));
            return false;
        }
    }
    if (c_.rowLimit && (result = calls_.setRowLimit(reader_, c_.rowLimit)) != ASCII_READER_OK) {
        problem(c_.line, "ascii_readerSetRowLimit gave " + std::to_string(result));
        return false;
    }
    if (c_.hasFieldLimit && (result = calls_.setFieldLimit(reader_, c_.fieldLimit)) != ASCII_READER_OK) {
        problem(c_.line, "ascii_readerSetFieldLimit gave " + std::to_string(result));
        return false;
    }
    return true;
}

// The form the reader gives agrees with the value calls, and a value,
// written again in ascii-export's form, gives the field's bytes.
void InputRun::checkForms(int line, const ascii_field &field, int expectedForm)
{
    // Copied by length, so zero bytes inside the field take part in the comparison at the end.
    std::string bytes(field.bytes, field.length);
    int form = calls_.fieldForm(&field);
    if (expectedForm != FORM_ANY && form != expectedForm) {
        problem(line, "hex(" + hexOfBytes(field.bytes, field.length) + ") is " + formName(form) + ", not " +
                          formName(expectedForm));
        return;
    }
    int64_t integer = 0;
    double real = 0;
    size_t blobSize = 0;
    bool isInteger = calls_.fieldInteger(&field, &integer) == ASCII_READER_OK;
    bool isReal = calls_.fieldReal(&field, &real) == ASCII_READER_OK;
    // A first call without a buffer asks for the size. An empty BLOB succeeds with size 0, while a
    // longer one may report an error for lack of room but still gives its size, so either sign
    // counts as a BLOB.
    int blobResult = calls_.fieldBlob(&field, 0, 0, &blobSize);
    bool isBlob = blobResult == ASCII_READER_OK || blobSize > 0;
    // Each value call must succeed for its own form and fail for the others. A TEXT field, for
    // example, has to be turned down by all three.
    if (isInteger != (form == ASCII_FORM_INTEGER) || isReal != (form == ASCII_FORM_REAL) ||
        isBlob != (form == ASCII_FORM_BLOB)) {
        problem(line, "hex(" + hexOfBytes(field.bytes, field.length) + ") is " + formName(form) +
                          " but the value calls take it as an integer " + std::to_string(isInteger) + ", a real " +
                          std::to_string(isReal) + ", a BLOB " + std::to_string(isBlob));
        return;
    }
    std::string again;
    if (isInteger) {
        char text[32];
        snprintf(text, sizeof text, "%" PRId64, integer);
        again = text;
    } else if (isReal) {
        char text[REAL_FORM_SIZE];
        again.assign(text, realForm(real, text));
    } else if (isBlob) {
        // One byte more than needed, so that data() points to real storage even for an empty BLOB.
        std::vector<unsigned char> blob(blobSize + 1);
        size_t size = 0;
        // One byte too few must be refused. The test is skipped for an empty BLOB, where blobSize
        // - 1 would wrap round to a huge size.
        if (blobSize && calls_.fieldBlob(&field, blob.data(), blobSize - 1, &size) != ASCII_READER_ERR_ARGUMENT)
            problem(line, "a BLOB is written into too small a room");
        if (calls_.fieldBlob(&field, blob.data(), blobSize, &size) != ASCII_READER_OK || size != blobSize) {
            problem(line, "the BLOB's bytes cannot be had");
            return;
        }
        // Room for two hex digits per byte and three characters around them: a BLOB of 4 bytes
        // takes 11.
        std::vector<char> text(2 * size + 3);
        again.assign(text.data(), blobForm(blob.data(), size, text.data()));
    } else {
        // NULL and TEXT have no value call here, so there is nothing to write back.
        return;
    }
    if (again != bytes)
        problem(line, "hex(" + hexOfBytes(field.bytes, field.length) + ") as a " + formName(form) +
                          " value is written again as hex(" + hexOfBytes(again.data(), again.size()) + ")");
}

void InputRun::checkFields(int line, const ascii_field *fields, size_t count,
                           const std::vector<ReaderCaseField> &expected)
{
    // The loop below stops at the first difference, and it does not start when the counts differ,
    // so expected[i] stays in range.
    bool same = count == expected.size() && (count == 0 || fields);
    // quoted must be exactly 0 or 1, not merely true. Empty fields skip memcmp, so their pointer
    // is not used.
    for (size_t i = 0; same && i < count; i++)
        same = fields[i].quoted == (expected[i].quoted ? 1 : 0) && fields[i].length == expected[i].bytes.size() &&
               (fields[i].length == 0 || memcmp(fields[i].bytes, expected[i].bytes.data(), fields[i].length) == 0);
    if (!same) {
        problem(line, "the row is " + describeFields(fields, count) + ", not " + describeExpected(expected));
        return;
    }
    // Forms are looked at only once the bytes agree; otherwise one wrong field would be reported
    // twice.
    for (size_t i = 0; i < count; i++)
        checkForms(line, fields[i], expected[i].form);
}

void InputRun::checkHeader(const ReaderCheck &check)
{
    const ascii_header *header = calls_.header(reader_);
    if (check.kind == CHECK_NO_HEADER) {
        if (header)
            problem(check.line, std::string("a header of table ") + header->tableName);
        return;
    }
    if (!header) {
        problem(check.line, "no header; " + errorNow());
        return;
    }
    // A wrong table name does not end the check, so wrong columns are reported along with it. A
    // wrong column count does, because the loop below would index past the shorter list.
    if (check.tableName != header->tableName)
        problem(check.line, std::string("the table is ") + header->tableName + ", not " + check.tableName);
    if (header->columnCount != check.columns.size()) {
        problem(check.line, std::to_string(header->columnCount) + " columns, not " +
                                std::to_string(check.columns.size()));
        return;
    }
    for (size_t i = 0; i < check.columns.size(); i++) {
        const ascii_column &got = header->columns[i];
        const ReaderCaseColumn &expected = check.columns[i];
        // The reader's notNull must be exactly 1 to count as set.
        if (expected.name != got.name || expected.type != got.type || expected.notNull != (got.notNull == 1))
            problem(check.line, "column " + std::to_string(i + 1) + " is " + got.name + " " + got.type +
                                    (got.notNull ? " NOT NULL" : "") + ", not " + expected.name + " " +
                                    expected.type + (expected.notNull ? " NOT NULL" : ""));
    }
}

void InputRun::checkRow(const ReaderCheck &check)
{
    // A "rows 3" check reads three rows and holds each against the same fields, stopping at the
    // first that differs.
    for (uint64_t time = 1; time <= check.repeat; time++) {
        const ascii_field *fields = 0;
        size_t count = 0;
        int result = calls_.nextRow(reader_, &fields, &count);
        std::string which = check.repeat > 1 ? " (row " + std::to_string(time) + " of them)" : "";
        if (result != ASCII_READER_ROW) {
            problem(check.line, "no row but " + std::to_string(result) + "; " + errorNow() + which);
            return;
        }
        size_t before = problems_->size();
        checkFields(check.line, fields, count, check.fields);
        // A row that was read must also leave the error state clear, with code OK and an empty
        // message, not a null one.
        const ascii_reader_error *e = calls_.error(reader_);
        if (e->code != ASCII_READER_OK || strcmp(e->message, "") != 0)
            problem(check.line, "a row, with " + errorNow());
        if (problems_->size() != before) {
            // The row's number is added to the last message only, even if this row gave several.
            problems_->back() += which;
            return;
        }
    }
}

// Reads on by one row and expects it to fail with the given code, at exactly the given position
// and with a message.
void InputRun::checkError(const ReaderCheck &check)
{
    const ascii_field *fields = 0;
    size_t count = 0;
    int result = calls_.nextRow(reader_, &fields, &count);
    if (result != check.code) {
        std::string got = result == ASCII_READER_ROW ? "the row " + describeFields(fields, count)
                                                     : std::to_string(result) + "; " + errorNow();
        problem(check.line, "not error " + std::to_string(check.code) + " but " + got);
        return;
    }
    const ascii_reader_error *e = calls_.error(reader_);
    if (e->code != check.code || !samePosition(e->at, check.at))
        problem(check.line, "the " + errorNow() + ", not at " + describePosition(check.at));
    if (!e->message || !e->message[0])
        problem(check.line, "an error with no message");
    // A FIELD_COUNT error still hands out the row, and reading may go on after it, so sticky_ is
    // left alone. Other errors must come without fields and are remembered for checkTheEnd.
    if (check.code == ASCII_READER_ERR_FIELD_COUNT)
        checkFields(check.line, fields, count, check.fields);
    else if (count != 0)
        problem(check.line, "an error with " + std::to_string(count) + " fields");
    else
        sticky_ = check.code;
}

// Belongs after a check that has read something. The arguments are ones that ask for little or no
// change, so the refusal has to come from the reader's state and not from a bad value.
void InputRun::checkLocked(const ReaderCheck &check)
{
    if (calls_.setFlags(reader_, c_.flags) != ASCII_READER_ERR_ARGUMENT)
        problem(check.line, "the flags can be set after reading began");
    if (calls_.setReplacements(reader_, "", "") != ASCII_READER_ERR_ARGUMENT)
        problem(check.line, "the replacement list can be set after reading began");
    if (calls_.setRowLimit(reader_, 0) != ASCII_READER_ERR_ARGUMENT)
        problem(check.line, "the row limit can be set after reading began");
    if (calls_.setFieldLimit(reader_, 0) != ASCII_READER_ERR_ARGUMENT)
        problem(check.line, "the field limit can be set after reading began");
}

// After the last check: the end of the input, or the error again.
void InputRun::checkTheEnd()
{
    int expected = sticky_ ? sticky_ : ASCII_READER_END;
    // Asked twice, because the end or the error must stay the answer and not show up just once.
    // count starts at 1 so that a reader that fails to set it to 0 is caught.
    for (int time = 0; time < 2; time++) {
        const ascii_field *fields = 0;
        size_t count = 1;
        int result = calls_.nextRow(reader_, &fields, &count);
        if (result != expected || count != 0) {
            std::string got = result == ASCII_READER_ROW ? "the row " + describeFields(fields, count)
                                                         : std::to_string(result) + "; " + errorNow();
            problem(c_.line, "after the last check, not " + std::to_string(expected) + " but " + got);
            return;
        }
    }
}

void InputRun::run(const std::string &scratchPath)
{
    if (open(scratchPath) && settle()) {
        for (const ReaderCheck &check : c_.checks) {
            size_t before = problems_->size();
            switch (check.kind) {
            case CHECK_HEADER:
            case CHECK_NO_HEADER: checkHeader(check); break;
            case CHECK_ROW: checkRow(check); break;
            case CHECK_ERROR: checkError(check); break;
            case CHECK_LOCKED: checkLocked(check); break;
            case CHECK_POSITION: {
                ascii_reader_position at;
                // Asks about the row read last without moving on, so an "at" check belongs after
                // the row it describes.
                calls_.rowPosition(reader_, &at);
                if (!samePosition(at, check.at))
                    problem(check.line, "the row is at " + describePosition(at) + ", not " +
                                            describePosition(check.at));
                break;
            }
            }
            if (problems_->size() != before)
                break; // the checks after a wrong answer would only echo it
        }
        // Skipped after a problem, when the reader may have stopped anywhere in the input.
        // Otherwise it catches rows that the case does not mention.
        if (problems_->empty())
            checkTheEnd();
    }
    // Reached on the failure paths as well, so a reader that was opened but refused a setting is
    // still closed. The scratch file is removed only after the close, as the reader may hold it
    // open until then.
    calls_.close(reader_);
    if (kind_ == READ_FILE)
        remove(scratchPath.c_str());
}

} // namespace

void runReaderCase(const ReaderCase &c, const ReaderCalls &calls, const std::string &scratchPath,
                   std::vector<std::string> *problems)
{
    for (int kind = 0; kind < READ_KINDS; kind++) {
        if (!c.inputs[kind])
            continue;
        // Each kind gets an empty list of its own. With a shared one, a problem from the file
        // input would make the runs after it skip their end check.
        std::vector<std::string> found;
        InputRun(c, (ReaderInputKind)kind, calls, &found).run(scratchPath);
        problems->insert(problems->end(), found.begin(), found.end());
    }
}
