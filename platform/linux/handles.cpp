// The handle table: slots in a growing array, reused through a free list.
// A handle is the slot number plus one in its low 20 bits and the slot's
// generation in the 12 above, so a freed handle stays recognisable until
// its slot has been reused 4,095 times.
#include "platform/linux/handles.h"

#include <stdlib.h>

HandleTable handleTable;

static uint32_t handleOf(uint32_t slot)
{
    return ((uint32_t)handleTable.entries[slot].generation << SLOT_BITS) | (slot + 1);
}

uint32_t issueHandle(HandleKind kind, void *data, size_t size)
{
    uint32_t slot;
    if (handleTable.firstFree) {
        slot = handleTable.firstFree - 1;
        handleTable.firstFree = handleTable.entries[slot].nextFree;
    } else {
        if (handleTable.used == SLOT_MASK)
            return 0;
        if (handleTable.used == handleTable.capacity) {
            uint32_t grown = handleTable.capacity ? handleTable.capacity * 2 : 64;
            HandleEntry *bigger = (HandleEntry *)realloc(handleTable.entries, grown * sizeof(HandleEntry));
            if (!bigger)
                return 0;
            handleTable.entries = bigger;
            handleTable.capacity = grown;
        }
        slot = handleTable.used++;
        handleTable.entries[slot].generation = 0;
    }
    HandleEntry *entry = &handleTable.entries[slot];
    entry->generation = (uint16_t)(entry->generation % GENERATION_MASK + 1); // 1 to 4095
    entry->kind = kind;
    entry->data = data;
    entry->size = size;
    entry->locks = 0;
    entry->nextFree = 0;
    return handleOf(slot);
}

void retireHandle(uintptr_t handle)
{
    uint32_t slot = ((uint32_t)handle & SLOT_MASK) - 1;
    handleTable.entries[slot].kind = HANDLE_FREE;
    handleTable.entries[slot].data = 0;
    handleTable.entries[slot].nextFree = handleTable.firstFree;
    handleTable.firstFree = slot + 1;
}

uint32_t liveHandleCount(HandleKind kind)
{
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < handleTable.used; slot++)
        if (handleTable.entries[slot].kind == kind)
            count++;
    return count;
}
