// The text columns' value calls, compiled once per code path. A path's
// file sets PIECE_BYTES (or leaves the build's own width), names its
// functions with TEXT_PATH_SUFFIX and includes this header, and is built
// with its path's instruction set; output/text_paths.h declares what it
// defines, and the exports (columns.cpp, escaped_column.cpp) take the
// path chosen at load.
//
// Each call has a fast path that calls nothing: the value goes straight
// into the buffer while it has room, and the rare cases (no file open, no
// text, replacement lists other than the last ones, the buffer's end
// reached) jump out to a general routine that finishes the call.
#include "ascii_server.h"
#include "output/byte_runs.h"
#include "output/columns.h"
#include "format/double_byte.h"
#include "output/escape_table.h"
#include "output/table_stream.h"
#include "output/text_paths.h"
#include "server/database_record.h"

#define TEXT_PATH_NAME2(name, suffix) name##suffix
#define TEXT_PATH_NAME1(name, suffix) TEXT_PATH_NAME2(name, suffix)
#define TEXT_PATH(name) TEXT_PATH_NAME1(name, TEXT_PATH_SUFFIX)

// Room a run keeps ahead of a piece's store: the piece and a stop's step.
#define RUN_ROOM (PIECE_BYTES + STOP_ROOM)

namespace {

// The stops of an escaped text in piece: every byte below 0x20 (its NUL,
// an LF, most listed bytes) and from 0x80 (a pair may begin there), a quote
// and a backslash; with the database's table, the listed bytes from 0x20
// to 0x7F too, or every byte when there are too many of them.
struct EscapedStopsIn {
    WHOLE_WORD_READS PieceStops operator()(Piece piece) const
    {
        return stopsOf(eitherFlags(controlOrHighBytes(piece), eitherFlags(equalBytes(piece, pieceOf('"')),
                                                                           equalBytes(piece, pieceOf('\\')))));
    }
};

struct ListedStopsIn {
    Piece listed0, listed1, listed2, listed3;
    PieceStops every;

    explicit ListedStopsIn(const EscapeTable *table)
        : listed0(loadLine(table->listedLines[0])), listed1(loadLine(table->listedLines[1])),
          listed2(loadLine(table->listedLines[2])), listed3(loadLine(table->listedLines[3])),
          every(stopsOf(highBytes(loadLine(table->everyLine))))
    {
    }

    WHOLE_WORD_READS PieceStops operator()(Piece piece) const
    {
        Flags listed = eitherFlags(eitherFlags(equalBytes(piece, listed0), equalBytes(piece, listed1)),
                                   eitherFlags(equalBytes(piece, listed2), equalBytes(piece, listed3)));
        Flags marks = eitherFlags(equalBytes(piece, pieceOf('"')), equalBytes(piece, pieceOf('\\')));
        return stopsOf(eitherFlags(controlOrHighBytes(piece), eitherFlags(marks, listed))) | every;
    }
};

struct PlainStopsIn {
    WHOLE_WORD_READS PieceStops operator()(Piece piece) const
    {
        return plainStopsIn(piece);
    }
};

// The stops at and after place i of a piece.
inline PieceStops stopsFrom(unsigned i)
{
    return ~(PieceStops)0 << (BITS_PER_STOP * i);
}

// Writes the text from at by its stops and its step, a piece at a time:
// the bytes between stops are stored a piece at once (up to PIECE_BYTES - 1
// bytes past them are written, and overwritten by what follows), and after
// a step the walk goes on in the same piece, its stops kept. The first
// piece is read from its aligned start, the stops before the text cleared:
// no branch on where the text starts, and an aligned piece never crosses a
// page. Returns at the text's NUL with room for more than STOP_ROOM bytes,
// or sooner once less than RUN_ROOM is left.
template <class Stops, class Step>
WHOLE_WORD_READS __attribute__((always_inline)) inline Place putRuns(Place at, const char *end, const Stops &stopsIn,
                                                                     const Step &stepAt)
{
    char *out = at.out;
    unsigned i = (unsigned)((uintptr_t)at.text % PIECE_BYTES);
    const unsigned char *base = at.text - i;
    Piece piece = loadPiece(base);
    PieceStops found = stopsIn(piece) & stopsFrom(i);
    for (;;) {
        if (end - out < RUN_ROOM)
            return {out, base + i};
        storePieceFrom(out, piece, i);
        if (!found) {
            out += PIECE_BYTES - i;
            base += PIECE_BYTES;
            i = 0;
            piece = loadPiece(base);
            found = stopsIn(piece);
            continue;
        }
        unsigned j = firstStop(found);
        out += j - i;
        const unsigned char *stop = base + j;
        if (*stop == '\0')
            return {out, stop};
        i = j + stepAt(out, stop);
        if (i >= PIECE_BYTES) { // a pair that ends in the next piece
            base += PIECE_BYTES;
            i -= PIECE_BYTES;
            piece = loadPiece(base);
            found = stopsIn(piece) & stopsFrom(i);
        } else {
            found &= stopsFrom(i);
        }
    }
}

// A plain text's step, at a CR (left out) or an LF (written as CR LF):
// advances out, returns the bytes taken.
struct PlainStep {
    unsigned operator()(char *&out, const unsigned char *at) const
    {
        out[0] = '\r';
        out[1] = '\n';
        out += *at == '\n' ? 2 : 0;
        return 1;
    }
};

// An escaped text's step at any byte, by the table: a pair passes whole,
// any other byte is written as its table entry says.
struct EscapedStep {
    const EscapeTable *table;

