/*
 * Words the reader's position and errors for messages. rowsEnded is the check after a read loop,
 * and builds its reason from rowPlace and valuesText or from readerFailure.
 */
#include "tools/ascii_import/reader_places.h"

static std::string placeText(const ascii_reader_position &at)
{
    std::string text = "line " + std::to_string(at.line) + ", offset " + std::to_string(at.offset);
    // A row or field of zero is left out of the text.
    if (at.row)
        text += ", row " + std::to_string(at.row);
    if (at.field)
        text += ", field " + std::to_string(at.field);
    return text;
}

std::string readerFailure(const ascii_reader *reader)
{
    const ascii_reader_error *error = ascii_readerError(reader);
    std::string text = placeText(error->at) + ": " + error->message;
    // The position is one past the limit, so an error at field 101 reads "of 100".
    if (error->code == ASCII_READER_ERR_TOO_MANY_FIELDS) // the field past the limit
        text += " of " + std::to_string(error->at.field - 1) + ", the most columns a table may have";
    return text;
}

std::string rowPlace(const ascii_reader *reader)
{
    ascii_reader_position at;
    ascii_readerRowPosition(reader, &at);
    return "row " + std::to_string(at.row) + " (line " + std::to_string(at.line) + ", offset " +
           std::to_string(at.offset) + ")";
}

std::string valuesText(size_t count)
{
    return std::to_string(count) + (count == 1 ? " value" : " values");
}

bool rowsEnded(const ascii_reader *reader, const ascii_header *header, int rc, size_t count, size_t firstCount,
               std::string *why)
{
    // A wrong count is handled before other errors so that the message can give both numbers.
    // firstCount is used only without a header.
    if (rc == ASCII_READER_ERR_FIELD_COUNT) {
        *why = rowPlace(reader) + " has " + valuesText(count) + "; " +
               (header ? "the header names " + std::to_string(header->columnCount) + " columns"
                       : "the first row has " + std::to_string(firstCount));
        return false;
    }
    if (rc < 0) {
        *why = readerFailure(reader);
        return false;
    }
    // A result of zero or more passes, and *why is left as it was.
    return true;
}
