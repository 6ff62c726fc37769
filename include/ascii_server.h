/*
 * ascii_server.h: the interface a host uses to export its tables as
 * comma-separated text files, one value at a time.
 *
 * The call order the library is built for:
 *   ascii_set_rc_handle, ascii_serverInit, ascii_serverOpenDatabase,
 *   then per table ascii_serverCreateTable, ascii_serverAppendExportInit,
 *   the column calls and ascii_serverSendRow for every row,
 *   ascii_serverCloseTable; at the end ascii_serverCloseDatabase and
 *   ascii_serverCleanup.
 *
 * Threads: a database is used by one thread at a time; it may move to
 * another thread when the hand-over is ordered (a mutex, a thread join).
 * Different databases may be used from different threads at once.
 * ascii_set_rc_handle and, on Linux, ascii_hostCreateStringModule,
 * ascii_hostDestroyStringModule and ascii_hostSetMessageHandler are called
 * before the threads start. The message handler is process-wide: it is
 * called on the thread of the export that shows the box, possibly on
 * several threads at once. The library's first and only lock is the Linux
 * handle table's, held while a handle is issued or retired: when a database
 * is opened or closed, a table's file is created, a box about a file is
 * shown, or a bare-mode database writes a header before any full-mode open.
 * The header catalogue's slots are filled and read atomically, without a
 * lock. The value and row calls take none.
 *
 * Compiles as C and as C++.
 */
#ifndef ASCII_SERVER_H
#define ASCII_SERVER_H

#include <stdint.h>

/* The Windows API calling convention (stdcall: the callee removes its
 * arguments, each one 32-bit word) on 32-bit Windows. 64-bit Windows and
 * Linux have one calling convention each, which the exports follow. */
#if defined(_WIN32) && !defined(_WIN64)
#define ASCII_SERVER_CALL __stdcall
#else
#define ASCII_SERVER_CALL
#endif

/* On Windows the module-definition file decides what is exported. */
#if !defined(_WIN32) && defined(__GNUC__)
#define ASCII_SERVER_API __attribute__((visibility("default")))
#else
#define ASCII_SERVER_API
#endif

#define SERVER_OK 0          /* the call did what was asked */
#define SERVER_FAILED 2      /* the call failed; see the export's comment */
#define SERVER_VERSION 241   /* what ascii_serverVersion returns */
#define HOST_MESSAGE_ID 2999 /* the string of the host's resource module shown in every message box */
#define REPLACE_DROP 0x01    /* in toChars: leave the listed byte out */

/* A database: non-zero while open; 0 means none could be opened. On Windows
 * it is the HGLOBAL of the database's record block: one 32-bit word in the
 * 32-bit DLL, a 64-bit value in the 64-bit DLL. On Linux it is a 32-bit
 * value from the platform layer's handle table. */
typedef uintptr_t DatabaseHandle;
/* A module handle (an HMODULE on Windows): the host's resource module that
 * holds string HOST_MESSAGE_ID. */
typedef uintptr_t ModuleHandle;

#ifdef __cplusplus
extern "C" {
#endif

/* Ordinal 1. Takes a word of the host's, reads nothing; SERVER_OK. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverInit(uintptr_t unused);
/* Ordinal 2. Releases nothing: open databases stay usable; SERVER_OK. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverCleanup(void);
/* Ordinal 3. Opens a database; low 16 bits of mode 0: full mode, else bare mode. 0 when out of memory. */
ASCII_SERVER_API DatabaseHandle ASCII_SERVER_CALL ascii_serverOpenDatabase(uintptr_t unused1, uintptr_t unused2,
                                                                           uintptr_t unused3, int32_t mode);
/* Ordinal 4. Closes the open table file and frees the database; the handle is dead afterwards. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverCloseDatabase(DatabaseHandle db);
/* Ordinal 5. Full mode: closes the table file, SERVER_FAILED when not every byte reached the disk. Bare mode: keeps it open. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverCloseTable(DatabaseHandle db);
/* Ordinal 6. Opens the table file, asking before it replaces one; valuesPerRow 0: no row-length check. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverCreateTable(DatabaseHandle db, const char *fileName,
                                                                   uintptr_t unused, int32_t valuesPerRow);
/* Ordinal 7. Writes a signed decimal number as the row's next value. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverSetNumColumn(DatabaseHandle db, int32_t value);
/* Ordinal 8. Writes a text as the row's next value, CR bytes left out; quoted when the low 16 bits of quoted are set. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverSetStrColumn(DatabaseHandle db, const char *text, int32_t quoted);
/* Ordinal 9. Writes a text as the row's next value, never quoted. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverSetLongColumn(DatabaseHandle db, const char *text);
/* Ordinal 10. Ends the row; SERVER_FAILED when it has the wrong number of values or the file could not be written. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverSendRow(DatabaseHandle db);
/* Ordinal 11. Writes header text number index (0 to 43) of the catalogue into the table file. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverAppendExportInit(DatabaseHandle db, int32_t index);
/* Ordinal 12. Writes a text with backslash escapes, replacing the bytes of fromChars by those of toChars. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverSetStrReplaceColumn(DatabaseHandle db, const char *text,
                                                                           int32_t quoted, const char *fromChars,
                                                                           const char *toChars);
/* Ordinal 13. SERVER_VERSION, at any time. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverVersion(void);
/* Ordinal 14. Sets the number of values the current row counts as having. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverSetNumCurrCol(DatabaseHandle db, int32_t count);
/* Ordinal 16. Sets the module that message boxes load string HOST_MESSAGE_ID from. */
ASCII_SERVER_API void ASCII_SERVER_CALL ascii_set_rc_handle(ModuleHandle module);

#if !defined(_WIN32)
/*
 * Host-side calls of the Linux build, standing in for what Windows gives a
 * host for free: string resources and message boxes.
 */

/* One string of a string module. */
typedef struct AsciiHostString {
    uint32_t id;      /* the string's id, HOST_MESSAGE_ID for the message text */
    const char *text; /* NUL-terminated bytes; copied */
} AsciiHostString;

/* Answers a message box: return 1 (OK), 2 (Cancel), 6 (Yes) or 7 (No); 0 means it could not be shown. */
typedef int32_t (*AsciiMessageHandler)(void *userData, const char *text, const char *caption, uint32_t style);

/* Makes a string module from a copy of count strings; 0 when out of memory. Pass it to ascii_set_rc_handle. */
ASCII_SERVER_API ModuleHandle ascii_hostCreateStringModule(const AsciiHostString *strings, uint32_t count);
/* Frees a string module made by ascii_hostCreateStringModule. */
ASCII_SERVER_API void ascii_hostDestroyStringModule(ModuleHandle module);
/* Installs the handler that shows every message box; null: boxes cannot be shown. */
ASCII_SERVER_API void ascii_hostSetMessageHandler(AsciiMessageHandler handler, void *userData);
#endif

#ifdef __cplusplus
}
#endif

#endif /* ASCII_SERVER_H */
