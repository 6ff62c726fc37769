// A 64-bit hash of a file's bytes, to tell whether a file is still the one
// a run wrote. Not cryptographic: it catches a file changed by mistake (an
// older or a later export, a file copied in), not one forged on purpose.
//
// The definition, which the values in schema.sql depend on:
//   K1 = 0x9E3779B97F4A7C15, K2 = 0xD1B54A32D192ED03, rotl = rotate left.
//   Four lanes start as lane[i] = K2 * (i + 1). The bytes are taken in
//   stripes of 32, each four 64-bit little-endian words w0..w3, and
//       lane[i] = rotl(lane[i] ^ (w[i] * K1), 31) * K2.
//   A last stripe shorter than 32 bytes is filled up with zero bytes.
//   Then, with n the number of bytes,
//       h = n * K1;  for i = 0..3: h = rotl(h ^ (rotl(lane[i], 27) * K1), 29) * K2;
//       h ^= h >> 32; h *= K1; h ^= h >> 29; h *= K2; h ^= h >> 32.
// The lanes do not wait on each other, so a processor multiplies for all
// four at once; the measured speed is in bench/README.md.
#ifndef TOOLS_COMMON_CONTENT_HASH_H
#define TOOLS_COMMON_CONTENT_HASH_H

#include <stddef.h>
#include <stdint.h>

#define CONTENT_HASH_STRIPE 32

struct ContentHash {
    uint64_t lane[4];
    uint64_t length;                               // bytes taken so far
    unsigned char pending[CONTENT_HASH_STRIPE];    // the start of a stripe not yet whole
    size_t pendingBytes;
};

void contentHashStart(ContentHash *hash);
// Takes the next bytes; any split of the bytes gives the same hash.
void contentHashAdd(ContentHash *hash, const void *bytes, size_t length);
uint64_t contentHashEnd(ContentHash *hash);

// The hash of bytes in memory.
uint64_t contentHashOf(const void *bytes, size_t length);

#endif
