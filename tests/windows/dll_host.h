// What the Windows test hosts share: a DLL's exports found by name and by
// ordinal, each turned into a typed call.
#ifndef TESTS_WINDOWS_DLL_HOST_H
#define TESTS_WINDOWS_DLL_HOST_H

#include <windows.h>

#include <stdio.h>
#include <string>
#include <vector>

struct DllExport {
    const char *name;
    int ordinal;
};

// The lowest ordinal from 1 up that table leaves without a function.
inline int freeOrdinal(const DllExport *table, size_t count)
{
    for (int ordinal = 1;; ordinal++) {
        bool taken = false;
        for (size_t i = 0; i < count; i++)
            taken = taken || table[i].ordinal == ordinal;
        if (!taken)
            return ordinal;
    }
}

// Finds every export of table by name and by ordinal; both must give the
// same function, emptyOrdinal none, and decorated (name@bytes, as the
// 32-bit compiler spells stdcall names) no function. Prints what is wrong.
inline bool resolveExports(HMODULE library, const DllExport *table, size_t count, int emptyOrdinal,
                           const char *decorated)
{
    bool good = true;
    for (size_t i = 0; i < count; i++) {
        const DllExport &e = table[i];
        FARPROC byName = GetProcAddress(library, e.name);
        FARPROC byOrdinal = GetProcAddress(library, MAKEINTRESOURCEA(e.ordinal));
        if (!byName || byName != byOrdinal) {
            printf("export %s: by name %p, by ordinal %d %p\n", e.name, (void *)byName, e.ordinal,
                   (void *)byOrdinal);
            good = false;
        }
    }
    if (GetProcAddress(library, MAKEINTRESOURCEA(emptyOrdinal))) {
        printf("ordinal %d has a function\n", emptyOrdinal);
        good = false;
    }
    if (GetProcAddress(library, decorated) || GetProcAddress(library, (std::string("_") + decorated).c_str())) {
        printf("decorated names are exported\n");
        good = false;
    }
    return good;
}

// An export as the typed call it is.
template <typename T> void take(T *to, FARPROC from)
{
    *to = reinterpret_cast<T>(reinterpret_cast<void (*)(void)>(from));
}

// Loads the DLL under test by name, as a host does, with standard output
// unbuffered (a crash keeps every line before it) and Windows' error boxes
// off; null, saying why, when it cannot be loaded.
inline HMODULE loadTestedDll(const char *path)
{
    setvbuf(stdout, 0, _IONBF, 0);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    HMODULE library = LoadLibraryA(path);
    if (!library)
        printf("cannot load %s (error %lu)\n", path, (unsigned long)GetLastError());
    return library;
}

#endif
