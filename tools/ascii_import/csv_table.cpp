/*
 * Turns one table file into one CSV file and leaves in its CsvTable what the run reports and the
 * schema script is made from. convertTable checks the name and the target, opens the reader,
 * fetches the first row and settles the columns, then streams the rows into a temporary file. That
 * file takes the CSV's name only when the reader has ended well and the buffer is written out. A
 * Conversion carries the reader, the row at hand and the output through these steps; one that
 * returns false has already set the table's outcome.
 */
#include "tools/ascii_import/csv_table.h"

#include "ascii_reader.h"
#include "tools/ascii_import/csv_out.h"
#include "tools/ascii_import/reader_places.h"
#include "tools/ascii_import/schema_script.h"
#include "tools/ascii_import/table_input.h"
#include "tools/common/overwrite.h"
#include "tools/common/replace_file.h"

#include <sqlite3.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

// A row may take up to three bytes in the file for every byte of its
// values, and no value is longer than SQLite's default limit of a billion
// bytes: a longer row is refused before it fills memory.
#define CSV_ROW_LIMIT ((size_t)3 * 1000000000u + (1u << 20))

// No row may have more fields than a table of a new SQLite connection may
// have columns: the load into a database holds a file to as much.
static size_t csvFieldLimit()
{
    static size_t limit;
    // Zero stands for not asked yet; the throwaway connection is opened for the first call, and
    // later calls reuse the answer.
    if (!limit) {
        sqlite3 *db = 0;
        // A new limit of -1 changes nothing and returns the present one.
        int columns = sqlite3_open(":memory:", &db) == SQLITE_OK ? sqlite3_limit(db, SQLITE_LIMIT_COLUMN, -1) : 0;
        // Also needed when the open failed, since SQLite may hand out a handle even then; closing
        // a null one does nothing.
        sqlite3_close(db);
        limit = columns > 0 ? (size_t)columns : 2000; // SQLite's default
    }
    return limit;
}

static void fail(CsvTable *table, const std::string &why)
{
    table->outcome = CSV_FAILED;
    table->why = why;
}

// Bytes for a message, such as "C3 28". At most eight are shown: ten bytes give eight pairs and "
// ...".
static std::string hexBytes(const char *bytes, size_t length)
{
    static const size_t shownMost = 8;
    std::string text;
    for (size_t i = 0; i < length && i < shownMost; i++) {
        // A space, two digits and the NUL.
        char pair[4];
        snprintf(pair, sizeof pair, "%s%02X", i ? " " : "", (unsigned char)bytes[i]);
        text += pair;
    }
    return length > shownMost ? text + " ..." : text;
}

// What is being read and written, while a table is.
struct Conversion {
    const CsvRun *run;
    CsvTable *table;
    TableInput input;
    ascii_reader *reader = 0; // input's
    const ascii_header *header = 0;
    const ascii_field *row = 0;
    size_t count = 0;
    size_t firstCount = 0; // the first row's fields
    // The reader's last answer. While it is ASCII_READER_ROW, row and count hold a row not yet
    // written: startReading leaves the first one here and writeRows begins with it.
    int rc = ASCII_READER_END;
    CsvOut out;
};

// The file's columns, from the first that has them: the schema file's
// statements, the header, the first row.
static bool settleColumns(Conversion *c)
{
    CsvTable *table = c->table;
    // A plan without columns counts as none, and the header is tried next.
    if (table->plan && !table->plan->columns.empty()) {
        for (const FileColumn &from : table->plan->columns) {
            CsvColumn column;
            column.name = from.name;
            column.type = from.type;
            column.notNull = from.notNull;
            table->columns.push_back(column);
        }
    } else if (c->header) {
        for (size_t i = 0; i < c->header->columnCount; i++) {
            CsvColumn column;
            column.name = c->header->columns[i].name;
            column.type = c->header->columns[i].type;
            column.notNull = c->header->columns[i].notNull != 0;
            table->columns.push_back(column);
        }
    } else if (c->rc == ASCII_READER_ROW) {
        // Names are made up, column1, column2 and so on; type and notNull keep their defaults.
        for (size_t i = 0; i < c->count; i++) {
            CsvColumn column;
            column.name = "column" + std::to_string(i + 1);
            table->columns.push_back(column);
        }
    } else {
        fail(table, "the file holds no rows, and neither schema.sql nor a header gives the table's columns");
        return false;
    }
    // Can differ only when the columns came from the schema file; those taken from the header
    // match by construction.
    if (c->header && c->header->columnCount != table->columns.size()) {
        fail(table, "its header names " + std::to_string(c->header->columnCount) + " columns; its block in " +
                        SCHEMA_FILE_NAME " makes " + std::to_string(table->columns.size()));
        return false;
    }
    // The names go into the CSV as they are, without the conversion the texts get, so they have to
    // be UTF-8 already.
    for (const CsvColumn &column : table->columns)
        if (!isUtf8(column.name)) {
            fail(table, "its column " + column.name + " has a name that is not UTF-8");
            return false;
        }
    return true;
}

