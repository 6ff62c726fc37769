// The handle table: slots in a growing array, reused through a free list.
// A handle is the slot number plus one in its low 20 bits and the slot's
// generation in the 12 above, so a freed handle stays recognisable until
// its slot has been reused 4,095 times.
#include "platform/linux/handles.h"

#include <stdlib.h>

#define SLOT_BITS 20
#define SLOT_MASK ((1u << SLOT_BITS) - 1)
#define GENERATION_MASK 0xFFFu

static HandleEntry *entries;
static uint32_t capacity;
static uint32_t used;      // slots ever handed out
static uint32_t firstFree; // free slot + 1, or 0

static uint32_t handleOf(uint32_t slot)
{
    return ((uint32_t)entries[slot].generation << SLOT_BITS) | (slot + 1);
}

uint32_t issueHandle(HandleKind kind, void *data, size_t size)
{
    uint32_t slot;
    if (firstFree) {
        slot = firstFree - 1;
        firstFree = entries[slot].nextFree;
    } else {
        if (used == SLOT_MASK)
            return 0;
        if (used == capacity) {
            uint32_t grown = capacity ? capacity * 2 : 64;
            HandleEntry *bigger = (HandleEntry *)realloc(entries, grown * sizeof(HandleEntry));
            if (!bigger)
                return 0;
            entries = bigger;
            capacity = grown;
        }
        slot = used++;
        entries[slot].generation = 0;
    }
    HandleEntry *entry = &entries[slot];
    entry->generation = (uint16_t)(entry->generation % GENERATION_MASK + 1); // 1 to 4095
    entry->kind = kind;
    entry->data = data;
    entry->size = size;
    entry->locks = 0;
    entry->nextFree = 0;
    return handleOf(slot);
}

HandleEntry *findHandle(uintptr_t handle, HandleKind kind)
{
    if (handle == 0 || handle > 0xFFFFFFFFu)
        return 0;
    uint32_t slot = ((uint32_t)handle & SLOT_MASK) - 1;
    if (slot >= used)
        return 0;
    HandleEntry *entry = &entries[slot];
    if (entry->kind != kind || handleOf(slot) != (uint32_t)handle)
        return 0;
    return entry;
}

void retireHandle(uintptr_t handle)
{
    uint32_t slot = ((uint32_t)handle & SLOT_MASK) - 1;
    entries[slot].kind = HANDLE_FREE;
    entries[slot].data = 0;
    entries[slot].nextFree = firstFree;
    firstFree = slot + 1;
}

uint32_t liveHandleCount(HandleKind kind)
{
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < used; slot++)
        if (entries[slot].kind == kind)
            count++;
    return count;
}
