// Strings: the lstr routines, and LoadStringA over the string modules that
// the host makes (on Windows they would be string tables of its modules).
#include "ascii_server.h"
#include "platform.h"
#include "platform/linux/handles.h"

#include <stdlib.h>
#include <string.h>

int lstrlenA(LPCSTR text)
{
    return text ? (int)strlen(text) : 0;
}

LPSTR lstrcpyA(LPSTR to, LPCSTR from)
{
    if (!to || !from)
        return 0;
    return strcpy(to, from);
}

// A string module: the strings and their texts in one block.
struct StringModule {
    uint32_t count;          // strings in the module
    AsciiHostString strings[]; // their ids and copied texts
};

extern "C" ModuleHandle ascii_hostCreateStringModule(const AsciiHostString *strings, uint32_t count)
{
    if (count && !strings)
        return 0;
    size_t bytes = sizeof(StringModule) + count * sizeof(AsciiHostString);
    for (uint32_t i = 0; i < count; i++)
        bytes += (strings[i].text ? strlen(strings[i].text) : 0) + 1;
    StringModule *module = (StringModule *)malloc(bytes);
    if (!module)
        return 0;
    module->count = count;
    char *texts = (char *)&module->strings[count];
    for (uint32_t i = 0; i < count; i++) {
        const char *text = strings[i].text ? strings[i].text : "";
        size_t length = strlen(text) + 1;
        memcpy(texts, text, length);
        module->strings[i].id = strings[i].id;
        module->strings[i].text = texts;
        texts += length;
    }
    uint32_t handle = issueHandle(HANDLE_STRINGS, module, bytes);
    if (!handle)
        free(module);
    return handle;
}

extern "C" void ascii_hostDestroyStringModule(ModuleHandle handle)
{
    HandleEntry *entry = findHandle(handle, HANDLE_STRINGS);
    if (!entry)
        return;
    free(entry->data);
    retireHandle(handle);
}

// As Win32: copies at most bufferSize - 1 bytes and a NUL, and returns the
// bytes copied; 0 when the module or the string does not exist.
int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0)
        return 0;
    buffer[0] = '\0';
    HandleEntry *entry = findHandle((uintptr_t)module, HANDLE_STRINGS);
    if (!entry)
        return 0;
    const StringModule *strings = (const StringModule *)entry->data;
    for (uint32_t i = 0; i < strings->count; i++) {
        if (strings->strings[i].id != id)
            continue;
        size_t length = strlen(strings->strings[i].text);
        if (length > (size_t)bufferSize - 1)
            length = (size_t)bufferSize - 1;
        memcpy(buffer, strings->strings[i].text, length);
        buffer[length] = '\0';
        return (int)length;
    }
    return 0;
}
