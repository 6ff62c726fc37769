// FindResourceA and its companions over the resources compiled into the
// library. The bytes never move, as those of a loaded Windows module.
#include "platform.h"
#include "platform/linux/faults.h"
#include "platform/linux/handles.h"
#include "platform/linux/resources.h"

// The one module that has resources: this library.
static bool isLibraryModule(HMODULE module)
{
    return findHandle((uintptr_t)module, HANDLE_LIBRARY) != 0;
}

// Integer ids only: the library names its resources by number.
static bool isIntegerId(LPCSTR name)
{
    return (uintptr_t)name <= 0xFFFF;
}

// The HRSRC is the entry's index plus one.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
{
    if (!isLibraryModule(module) || !isIntegerId(name) || !isIntegerId(type))
        return 0;
    if (platformFaults.failResource && --platformFaults.failResource == 0)
        return 0;
    for (uint32_t i = 0; i < builtInResourceCount; i++)
        if (builtInResources[i].id == (uintptr_t)name && builtInResources[i].type == (uintptr_t)type)
            return (HRSRC)(uintptr_t)(i + 1);
    return 0;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource)
{
    uintptr_t index = (uintptr_t)resource;
    if (!isLibraryModule(module) || index == 0 || index > builtInResourceCount)
        return 0;
    const BuiltInResource *found = &builtInResources[index - 1];
    return (HGLOBAL)(uintptr_t)issueHandle(HANDLE_RESOURCE, (void *)found->bytes, found->size);
}

LPVOID LockResource(HGLOBAL resource)
{
    HandleEntry *entry = findHandle((uintptr_t)resource, HANDLE_RESOURCE);
    return entry ? entry->data : 0;
}

BOOL FreeResource(HGLOBAL resource)
{
    if (!findHandle((uintptr_t)resource, HANDLE_RESOURCE))
        return FALSE;
    retireHandle((uintptr_t)resource);
    return TRUE;
}
