// The window of input bytes in the reader's buffer, refilled as the scan
// of the header or of a row needs more, and the error set at a place in it.
#ifndef READER_INPUT_WINDOW_H
#define READER_INPUT_WINDOW_H

#include "reader/reader_state.h"

// Makes room and reads more input into the window, keeping the bytes from
// keepFrom on (moved to the buffer's start; the scan's positions are
// shifted). Returns 1 when bytes came, 0 at the end of the input, or an
// error code (set in the reader).
int fillWindow(ascii_reader *reader, size_t keepFrom);

// Sets the reader's error at a buffer index and returns its code.
int failAt(ascii_reader *reader, int code, size_t index, uint64_t line, uint32_t field);

#endif