    unsigned operator()(char *&out, const unsigned char *at) const
    {
        unsigned char byte = *at;
        uint32_t step = table->steps[byte];
        if ((step & STEP_LEADS) && isPairOf(byte, at[1])) {
            out[0] = (char)byte;
            out[1] = (char)at[1];
            out += 2;
            return 2;
        }
        memcpy(out, &step, sizeof step); // the fourth byte is overwritten by what follows
        out += step >> STEP_COUNT_SHIFT & STEP_COUNT_MASK;
        return 1;
    }
};

// A plain text from at: CR bytes left out, an LF written as CR LF. Returns
// as putRuns does.
WHOLE_WORD_READS __attribute__((always_inline)) inline Place putPlainRuns(Place at, const char *end)
{
    return putRuns(at, end, PlainStopsIn(), PlainStep());
}

// An escaped text from at, by the table; returns as putPlainRuns does.
WHOLE_WORD_READS __attribute__((always_inline)) inline Place putEscapedRuns(Place at, const char *end,
                                                                            const EscapeTable *table)
{
    if (table->listsPrintable)
        return putRuns(at, end, ListedStopsIn(table), EscapedStep{table});
    return putRuns(at, end, EscapedStopsIn(), EscapedStep{table});
}

// The general routines: the whole call, or its rest from where the fast
// path stopped. They may hand the buffer over. Every function that takes
// in the runs is exempt from the sanitizers' read checks, as the runs are
// (output/byte_runs.h).

// The rest of a text from at: the buffer handed over as often as it fills.
template <bool ESCAPED>
WHOLE_WORD_READS char *finishText(TableStream *stream, Place at, const EscapeTable *table)
{
    for (;;) {
        if (stream->end - at.out >= STOP_ROOM && *at.text == '\0')
            return at.out;
        stream->next = at.out;
        tableStreamHandOver(stream);
        at.out = stream->next;
        at = ESCAPED ? putEscapedRuns(at, stream->end, table) : putPlainRuns(at, stream->end);
    }
}

int32_t endTextValue(DatabaseHandle db, DatabaseRecord *record, char *out, bool quotes)
{
    endValue(record, out, quotes);
    countValue(record);
    unpinLiveRecord(db);
    return SERVER_OK;
}

__attribute__((noinline)) int32_t finishPlain(DatabaseHandle db, DatabaseRecord *record, Place at, bool quotes)
{
    return endTextValue(db, record, finishText<false>(record->tableStream, at, 0), quotes);
}

__attribute__((noinline)) int32_t finishEscaped(DatabaseHandle db, DatabaseRecord *record, Place at, bool quotes,
                                                const EscapeTable *table)
{
    return endTextValue(db, record, finishText<true>(record->tableStream, at, table), quotes);
}

WHOLE_WORD_READS __attribute__((noinline)) int32_t plainGeneral(DatabaseHandle db, DatabaseRecord *record, const unsigned char *text,
                                               bool quotes)
{
    if (record->boxShowing)
        return refuseInsideBox(db);
    if (record->tableStream) {
        char *out = beginValue(record, quotes);
        if (text)
            out = finishText<false>(record->tableStream, putPlainRuns({out, text}, record->tableStream->end), 0);
        endValue(record, out, quotes);
    }
    countValue(record);
    unpinLiveRecord(db);
    return SERVER_OK;
}

WHOLE_WORD_READS __attribute__((noinline)) int32_t escapedGeneral(DatabaseHandle db, DatabaseRecord *record, const unsigned char *text,
                                                 bool quotes, const char *fromChars, const char *toChars)
{
    if (record->boxShowing)
        return refuseInsideBox(db);
    if (record->tableStream) {
        const EscapeTable *table = escapeTableFor(&record->escapes, fromChars, toChars);
        char *out = beginValue(record, quotes);
        if (text)
            out = finishText<true>(record->tableStream, putEscapedRuns({out, text}, record->tableStream->end, table),
                                   table);
        endValue(record, out, quotes);
    }
    countValue(record);
    unpinLiveRecord(db);
    return SERVER_OK;
}

// The comma before every value but the row's first, and the opening quote:
// stored always, kept only when wanted.
inline char *putValueStart(char *out, const DatabaseRecord *record, bool quotes)
{
    *out = ',';
    out += record->columnCount != 0;
    *out = '"';
    return out + quotes;
}

} // namespace

