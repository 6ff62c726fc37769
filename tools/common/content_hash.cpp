/*
 * Hashes bytes that arrive in pieces of any size. Call contentHashStart, then contentHashAdd as
 * often as needed, then contentHashEnd once. Whole stripes go straight from the caller's bytes
 * into the four lanes, and a remainder waits in pending until later bytes fill it up or the end
 * pads it.
 */
#include "tools/common/content_hash.h"

#include <string.h>

static const uint64_t K1 = 0x9E3779B97F4A7C15ull;
static const uint64_t K2 = 0xD1B54A32D192ED03ull;

static inline uint64_t rotl(uint64_t x, int bits)
{
    // bits must be 1 to 63, since a shift by 64 is undefined.
    return x << bits | x >> (64 - bits);
}

static inline uint64_t littleEndianWord(const unsigned char *p)
{
    uint64_t word;
    // Copied rather than read through a cast pointer, because p may have any alignment.
    memcpy(&word, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

static inline void takeStripes(uint64_t *lane, const unsigned char *p, size_t stripes)
{
    uint64_t a = lane[0], b = lane[1], c = lane[2], d = lane[3];
    for (size_t s = 0; s < stripes; s++, p += CONTENT_HASH_STRIPE) {
        a = rotl(a ^ (littleEndianWord(p) * K1), 31) * K2;
        b = rotl(b ^ (littleEndianWord(p + 8) * K1), 31) * K2;
        c = rotl(c ^ (littleEndianWord(p + 16) * K1), 31) * K2;
        d = rotl(d ^ (littleEndianWord(p + 24) * K1), 31) * K2;
    }
    lane[0] = a, lane[1] = b, lane[2] = c, lane[3] = d;
}

void contentHashStart(ContentHash *hash)
{
    for (int i = 0; i < 4; i++)
        hash->lane[i] = K2 * (uint64_t)(i + 1);
    hash->length = 0;
    hash->pendingBytes = 0;
}

void contentHashAdd(ContentHash *hash, const void *bytes, size_t length)
{
    const unsigned char *p = (const unsigned char *)bytes;
    hash->length += length;
    if (hash->pendingBytes > 0) {
        // With 10 bytes pending and 40 added, room is 22: those complete one stripe, and the other
        // 18 become the new pending bytes.
        size_t room = CONTENT_HASH_STRIPE - hash->pendingBytes;
        size_t taken = length < room ? length : room;
        memcpy(hash->pending + hash->pendingBytes, p, taken);
        hash->pendingBytes += taken;
        p += taken;
        length -= taken;
        // Going on would set pendingBytes to the remaining length, 0, and lose the bytes just
        // stored.
        if (hash->pendingBytes < CONTENT_HASH_STRIPE)
            return;
        takeStripes(hash->lane, hash->pending, 1);
        hash->pendingBytes = 0;
    }
    size_t stripes = length / CONTENT_HASH_STRIPE;
    takeStripes(hash->lane, p, stripes);
    p += stripes * CONTENT_HASH_STRIPE;
    length -= stripes * CONTENT_HASH_STRIPE;
    memcpy(hash->pending, p, length);
    hash->pendingBytes = length;
}

uint64_t contentHashEnd(ContentHash *hash)
{
    if (hash->pendingBytes > 0) {
        // Changes the lanes as if the zeros had been added, so no bytes may follow; start the hash
        // anew instead.
        memset(hash->pending + hash->pendingBytes, 0, CONTENT_HASH_STRIPE - hash->pendingBytes);
        takeStripes(hash->lane, hash->pending, 1);
        hash->pendingBytes = 0;
    }
    // The length tells apart inputs that padding makes alike, such as "a" and "a" followed by a
    // zero byte.
    uint64_t h = hash->length * K1;
    for (int i = 0; i < 4; i++)
        h = rotl(h ^ (rotl(hash->lane[i], 27) * K1), 29) * K2;
    h ^= h >> 32;
    h *= K1;
    h ^= h >> 29;
    h *= K2;
    h ^= h >> 32;
    return h;
}

uint64_t contentHashOf(const void *bytes, size_t length)
{
    ContentHash hash;
    contentHashStart(&hash);
    contentHashAdd(&hash, bytes, length);
    return contentHashEnd(&hash);
}