static void writeHeaderLine(Conversion *c)
{
    // Through csvText, so a name with a comma or a quote in it is quoted like any text.
    for (const CsvColumn &column : c->table->columns)
        csvText(&c->out, column.name.data(), column.name.size());
    csvEndRow(&c->out);
}

// One field into the CSV by its form, noted in its column's values. False
// when a text does not convert (strict mode).
static bool writeField(Conversion *c, size_t index)
{
    const ascii_field &field = c->row[index];
    // The index is in range because writeRows has compared the row's count with the number of
    // columns.
    ColumnValues *values = &c->table->columns[index].values;
    // Quotes settle the kind: a quoted "12" is a text, a bare 12 an integer. A bare field is tried
    // as NULL, integer, real and BLOB in turn, and is a text when none fits.
    if (!field.quoted) {
        int64_t number;
        double real;
        if (field.length == 0) {
            csvBare(&c->out, 0, 0);
            values->nulls = true;
            return true;
        }
        if (ascii_readerFieldInteger(&field, &number) == ASCII_READER_OK) {
            csvBare(&c->out, field.bytes, field.length);
            noteInteger(values, number);
            return true;
        }
        if (ascii_readerFieldReal(&field, &real) == ASCII_READER_OK) {
            // The field's own digits are copied. The parsed value serves only as the test, so no
            // digit is lost to rounding.
            csvBare(&c->out, field.bytes, field.length);
            values->reals = true;
            return true;
        }
        if (ascii_readerFieldForm(&field) == ASCII_FORM_BLOB) {
            // Leaves off the two bytes before the digits and the quote after them: X'0AFF' has
            // length 7, and its 7 - 3 = 4 digits start at byte 2.
            csvBlob(&c->out, field.bytes + 2, field.length - 3);
            values->blobs = true;
            return true;
        }
    }
    values->texts = true;
    TextResult text;
    convertText(c->table->code, field.bytes ? field.bytes : "", field.length, &text);
    if (text.bad) {
        fail(c->table, rowPlace(c->reader) + ", column " + c->table->columns[index].name + ": the bytes " +
                           hexBytes(field.bytes + text.badAt, text.badLength) + " at byte " +
                           std::to_string(text.badAt) + " of the text are no " + c->table->code->name +
                           " (--encoding-errors=replace puts U+FFFD for them)");
        return false;
    }
    if (text.replaced) {
        // Looked at before the count is raised, so the place kept is that of the first text with a
        // replacement.
        if (c->table->replaced == 0)
            c->table->firstReplaced = rowPlace(c->reader) + ", column " + c->table->columns[index].name;
        c->table->replaced += (int64_t)text.replaced;
    }
    // csvText writes the field, so it has to stay the left operand, which runs for every text. The
    // count goes up only when it returns true, and the place is kept the first time.
    if (csvText(&c->out, text.bytes, text.length) && c->table->endMarkerLines++ == 0)
        c->table->firstEndMarker = rowPlace(c->reader) + ", column " + c->table->columns[index].name;
    return true;
}

static bool writeRows(Conversion *c)
{
    CsvTable *table = c->table;
    size_t expected = table->columns.size();
    while (c->rc == ASCII_READER_ROW) {
        // Checked before any field is written, and for the first row too; writeField indexes the
        // columns on the strength of it.
        if (c->count != expected) {
            fail(table, rowPlace(c->reader) + " has " + valuesText(c->count) + "; the table " + table->table +
                            " has " + std::to_string(expected) + " columns");
            return false;
        }
        for (size_t i = 0; i < c->count; i++)
            if (!writeField(c, i))
                return false;
        csvEndRow(&c->out);
        table->rows++;
        if (progressDue(c->run->progress, table->rows)) {
            ascii_reader_position at;
            ascii_readerRowPosition(c->reader, &at);
            progressRowAt(c->run->progress, table->rows, (int64_t)at.offset);
        }
        // Replaces row and count, so it comes after the last use of the present row.
        c->rc = ascii_readerNextRow(c->reader, &c->row, &c->count);
    }
    std::string why;
    // The loop stops at any answer but a row, an error as well as the end; rowsEnded tells which
    // it was. An empty file comes straight here.
    if (!rowsEnded(c->reader, c->header, c->rc, c->count, c->firstCount, &why)) {
        fail(table, why);
        return false;
    }
    return true;
}