WHOLE_WORD_READS int32_t TEXT_PATH(setStrColumn)(DatabaseHandle db, const char *text, int32_t quoted)
{
    DatabaseRecord *record = pinRecord(db);
    if (!record)
        return SERVER_FAILED;
    TableStream *stream = record->tableStream;
    bool quotes = isQuoted(quoted);
    if (__builtin_expect(!stream || !text || stream->end - stream->next < VALUE_ROOM, 0))
        return plainGeneral(db, record, (const unsigned char *)text, quotes);
    char *out = putValueStart(stream->next, record, quotes);
    Place at = putPlainRuns({out, (const unsigned char *)text}, stream->end);
    if (__builtin_expect(*at.text != '\0' || stream->end - at.out < STOP_ROOM, 0))
        return finishPlain(db, record, at, quotes);
    *at.out = '"';
    stream->next = at.out + quotes;
    countValue(record);
    unpinLiveRecord(db);
    return SERVER_OK;
}

WHOLE_WORD_READS int32_t TEXT_PATH(setStrReplaceColumn)(DatabaseHandle db, const char *text, int32_t quoted, const char *fromChars,
                                       const char *toChars)
{
    DatabaseRecord *record = pinRecord(db);
    if (!record)
        return SERVER_FAILED;
    TableStream *stream = record->tableStream;
    bool quotes = isQuoted(quoted);
    const EscapeTable *table = escapeTableAt(&record->escapes, fromChars, toChars);
    if (__builtin_expect(!stream || !text || stream->end - stream->next < VALUE_ROOM || !table, 0))
        return escapedGeneral(db, record, (const unsigned char *)text, quotes, fromChars, toChars);
    char *out = putValueStart(stream->next, record, quotes);
    Place at = putEscapedRuns({out, (const unsigned char *)text}, stream->end, table);
    if (__builtin_expect(*at.text != '\0' || stream->end - at.out < STOP_ROOM, 0))
        return finishEscaped(db, record, at, quotes, table);
    *at.out = '"';
    stream->next = at.out + quotes;
    countValue(record);
    unpinLiveRecord(db);
    return SERVER_OK;
}

// The header's texts (catalogue.cpp): plain, with no frame.
WHOLE_WORD_READS void TEXT_PATH(putText)(TableStream *stream, const char *text)
{
    char *out = tableStreamRoomAt(stream, stream->next, VALUE_ROOM);
    stream->next = finishText<false>(stream, putPlainRuns({out, (const unsigned char *)text}, stream->end), 0);
}
