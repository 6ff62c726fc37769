// The layer's handle table. Every handle the layer gives out (memory
// blocks, modules, loaded resources) is a non-zero 32-bit value naming a
// slot of this table, never an address, so that a handle that was never
// issued, was freed, or is of another kind is recognised.
//
// Threads: a handle is issued and retired under the table's lock; a lookup
// takes none. The slots never move, so a lookup on one thread is never
// disturbed by an issue on another.
#ifndef PLATFORM_LINUX_HANDLES_H
#define PLATFORM_LINUX_HANDLES_H

#include <atomic>
#include <stddef.h>
#include <stdint.h>

enum HandleKind : uint8_t {
    HANDLE_FREE = 0,    // slot not in use
    HANDLE_MEMORY,      // a block of GlobalAlloc or LocalAlloc
    HANDLE_STRINGS,     // a string module the host made
    HANDLE_LIBRARY,     // the library's own module
    HANDLE_RESOURCE,    // a resource block that LoadResource gave out
};

struct HandleEntry {
    void *data;          // what the handle stands for
    size_t size;         // bytes at data, for memory blocks
    uint32_t locks;      // lock count, for memory blocks
    uint32_t nextFree;   // next free slot + 1 while the slot is free
    uint16_t generation; // raised each time the slot is reused
    HandleKind kind;     // what the slot holds
};

#define SLOT_BITS 20
#define SLOT_MASK ((1u << SLOT_BITS) - 1)
#define GENERATION_MASK 0xFFFu

// The table itself, for findHandle, which every export runs twice. Room
// for every slot the encoding allows, reserved with the library and never
// moved: 32 MiB of address space, each page (128 slots) given memory by the
// system only once used reaches it.
// A slot is counted in used once its entry is whole; the entry of a live
// slot belongs to the thread that holds its handle.
struct HandleTable {
    std::atomic<uint32_t> used; // slots ever handed out
    uint32_t firstFree;         // free slot + 1, or 0; under the lock
    HandleEntry entries[SLOT_MASK];
};
extern HandleTable handleTable;

// A new handle for data, or 0 when every slot is in use.
uint32_t issueHandle(HandleKind kind, void *data, size_t size);

// The entry of a live handle of that kind, or null. It stays in place
// until the handle is retired.
static inline HandleEntry *findHandle(uintptr_t handle, HandleKind kind)
{
    if (handle == 0 || handle > 0xFFFFFFFFu)
        return 0;
    uint32_t slot = ((uint32_t)handle & SLOT_MASK) - 1;
    if (slot >= handleTable.used.load(std::memory_order_acquire))
        return 0;
    HandleEntry *entry = &handleTable.entries[slot];
    uint32_t issued = ((uint32_t)entry->generation << SLOT_BITS) | (slot + 1);
    if (entry->kind != kind || issued != (uint32_t)handle)
        return 0;
    return entry;
}
// Ends a live handle: it is recognised as freed from then on.
void retireHandle(uintptr_t handle);
// How many handles of that kind are live, for leak checks.
uint32_t liveHandleCount(HandleKind kind);

#endif
