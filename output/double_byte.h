// Double-byte characters, recognised by fixed lead and trail byte ranges
// whatever code page the host uses.
#ifndef OUTPUT_DOUBLE_BYTE_H
#define OUTPUT_DOUBLE_BYTE_H

// True when the byte at position and the byte after it form a double-byte
// character. Reads exactly those two bytes; position must not point at the
// terminating NUL, and a NUL never completes a pair.
bool isDoubleBytePair(const char *position);

#endif
