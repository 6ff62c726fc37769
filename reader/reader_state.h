// The record behind an ascii_reader, shared by the files of the reader:
// the input, the window of it in the buffer, the settings, and the state of
// the row being scanned, which survives a refill of the window.
#ifndef READER_READER_STATE_H
#define READER_READER_STATE_H

#include "include/ascii_reader.h"

#include <stdio.h>

// Bytes read past the window's end by the block scan; kept zero.
#define READER_SLACK 64
// The first buffer; it grows to the longest row.
#define READER_FIRST_BUFFER (256 * 1024)

enum ReaderInput { INPUT_FILE, INPUT_MEMORY, INPUT_STREAM };

// The stop bytes of one 64-byte block of the window, found at once: one
// bit per byte for each kind of field (row_scan.cpp). Bytes at and after
// the scan's cursor are never written, so the masks stay right from row to
// row until the window moves.
struct StopMasks {
    size_t base;       // the block's first byte; STOP_MASKS_NONE: no block
    uint64_t quoted;   // bit k: byte base + k ends a run in a quoted field
    uint64_t unquoted; // bit k: byte base + k ends a run in an unquoted one
};

#define STOP_MASKS_NONE ((size_t)-1 / 2)

// Where the scan of the current row stands. Positions are indexes into the
// buffer; a refill moves the row to the buffer's start and shifts them.
struct RowScan {
    size_t rowStart;   // the row's first byte
    size_t cursor;     // the next byte to look at
    size_t out;        // where the next decoded byte goes (out <= runStart)
    size_t runStart;   // the first byte not yet copied to out
    size_t walkFrom;   // a position the pair walk may start from: no escape lies between it and cursor
    size_t fieldStart; // the current field's first decoded byte (a quoted one's quote is before it)
    uint64_t rowLine;  // the line the row starts on
    StopMasks stops;
};

struct ascii_reader {
    int input; // ReaderInput
    FILE *file;
    const unsigned char *memory;
    size_t memorySize, memoryTaken;
    ascii_readerReadFunction read;
    void *context;
    int inputEnded; // nothing more will come into the window

    // The window: buffer[0, end) holds input bytes, buffer[end] is a NUL
    // the scan stops at, and READER_SLACK zero bytes follow.
    unsigned char *buffer;
    size_t capacity; // bytes the window may hold
    size_t end;
    uint64_t base; // the input offset of buffer[0]
    uint64_t line; // the line at the scan's cursor

    unsigned flags;
    size_t rowLimit;
    size_t fieldLimit;          // SIZE_MAX: no cap
    unsigned char inverse[256]; // an escaped byte's value
    int started;                // reading began: settings are fixed
    int sticky;                 // an error every later call returns

    // The header, once read.
    int headerRead;
    int hasHeader;
    ascii_header header;
    char *headerText;         // the names and types, NUL-terminated
    ascii_column *headerColumns;

    // The current row's fields, pointing into the buffer; starts[] holds
    // them as offsets while a refill moves the buffer.
    ascii_field *fields;
    size_t *starts;
    size_t fieldCount, fieldRoom;
    size_t expectedFields; // 0 until known
    uint64_t rowNumber;
    RowScan scan;
    ascii_reader_position rowAt;

    ascii_reader_error error;
};

// The header: reads and parses it when the input starts with a comment.
// Returns ASCII_READER_OK or an error, set in the reader.
int readHeader(ascii_reader *reader);

// The next row, as ascii_readerNextRow.
int scanRow(ascii_reader *reader);

#endif
