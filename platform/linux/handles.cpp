// The handle table: slots in one array that never moves, reused through a
// free list. A handle is the slot number plus one in its low 20 bits and
// the slot's generation in the 12 above, so a freed handle stays
// recognisable until its slot has been reused 4,095 times. Issue and
// retire take the lock; findHandle does not.
#include "platform/linux/handles.h"

#include <pthread.h>

HandleTable handleTable;

// Guards firstFree, the growth of used, and every slot's fields while it
// is issued or retired.
static pthread_mutex_t tableLock = PTHREAD_MUTEX_INITIALIZER;

uint32_t issueHandle(HandleKind kind, void *data, size_t size)
{
    pthread_mutex_lock(&tableLock);
    uint32_t used = handleTable.used.load(std::memory_order_relaxed);
    uint32_t slot;
    if (handleTable.firstFree) {
        slot = handleTable.firstFree - 1;
        handleTable.firstFree = handleTable.entries[slot].nextFree;
    } else if (used < SLOT_MASK) {
        slot = used;
        handleTable.entries[slot].generation = 0;
    } else {
        pthread_mutex_unlock(&tableLock);
        return 0;
    }
    HandleEntry *entry = &handleTable.entries[slot];
    entry->generation = (uint16_t)(entry->generation % GENERATION_MASK + 1); // 1 to 4095
    entry->kind = kind;
    entry->data = data;
    entry->size = size;
    entry->locks = 0;
    entry->nextFree = 0;
    if (slot == used)
        handleTable.used.store(used + 1, std::memory_order_release);
    uint32_t handle = ((uint32_t)entry->generation << SLOT_BITS) | (slot + 1);
    pthread_mutex_unlock(&tableLock);
    return handle;
}

void retireHandle(uintptr_t handle)
{
    uint32_t slot = ((uint32_t)handle & SLOT_MASK) - 1;
    pthread_mutex_lock(&tableLock);
    HandleEntry *entry = &handleTable.entries[slot];
    entry->kind = HANDLE_FREE;
    entry->data = 0;
    entry->nextFree = handleTable.firstFree;
    handleTable.firstFree = slot + 1;
    pthread_mutex_unlock(&tableLock);
}

uint32_t liveHandleCount(HandleKind kind)
{
    pthread_mutex_lock(&tableLock);
    uint32_t count = 0;
    uint32_t used = handleTable.used.load(std::memory_order_relaxed);
    for (uint32_t slot = 0; slot < used; slot++)
        if (handleTable.entries[slot].kind == kind)
            count++;
    pthread_mutex_unlock(&tableLock);
    return count;
}
