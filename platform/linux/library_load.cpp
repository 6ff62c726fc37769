// The load notification: once the library is loaded, its entry-point
// routine hears of it with the library's own module handle.
#include "platform.h"
#include "platform/linux/handles.h"

__attribute__((constructor)) static void libraryLoaded(void)
{
    uint32_t self = issueHandle(HANDLE_LIBRARY, 0, 0);
    DllMain((HINSTANCE)(uintptr_t)self, DLL_PROCESS_ATTACH, 0);
}
