// The workload's values as the library's file gives them back, worked out
// per pool value by a plain walk of the format's reading rules, and the
// standard comma-separated file of the same rows.
#include "bench/read_values.h"

#include "format/double_byte.h"

#include <stdio.h>
#include <string.h>

// One value's bytes as the file holds them (with its quotes, if any).
static bool readBack(const std::string &field, const unsigned char inverse[256], ReadValue &value,
                     std::string &why)
{
    const unsigned char *b = (const unsigned char *)field.data();
    size_t end = field.size();
    size_t i = 0;
    // An empty value counts as unquoted and gives one empty piece.
    value.quoted = end > 0 && b[0] == '"';
    value.pieces.assign(1, std::string());
    if (value.quoted) {
        // A lone quote would pass as its own closing quote, hence the test of the length.
        if (end < 2 || b[end - 1] != '"') {
            why = "a quoted value without its closing quote";
            return false;
        }
        i = 1;
        // For a quoted value, end is now the index of the closing quote, so i + 1 == end means
        // that this quote comes next.
        end--;
    }
    std::string *piece = &value.pieces.back();
    while (i < end) {
        unsigned char c = b[i];
        if (i + 1 < end && isPairOf(c, b[i + 1])) {
            // A pair is taken whole: a backslash as its trail is no escape.
            piece->append((const char *)b + i, 2);
            i += 2;
        } else if (c == '\\') {
            if (i + 1 == end) {
                why = "a backslash at a value's end";
                return false;
            }
            unsigned char escaped = b[i + 1];
            size_t taken = 2;
            // A backslash before CR LF escapes the two as one line end: three bytes are taken and
            // one LF is given.
            if (escaped == '\r' && i + 2 < end && b[i + 2] == '\n') {
                escaped = '\n';
                taken = 3;
            }
            *piece += (char)inverse[escaped];
            i += taken;
        } else if (c == '\r' && i + 1 < end && b[i + 1] == '\n' && value.quoted) {
            *piece += '\n';
            // Inside quotes a CR LF is data and comes back as a single LF. Testing this first
            // leaves only unquoted line ends to the next branch, which splits the row.
            i += 2;
        } else if ((c == '\r' && i + 1 < end && b[i + 1] == '\n') || (c == '\n' && !value.quoted)) {
            // The row ends here; what follows starts the next one.
            i += c == '\r' ? 2 : 1;
            if (i < end && b[i] == '"') {
                why = "a quote that would open the next row's first value";
                return false;
            }
            value.pieces.push_back(std::string());
            // push_back may move the strings, so the pointer is taken again. An unquoted a LF b
            // gives the pieces a and b; a line end as the last byte leaves an empty last piece.
            piece = &value.pieces.back();
        } else if (value.quoted && c == '"' &&
                   (i + 1 == end || b[i + 1] == ',' || b[i + 1] == '\n' ||
                    (b[i + 1] == '\r' && i + 2 < end && b[i + 2] == '\n'))) {
            why = "a quote that would close the value early";
            return false;
        } else if (!value.quoted && c == ',') {
            why = "a comma in an unquoted value";
            return false;
        } else {
            *piece += (char)c;
            // Bytes without a rule of their own are kept as they are, such as a lone CR, or an LF
            // or comma inside quotes.
            i++;
        }
    }
    return true;
}

bool readBackPools(const Workload &work, ReadValues &values, std::string &why)
{
    // The table starts as the identity, so an escaped quote, comma or backslash stands for itself;
    // then t is mapped to TAB and r to CR.
    unsigned char inverse[256];
    for (unsigned byte = 0; byte < 256; byte++)
        inverse[byte] = (unsigned char)byte;
    for (size_t k = 0; READ_FROM_CHARS[k]; k++)
        inverse[(unsigned char)READ_TO_CHARS[k]] = (unsigned char)READ_FROM_CHARS[k];
    for (int c = 0; c < VALUES_PER_ROW; c++) {
        values.pool[c].assign(work.encoded[c].size(), ReadValue());
        for (size_t i = 0; i < work.encoded[c].size(); i++)
            if (!readBack(work.encoded[c][i], inverse, values.pool[c][i], why)) {
                why = "column " + std::to_string(c + 1) + ", pool value " + std::to_string(i) + ": " + why;
                return false;
            }
    }
    return true;
}

