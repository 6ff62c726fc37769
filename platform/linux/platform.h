// The few Win32 and C runtime operations the library calls, under their
// Windows names, as the Linux platform layer provides them. The core
// includes this by the name "platform.h"; the build picks the folder. It
// brings the table stream's seam too, which table_stream.cpp implements.
#ifndef PLATFORM_LINUX_PLATFORM_H
#define PLATFORM_LINUX_PLATFORM_H

#include "platform/linux/handles.h"
#include "platform/table_stream.h"

#include <stddef.h>
#include <stdint.h>

typedef void *HANDLE;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HANDLE HMODULE;
typedef HMODULE HINSTANCE;
typedef HANDLE HRSRC;
typedef HANDLE HWND;
typedef int BOOL;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef void *LPVOID;
typedef size_t SIZE_T;

#define WINAPI
#define TRUE 1
#define FALSE 0

// Memory: handles are non-zero 32-bit values from the layer's table.
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_DDESHARE 0x2000
#define LMEM_MOVEABLE 0x0002

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL GlobalFree(HGLOBAL block);

// Every export locks and unlocks its record: inline, over the handle table.
static inline LPVOID GlobalLock(HGLOBAL block)
{
    HandleEntry *entry = findHandle((uintptr_t)block, HANDLE_MEMORY);
    if (!entry)
        return 0;
    entry->locks++;
    return entry->data;
}

static inline BOOL GlobalUnlock(HGLOBAL block)
{
    HandleEntry *entry = findHandle((uintptr_t)block, HANDLE_MEMORY);
    if (!entry || entry->locks == 0)
        return FALSE;
    return --entry->locks != 0;
}

// GlobalUnlock for a block this call locked and has not freed since: the
// handle is known to be live (a block is used by one thread at a time), so
// its slot is taken from the handle without a second lookup.
static inline BOOL GlobalUnlockLive(HGLOBAL block)
{
    HandleEntry *entry = &handleTable.entries[((uint32_t)(uintptr_t)block & SLOT_MASK) - 1];
    if (entry->locks == 0)
        return FALSE;
    return --entry->locks != 0;
}
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
LPVOID LocalLock(HLOCAL block);
BOOL LocalUnlock(HLOCAL block);
HLOCAL LocalFree(HLOCAL block);

// Strings and the C runtime routines.
int lstrlenA(LPCSTR text);
LPSTR lstrcpyA(LPSTR to, LPCSTR from);
int _access(const char *path, int mode);
int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int bufferSize);

// Message boxes.
#define MB_OK 0x0000
#define MB_YESNOCANCEL 0x0003
#define MB_ICONERROR 0x0010
#define MB_ICONQUESTION 0x0020
#define MB_TASKMODAL 0x2000
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

// Resources compiled into the library.
#define MAKEINTRESOURCEA(id) ((LPSTR)(uintptr_t)(uint16_t)(id))
#define RT_RCDATA MAKEINTRESOURCEA(10)
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resource);
BOOL FreeResource(HGLOBAL resource);

// The library's load notification: the layer calls the library's
// entry-point routine once it is loaded.
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

#endif
