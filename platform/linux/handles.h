// The layer's handle table. Every handle the layer gives out (memory
// blocks, modules, loaded resources) is a non-zero 32-bit value naming a
// slot of this table, never an address, so that a handle that was never
// issued, was freed, or is of another kind is recognised.
#ifndef PLATFORM_LINUX_HANDLES_H
#define PLATFORM_LINUX_HANDLES_H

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

// A new handle for data, or 0 when the table cannot grow.
uint32_t issueHandle(HandleKind kind, void *data, size_t size);
// The entry of a live handle of that kind, or null. Valid until the next issueHandle.
HandleEntry *findHandle(uintptr_t handle, HandleKind kind);
// Ends a live handle: it is recognised as freed from then on.
void retireHandle(uintptr_t handle);
// How many handles of that kind are live, for leak checks.
uint32_t liveHandleCount(HandleKind kind);

#endif