// Only pointers are kept, so work and values must outlive the walk and stay unchanged during it.
void startRows(ReadRows &rows, const Workload &work, const ReadValues &values)
{
    rows.work = &work;
    rows.values = &values;
    rows.nextRow = 0;
    rows.nextColumn = 0;
    rows.nextPiece = 0;
}

// Each call resumes at the stored column and piece. With x in column 1 and an unquoted p LF q in
// column 2, the first call gives x and p: its second turn leaves nextPiece at 1 and its third
// returns. The next call starts with no fields, takes q and goes on with column 3.
bool nextRow(ReadRows &rows, std::vector<const std::string *> &fields, std::vector<bool> &quoted)
{
    fields.clear();
    quoted.clear();
    if (rows.nextRow == rows.work->rows)
        return false;
    for (;;) {
        const ReadValue &value =
            rows.values->pool[rows.nextColumn][rows.work->picks[rows.nextRow * VALUES_PER_ROW + rows.nextColumn]];
        // Only a value's first piece can follow a comma; the others start a row.
        if (rows.nextPiece > 0 && !fields.empty())
            return true;
        fields.push_back(&value.pieces[rows.nextPiece]);
        quoted.push_back(value.quoted);
        if (++rows.nextPiece < value.pieces.size())
            continue;
        rows.nextPiece = 0;
        if (++rows.nextColumn == VALUES_PER_ROW) {
            rows.nextColumn = 0;
            rows.nextRow++;
            return true;
        }
    }
}

// Uses the same touch functions as the reader and libcsv passes, so equal values must give equal
// sums.
ReadSums expectedSums(const Workload &work, const ReadValues &values, Touch touch)
{
    ReadSums sums;
    ReadRows rows;
    std::vector<const std::string *> fields;
    std::vector<bool> quoted;
    startRows(rows, work, values);
    while (nextRow(rows, fields, quoted)) {
        sums.rows++;
        for (const std::string *field : fields)
            touchField(touch, sums, field->data(), field->size());
    }
    return sums;
}

static bool needsQuotes(const std::string &field)
{
    // This has to come before front and back, which are undefined on an empty string.
    if (field.empty())
        return false;
    if (field.find_first_of(",\"\r\n") != std::string::npos)
        return true;
    char first = field.front(), last = field.back();
    return first == ' ' || first == '\t' || last == ' ' || last == '\t';
}

int64_t writeStandardCsv(const Workload &work, const ReadValues &values, const std::string &path)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return -1;
    // The stream uses this buffer until fclose, and setvbuf has to come before the first write.
    // Being static, the buffer is shared between calls, so two must not run at once.
    static char buffer[1 << 16];
    setvbuf(file, buffer, _IOFBF, sizeof buffer);
    ReadRows rows;
    std::vector<const std::string *> fields;
    std::vector<bool> quoted;
    std::string line;
    int64_t size = 0;
    bool good = true;
    startRows(rows, work, values);
    while (good && nextRow(rows, fields, quoted)) {
        line.clear();
        for (size_t f = 0; f < fields.size(); f++) {
            const std::string &field = *fields[f];
            if (f)
                line += ',';
            // A row of one empty field stays a row: "" instead of an empty line.
            if (quoted[f] || needsQuotes(field) || (fields.size() == 1 && field.empty())) {
                line += '"';
                for (char c : field) {
                    // A quote inside is doubled, so a"b is written as "a""b".
                    if (c == '"')
                        line += '"';
                    line += c;
                }
                line += '"';
            } else {
                line += field;
            }
        }
        line += "\r\n";
        good = fwrite(line.data(), 1, line.size(), file) == line.size();
        size += (int64_t)line.size();
    }
    // fclose stands first so that it runs even after a failed write. It also flushes the buffer,
    // so a full disk may show only here.
    good = fclose(file) == 0 && good;
    return good ? size : -1;
}
