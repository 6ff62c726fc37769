// The handle table: slots in chunks that are made as they are needed and
// never move, reused through a free list. A handle is the slot number plus
// one in its low 20 bits and the slot's generation in the 12 above, so a
// freed handle stays recognisable until its slot has been reused 4,095
// times. Issue and retire take the lock; findHandle does not.
#include "platform/linux/handles.h"

#include <pthread.h>
#include <stdlib.h>

HandleTable handleTable;

// Guards firstFree, used, the making of chunks and every slot's fields
// while it is issued or retired.
static pthread_mutex_t tableLock = PTHREAD_MUTEX_INITIALIZER;

static HandleEntry *entryOf(uint32_t slot)
{
    return &handleTable.chunks[slot >> CHUNK_BITS].load(std::memory_order_relaxed)[slot & (CHUNK_SLOTS - 1)];
}

// The next slot never handed out, its chunk made first; false when the
// table is full or the chunk cannot be had.
static bool newSlot(uint32_t *slot)
{
    uint32_t used = handleTable.used.load(std::memory_order_relaxed);
    if (used == SLOT_MASK)
        return false;
    std::atomic<HandleEntry *> &chunk = handleTable.chunks[used >> CHUNK_BITS];
    if (!chunk.load(std::memory_order_relaxed)) {
        HandleEntry *made = (HandleEntry *)calloc(CHUNK_SLOTS, sizeof(HandleEntry));
        if (!made)
            return false;
        chunk.store(made, std::memory_order_release);
    }
    *slot = used;
    return true;
}

uint32_t issueHandle(HandleKind kind, void *data, size_t size)
{
    pthread_mutex_lock(&tableLock);
    uint32_t slot;
    HandleEntry *entry;
    if (handleTable.firstFree) {
        slot = handleTable.firstFree - 1;
        entry = entryOf(slot);
        handleTable.firstFree = entry->nextFree;
    } else if (newSlot(&slot)) {
        entry = entryOf(slot);
        entry->generation = 0;
    } else {
        pthread_mutex_unlock(&tableLock);
        return 0;
    }
    entry->generation = (uint16_t)(entry->generation % GENERATION_MASK + 1); // 1 to 4095
    entry->kind = kind;
    entry->data = data;
    entry->size = size;
    entry->locks = 0;
    entry->nextFree = 0;
    // A new slot is counted only once its entry is whole.
    if (slot == handleTable.used.load(std::memory_order_relaxed))
        handleTable.used.store(slot + 1, std::memory_order_release);
    uint32_t handle = ((uint32_t)entry->generation << SLOT_BITS) | (slot + 1);
    pthread_mutex_unlock(&tableLock);
    return handle;
}

void retireHandle(uintptr_t handle)
{
    uint32_t slot = ((uint32_t)handle & SLOT_MASK) - 1;
    pthread_mutex_lock(&tableLock);
    HandleEntry *entry = entryOf(slot);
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
        if (entryOf(slot)->kind == kind)
            count++;
    pthread_mutex_unlock(&tableLock);
    return count;
}
