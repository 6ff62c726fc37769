// The values a reader made lately, by the field bytes they were made of:
// a table's texts repeat (type codes, names, paths, flags), and the same
// bytes always make the same value, which is immutable, so a repeat takes
// a reference to the value made before instead of decoding and allocating
// again. Direct-mapped: a field's bytes hash to one slot, which holds the
// last value of those bytes or another's. Numbers go without: on the
// bench's table (4,096 of them) a cache of ints cost more than it saved.
// A column whose texts do not repeat (a quarter of its look-ups or fewer
// find their value) goes without for a while, then tries again: a miss
// costs about a third of what a find saves.
#ifndef PYTHON_SRC_VALUE_CACHE_H
#define PYTHON_SRC_VALUE_CACHE_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define VALUE_CACHE_SLOTS 512   // a power of two; 32 KiB, to stay near the first-level cache
#define VALUE_CACHE_LONGEST 44  // longer texts seldom repeat; and a slot fills one cache line

// The cache is for quoted fields (texts) only, so their quotes need no
// place in it.
struct ValueCacheSlot {
    uint64_t hash;
    PyObject *value; // null: empty
    uint32_t length;
    char bytes[VALUE_CACHE_LONGEST];
};

#define VALUE_CACHE_COLUMNS 64   // the columns whose finds are counted; later ones go without
#define VALUE_CACHE_WINDOW 1024  // look-ups a column's finds are counted over
#define VALUE_CACHE_REST 65536   // its fields that then go without, when too few were found

struct ValueCacheColumn {
    uint32_t tries;   // look-ups in this window
    uint32_t finds;   // of them, those that found their value
    uint32_t resting; // fields left that go without
};

struct ValueCache {
    ValueCacheSlot *slots; // VALUE_CACHE_SLOTS of them, or null: no cache
    ValueCacheColumn columns[VALUE_CACHE_COLUMNS];
};

// False when there is no memory for it (the reader then goes without).
static inline bool valueCacheOpen(ValueCache *cache)
{
    memset(cache->columns, 0, sizeof cache->columns);
    cache->slots = (ValueCacheSlot *)aligned_alloc(64, VALUE_CACHE_SLOTS * sizeof(ValueCacheSlot));
    if (!cache->slots)
        return false;
    memset(cache->slots, 0, VALUE_CACHE_SLOTS * sizeof(ValueCacheSlot));
    return true;
}

static inline void valueCacheClose(ValueCache *cache)
{
    if (!cache->slots)
        return;
    for (size_t i = 0; i < VALUE_CACHE_SLOTS; i++)
        Py_XDECREF(cache->slots[i].value);
    free(cache->slots);
    cache->slots = nullptr;
}

// True when field `column` (from 0) of a row should be looked up.
static inline bool valueCacheTry(ValueCache *cache, size_t column)
{
    if (!cache->slots || column >= VALUE_CACHE_COLUMNS)
        return false;
    ValueCacheColumn *counts = &cache->columns[column];
    if (counts->resting) {
        counts->resting--;
        return false;
    }
    return true;
}

// Counts a look-up of the column's, found or not.
static inline void valueCacheCount(ValueCache *cache, size_t column, bool found)
{
    ValueCacheColumn *counts = &cache->columns[column];
    counts->finds += found;
    if (++counts->tries == VALUE_CACHE_WINDOW) {
        if (counts->finds <= VALUE_CACHE_WINDOW / 4)
            counts->resting = VALUE_CACHE_REST;
        counts->tries = 0;
        counts->finds = 0;
    }
}

// The hash reads three words: the first, middle and last eight bytes, all
// of a text up to 24 bytes, and their multiplies do not wait for each
// other. Texts alike in those bytes only share a slot (a slot's bytes are
// compared whole before its value is taken). Hashing every word instead
// made reading the bench's table 8% slower.
static inline uint64_t valueCacheWord(const char *bytes)
{
    uint64_t word;
    memcpy(&word, bytes, 8);
    return word;
}

static inline uint64_t valueCacheHash(const char *bytes, size_t length)
{
    uint64_t first, middle, last;
    if (length >= 8) {
        first = valueCacheWord(bytes);
        middle = valueCacheWord(bytes + (length - 8) / 2);
        last = valueCacheWord(bytes + length - 8);
    } else if (length >= 4) {
        uint32_t a, b;
        memcpy(&a, bytes, 4);
        memcpy(&b, bytes + length - 4, 4);
        first = a;
        middle = 0;
        last = b;
    } else {
        first = (unsigned char)bytes[0];
        middle = (unsigned char)bytes[length / 2];
        last = (unsigned char)bytes[length - 1];
    }
    uint64_t hash = (first * 0x9E3779B97F4A7C15ull) ^ (middle * 0xC2B2AE3D27D4EB4Full) ^
                    (last * 0x165667B19E3779F9ull) ^ length;
    return hash ^ hash >> 29;
}

static inline ValueCacheSlot *valueCacheSlot(ValueCache *cache, uint64_t hash)
{
    return &cache->slots[(hash >> 7) & (VALUE_CACHE_SLOTS - 1)];
}

// The value made before of these bytes, a new reference; or null.
static inline PyObject *valueCacheFind(ValueCacheSlot *slot, uint64_t hash, const char *bytes, size_t length)
{
    if (slot->value && slot->hash == hash && slot->length == length && memcmp(slot->bytes, bytes, length) == 0) {
        Py_INCREF(slot->value);
        return slot->value;
    }
    return nullptr;
}

// Keeps value (a reference of its own is taken) for these bytes in the slot.
static inline void valueCacheKeep(ValueCacheSlot *slot, uint64_t hash, const char *bytes, size_t length,
                                  PyObject *value)
{
    PyObject *old = slot->value;
    Py_INCREF(value);
    slot->value = value;
    slot->hash = hash;
    slot->length = (uint32_t)length;
    memcpy(slot->bytes, bytes, length);
    Py_XDECREF(old);
}

static_assert(sizeof(ValueCacheSlot) == 64, "a slot fills one cache line");

#endif
