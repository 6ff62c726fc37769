// Global and local memory blocks. Win32 keeps a single heap for both, and
// so does this layer. Only moveable blocks exist: the library asks for no
// other kind, and they are the ones whose handle is not an address.
#include "platform.h"
#include "platform/linux/faults.h"
#include "platform/linux/handles.h"

#include <stdlib.h>
#include <string.h>

PlatformFaults platformFaults = {0, -1, false, false, 0};

void resetPlatformFaults(void)
{
    platformFaults.failAllocation = 0;
    platformFaults.failWriteAtByte = -1;
    platformFaults.failOpen = false;
    platformFaults.failClose = false;
    platformFaults.failResource = 0;
}

static bool allocationRefused(void)
{
    if (platformFaults.failAllocation == 0)
        return false;
    return --platformFaults.failAllocation == 0;
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    if (!(flags & GMEM_MOVEABLE) || allocationRefused())
        return 0;
    void *data = malloc(bytes ? bytes : 1);
    if (!data)
        return 0;
    // Not asked to zero: fill with a pattern, so a reliance on zeros shows.
    memset(data, (flags & GMEM_ZEROINIT) ? 0x00 : 0xA5, bytes);
    uint32_t handle = issueHandle(HANDLE_MEMORY, data, bytes);
    if (!handle)
        free(data);
    return (HGLOBAL)(uintptr_t)handle;
}

HGLOBAL GlobalFree(HGLOBAL block)
{
    HandleEntry *entry = findHandle((uintptr_t)block, HANDLE_MEMORY);
    if (!entry)
        return block; // as Win32: the handle back means failure
    free(entry->data);
    retireHandle((uintptr_t)block);
    return 0;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    return GlobalAlloc(flags, bytes);
}

LPVOID LocalLock(HLOCAL block)
{
    return GlobalLock(block);
}

BOOL LocalUnlock(HLOCAL block)
{
    return GlobalUnlock(block);
}

HLOCAL LocalFree(HLOCAL block)
{
    return GlobalFree(block);
}
