// The fuzzer's input format: a setup byte, then calls, each an operation
// byte and its arguments. Every byte string decodes to some sequence; the
// encoder writes the seed corpus from the behaviour cases.
//
//   setup   bits 0-1 the message text (one of four), bit 2 "a.csv" exists,
//           bit 3 the folder "dir" exists, bit 4 "dir/x.csv" exists too
//   call    operation (kind = byte % 11), then by kind:
//           open: mode (4 bytes) - every other call: database byte, then
//           create: name byte (one of eight; the second database's
//           "a.csv" is "1-a.csv"), values per row (1 byte, signed), answer byte
//           num, header, curcol: 4 bytes     long: text
//           str: text, quote word (4 bytes)
//           replace: text, quote word (4 bytes), from, to
//   database  0xF8 and above a handle never issued, 0xF0 and above the
//           handle 0, else the database of open number byte % opens so far
//   text    a length byte (0xFF: null) and that many bytes, cut at a NUL
// Numbers are little-endian; missing bytes read as 0.
#ifndef TESTS_FUZZ_CALL_DECODER_H
#define TESTS_FUZZ_CALL_DECODER_H

#include "tests/oracle/format_oracle.h"

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#define FUZZ_MAX_CALLS 256

// The message texts the setup can choose, and the names a table can have.
extern const char *const fuzzMessages[4];
extern const char *const fuzzFileNames[8];

void decodeCalls(const uint8_t *data, size_t size, OracleSetup *setup, std::vector<OracleCall> *calls);

// The inverse, for seeds: setupByte as above; each call's database is a
// slot (or ORACLE_ZERO_HANDLE / ORACLE_NEVER_ISSUED), its file one of
// fuzzFileNames. False when a call cannot be expressed.
bool encodeCalls(uint8_t setupByte, const std::vector<OracleCall> &calls, std::string *bytes);

// One call, for a report.
std::string describeCall(const OracleCall &call);

#endif