// Reads the header and the first row; false, failing the table, when the
// file cannot be read that far.
static bool startReading(Conversion *c, const std::string &source)
{
    std::string why;
    if (!openTableInput(source, CSV_ROW_LIMIT, csvFieldLimit(), &c->input, &why)) {
        fail(c->table, "cannot be opened: " + why);
        return false;
    }
    const PlannedObject *plan = c->table->plan;
    if (plan && !fileMatchesBlock(*c->run->script, plan->order, c->input.fd, source, &why)) {
        fail(c->table, why);
        return false;
    }
    c->reader = c->input.reader;
    c->header = ascii_readerHeader(c->reader);
    // A file may do without a header. A null header is a failure only when the reader has an error
    // to go with it.
    if (!c->header && ascii_readerError(c->reader)->code != ASCII_READER_OK) {
        fail(c->table, readerFailure(c->reader));
        return false;
    }
    c->rc = ascii_readerNextRow(c->reader, &c->row, &c->count);
    c->firstCount = c->count;
    // A wrong field count is let through here: writeRows then skips its loop and hands both counts
    // to rowsEnded. Other errors fail the table at once.
    if (c->rc < 0 && c->rc != ASCII_READER_ERR_FIELD_COUNT) {
        fail(c->table, readerFailure(c->reader));
        return false;
    }
    return true;
}

// Whether DIR/NAME.csv may be written: not a link, a folder or the table
// file itself, and, when it exists, the user's answer.
static bool mayWrite(const CsvRun &run, CsvTable *table, const std::string &path, Target *target)
{
    FileIdentity from = fileIdentity(run.options->outDir + "/" + table->fileName);
    from.called = "the table file it is made from";
    std::string why;
    if (!checkTarget(path, from, target, &why)) {
        fail(table, path + " " + why);
        return false;
    }
    // Nothing to replace, so nothing to ask.
    if (!target->exists)
        return true;
    switch (askAboutFile("ascii-import", path, run.options->overwrite, run.terminal)) {
    case FILE_REPLACE:
        return true;
    case FILE_KEEP:
        // No reason is given with it, as keeping the file is the user's choice and no failure.
        table->outcome = CSV_KEPT;
        return false;
    case FILE_CANCEL:
        table->outcome = CSV_CANCELLED;
        table->why = path + " exists; cancelled";
        return false;
    case FILE_UNANSWERED:
        fail(table, path + " exists and there is no terminal to ask; not replaced");
        table->unanswered = true;
        return false;
    }
    return false;
}

void convertTable(const CsvRun &run, CsvTable *table)
{
    std::string why;
    if (!pgNameFits(table->table, &why)) {
        fail(table, "the table's name " + why);
        return;
    }
    if (table->plan && !table->plan->failure.empty()) {
        fail(table, table->plan->failure);
        return;
    }
    const std::string &folder = run.options->csvDir;
    std::string path = folder + "/" + table->fileName;
    Target target;
    // Settled before the table file is opened, so a file that is to be kept costs no reading. The
    // outcome is set already.
    if (!mayWrite(run, table, path, &target))
        return;

    Conversion c;
    c.run = &run;
    c.table = table;
    Temporary temporary;
    // In this order: settleColumns may need the header or the first row that startReading fetched.
    bool good = startReading(&c, run.options->outDir + "/" + table->fileName) && settleColumns(&c);
    // Reserved once the columns are known, so a file that cannot be read that far takes no
    // temporary.
    if (good && !reserveTemporary(run.work, table->fileName, &temporary, &why)) {
        fail(table, why);
        good = false;
    }
    bool started = good; // the progress line has the table
    if (good) {
        progressStartFile(run.progress, table->fileName.c_str(), c.input.bytes);
        csvStart(&c.out, temporary.fd); // written through the descriptor of the file made
        writeHeaderLine(&c);
        good = writeRows(&c);
        // writeRows does not look at write errors. A full disk, met at whatever row, shows up in
        // this last flush, which also sets the errno used in the message.
        if (good && !csvFlush(&c.out)) {
            fail(table, "cannot write " + path + ": " + strerror(errno));
            good = false;
        }
    }
    // Until here the CSV's own name has not been touched; a failure at any earlier step leaves an
    // existing file whole.
    if (good && !commitTemporary(&temporary, table->fileName, target.mode, &why)) {
        fail(table, path + " " + why);
        good = false;
    }
    if (good) {
        table->outcome = CSV_WRITTEN;
        table->bytes = c.out.bytes;
    } else {
        // Reached also when no temporary was reserved, so it has to accept one that is still in
        // its first state.
        discardTemporary(&temporary); // DIR's file stays as it was
    }
    closeTableInput(&c.input);
    // progressEnd pairs with progressStartFile: a table that failed before its line began must not
    // end one.
    if (started) {
        TableResult finished;
        finished.fileName = table->fileName;
        finished.outcome = good ? TABLE_WRITTEN : TABLE_FAILED;
        finished.rows = table->rows;
        finished.bytes = table->bytes;
        progressEnd(run.progress, finished);
    }
}
