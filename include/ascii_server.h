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
 * Threads: a database is used by one thread at a time, and may move to
 * another thread when the hand-over is ordered (a mutex, a join).
 * Different databases may be used from different threads at once.
 * ascii_set_rc_handle and the Linux host calls at the end of this header
 * are made before the threads start. The message handler is process-wide:
 * it is called on the thread of the export that shows the box, possibly on
 * several threads at once. The Linux build takes a lock only while it
 * issues or retires a handle (a database, a table file's name, a box's
 * text, a catalogue block); the value and row calls take none.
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

/* Message boxes. The library shows three, each with no owner window: it
 * hands the text, the caption and one of these style words to MessageBoxA
 * on Windows, to the host's AsciiMessageHandler on Linux. The words are
 * Win32's own: ASCII_BOX_BUTTONS picks the buttons out of a style word. */
#define ASCII_BOX_OK 0x0000u            /* one OK button (MB_OK) */
#define ASCII_BOX_YES_NO_CANCEL 0x0003u /* Yes, No and Cancel (MB_YESNOCANCEL) */
#define ASCII_BOX_BUTTONS 0x000Fu       /* the buttons' bits of a style word */
#define ASCII_BOX_ICON_ERROR 0x0010u    /* the stop icon (MB_ICONERROR) */
#define ASCII_BOX_ICON_QUESTION 0x0020u /* the question mark (MB_ICONQUESTION) */
#define ASCII_BOX_TASK_MODAL 0x2000u    /* the calling thread's windows disabled (MB_TASKMODAL) */
/* The overwrite prompt of ascii_serverCreateTable, caption "Tovan": 0x23. */
#define ASCII_BOX_OVERWRITE (ASCII_BOX_YES_NO_CANCEL | ASCII_BOX_ICON_QUESTION)
/* The open failure of ascii_serverCreateTable, caption "Tovan": 0x00. */
#define ASCII_BOX_OPEN_FAILURE ASCII_BOX_OK
/* The row-length box of ascii_serverSendRow, no caption: 0x2010. */
#define ASCII_BOX_ROW_LENGTH (ASCII_BOX_OK | ASCII_BOX_ICON_ERROR | ASCII_BOX_TASK_MODAL)

/* The answers a box gives back, as MessageBoxA reports them. Escape or
 * closing the overwrite prompt answers Cancel. */
#define ASCII_ANSWER_UNSHOWN 0 /* the box could not be shown */
#define ASCII_ANSWER_OK 1      /* IDOK */
#define ASCII_ANSWER_CANCEL 2  /* IDCANCEL */
#define ASCII_ANSWER_YES 6     /* IDYES */
#define ASCII_ANSWER_NO 7      /* IDNO */

/* A database: non-zero while open; 0 means none could be opened. On Windows
 * it is the HGLOBAL of the database's record block: one 32-bit word in the
 * 32-bit DLL, a 64-bit value in the 64-bit DLL. On Linux it is a 32-bit
 * value from the platform layer's handle table. */
typedef uintptr_t DatabaseHandle;
/* A module handle (an HMODULE on Windows): the host's resource module that
 * holds string HOST_MESSAGE_ID. */
typedef uintptr_t ModuleHandle;

/*
 * What every call that takes a DatabaseHandle has in common:
 *
 * A bad handle (zero, already closed, or never issued) is refused: the call
 * writes nothing, changes nothing and returns SERVER_FAILED. The Linux build
 * recognises all three; on Windows the library goes by what GlobalLock
 * reports, so only a handle that is no block at all is sure to be caught.
 *
 * A table with no file (none created yet, the overwrite prompt answered No
 * or Cancel, the open failed, or a full-mode ascii_serverCloseTable) is a
 * normal state: every value and row call still counts its values and
 * returns SERVER_OK, and nothing is written.
 *
 * A write error (a full disk) is sticky: once the table file's stream has
 * failed, what follows is dropped. The value calls still return SERVER_OK;
 * ascii_serverSendRow and ascii_serverCloseTable report it with
 * SERVER_FAILED. Bytes reach the file a buffer at a time, so the first
 * report may come some rows after the bytes it concerns, and comes at the
 * latest from ascii_serverCloseTable.
 *
 * Full mode and bare mode: a database opened with the low 16 bits of its
 * mode word at 0 is in full mode, any other mode word gives bare mode. The
 * two differ only in ascii_serverOpenDatabase (full mode loads the header
 * catalogue) and ascii_serverCloseTable (full mode closes the file, bare
 * mode keeps it open).
 *
 * Texts (file names, values, replacement lists) are NUL-terminated bytes in
 * the host's code page, written as they are: nothing is converted.
 *
 * Calls from inside a message box: while ascii_serverCreateTable or
 * ascii_serverSendRow shows a box, the host's code runs (its message
 * handler on Linux, its window procedure under the box's modal loop on
 * Windows). A call it makes then on the database whose box it is counts as
 * a call with a bad handle: it writes nothing, changes nothing (the table
 * file, the row's counts and the database stay as they were) and returns
 * SERVER_FAILED, also where an export's paragraph says it cannot fail
 * otherwise. Once the box is answered, the call that showed it goes on as
 * if none had been made. Meanwhile every other database stays usable,
 * boxes of its own included, and so do the calls that take no database:
 * ascii_serverOpenDatabase opens a new one; ascii_serverVersion,
 * ascii_serverInit and ascii_serverCleanup answer as ever; a module set
 * with ascii_set_rc_handle, and on Linux a handler installed or a string
 * module destroyed, count from the next box on, while the box showing
 * keeps the text it was given. The thread rules above hold inside a box as
 * outside it.
 */

#ifdef __cplusplus
extern "C" {
#endif

/* Ordinal 1. Reads nothing, not even its argument, and changes nothing.
 * Returns SERVER_OK; cannot fail. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverInit(uintptr_t unused);

/* Ordinal 2. Releases nothing: databases still open stay open and usable.
 * Returns SERVER_OK; cannot fail. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverCleanup(void);

/* Ordinal 3. Opens a database with no table file; its first three arguments
 * are not read. The low 16 bits of mode at 0 open it in full mode, which
 * loads the header catalogue; any other mode opens it in bare mode. Returns
 * its handle, or 0 when it cannot be had: no memory for its record or, in
 * full mode, for the catalogue, or a catalogue block that cannot be found.
 * Then nothing is left allocated and no box is shown. */
ASCII_SERVER_API DatabaseHandle ASCII_SERVER_CALL ascii_serverOpenDatabase(uintptr_t unused1, uintptr_t unused2,
                                                                           uintptr_t unused3, int32_t mode);

/* Ordinal 4. Ends a database: in full mode releases its catalogue; in
 * either mode closes a table file still open, writing out what it holds,
 * and frees the record. The handle is dead afterwards. Returns SERVER_OK,
 * even when the table file could not be written (close the table first to
 * hear of that); SERVER_FAILED for a bad handle. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverCloseDatabase(DatabaseHandle db);

/* Ordinal 5. Ends the current table. Full mode: closes the table file, and
 * values and rows sent afterwards are counted and dropped. Bare mode: the
 * file stays open and what follows still goes into it; what it holds so far
 * is written out. The row's counts are left as they are. Returns SERVER_OK,
 * also with no file open; SERVER_FAILED when not every byte of the table
 * reached the disk, or for a bad handle. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverCloseTable(DatabaseHandle db);

/* Ordinal 6. Starts a table in the file fileName (the third argument is not
 * read). Every row must then have valuesPerRow values (0: rows of any
 * length); this and a value count of 0 hold whatever else happens. A file
 * the database still has open is closed first. When an entry of that name
 * exists (a file or a folder) the overwrite prompt asks first
 * (ASCII_BOX_OVERWRITE, caption "Tovan", text string HOST_MESSAGE_ID with
 * every "%s" replaced by the name and "%%" by "%"): Yes replaces the file;
 * No keeps it and returns SERVER_OK with no table file; Cancel, or a prompt
 * that cannot be shown, keeps it and returns SERVER_FAILED with no table
 * file. A file that cannot be opened shows the open-failure box
 * (ASCII_BOX_OPEN_FAILURE, the same text) and returns SERVER_FAILED. A null
 * fileName, or no memory for the name's copy, returns SERVER_FAILED with no
 * box. Without a resource module or string HOST_MESSAGE_ID the boxes show a
 * text of the library's own that names the file. Returns SERVER_OK when the
 * file is open and empty. Linux only: when the last part of fileName is a
 * symbolic link, whether it points to a file or nowhere, the file is not
 * opened through it (nothing is made or truncated where it points): the
 * overwrite prompt asks as above when the link leads to an entry, then the
 * open fails as a file that cannot be opened does (the open-failure box,
 * SERVER_FAILED); links in the folders above the last part are followed. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverCreateTable(DatabaseHandle db, const char *fileName,
                                                                   uintptr_t unused, int32_t valuesPerRow);

/* Ordinal 7. Writes value as the row's next value in signed decimal, never
 * quoted, with a comma before it unless it is the row's first, and counts
 * it. Returns SERVER_OK; SERVER_FAILED for a bad handle. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverSetNumColumn(DatabaseHandle db, int32_t value);

/* Ordinal 8. Writes text as the row's next value, with a comma before it
 * unless it is the row's first, and counts it. In double quotes when the
 * low 16 bits of quoted are not 0. CR bytes are left out, every LF stands
 * as CR LF, and nothing else is changed or escaped, not even a quote. A
 * null text is an empty value. Returns SERVER_OK; SERVER_FAILED for a bad
 * handle. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverSetStrColumn(DatabaseHandle db, const char *text, int32_t quoted);

/* Ordinal 9. ascii_serverSetStrColumn with quoted 0: never quoted. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverSetLongColumn(DatabaseHandle db, const char *text);

/* Ordinal 10. Ends the row. With a table file and a valuesPerRow that is
 * not 0, the row-length check: a row with another count of values shows
 * the row-length box (ASCII_BOX_ROW_LENGTH, no caption, string
 * HOST_MESSAGE_ID unformatted) and returns SERVER_FAILED; the values stay
 * in the file with no line end after them, so the next row's values follow
 * on the same line. Otherwise writes CR LF. Returns SERVER_OK, also with no
 * table file (no check then); SERVER_FAILED after a failed check, once a
 * write error has struck the table file, or for a bad handle. The row's
 * value count is 0 afterwards on every path. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverSendRow(DatabaseHandle db);

/* Ordinal 11. Writes header text number index (0 to 43) of the catalogue
 * into the table file, with no comma and no line end of its own; its line
 * ends stand as CR LF. Counts no value. A bare-mode database writes the
 * text too, even before any full-mode open. Returns SERVER_OK, also with no
 * table file, whatever the index; SERVER_FAILED for an index outside 0 to
 * 43 with a table file open (nothing written), or for a bad handle. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverAppendExportInit(DatabaseHandle db, int32_t index);

/* Ordinal 12. Writes text as the row's next value with backslash escapes,
 * separated, quoted and counted as ascii_serverSetStrColumn does. A
 * backslash goes before every double quote and backslash; a byte listed in
 * fromChars is written as a backslash and the byte of toChars at its first
 * position there, or left out when that byte is REPLACE_DROP. A double-byte
 * character passes whole, so its trail byte is neither escaped nor
 * replaced. CR bytes stand unless listed; every LF stands as CR LF. A null
 * text is an empty value; a null list is an empty one, and a byte whose
 * position in fromChars lies past the end of toChars stands as if not
 * listed. Returns SERVER_OK; SERVER_FAILED for a bad handle. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverSetStrReplaceColumn(DatabaseHandle db, const char *text,
                                                                           int32_t quoted, const char *fromChars,
                                                                           const char *toChars);

/* Ordinal 13. Returns SERVER_VERSION, at any time, with or without a
 * database. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverVersion(void);

/* Ordinal 14. Sets the number of values the current row counts as having,
 * and writes nothing: the next value gets a comma unless count is 0, later
 * values count on from it, and the row-length check compares against it.
 * Returns SERVER_OK; SERVER_FAILED for a bad handle. */
ASCII_SERVER_API int32_t ASCII_SERVER_CALL ascii_serverSetNumCurrCol(DatabaseHandle db, int32_t count);

/* Ordinal 16. Sets the module whose string HOST_MESSAGE_ID every message
 * box shown afterwards loads (string resources are cut to 255 bytes). The
 * value is not tested: 0 makes the boxes show the library's own texts. May
 * be called at any time, inside a box too; the last module set counts. */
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

/* Shows a message box and returns the answer: ASCII_ANSWER_OK, _CANCEL,
 * _YES or _NO, or ASCII_ANSWER_UNSHOWN when it cannot be shown. style is
 * one of ASCII_BOX_OVERWRITE, _OPEN_FAILURE and _ROW_LENGTH; caption is
 * null for the row-length box. */
typedef int32_t (*AsciiMessageHandler)(void *userData, const char *text, const char *caption, uint32_t style);

/* Makes a string module from a copy of count strings; 0 when out of memory. Pass it to ascii_set_rc_handle. */
ASCII_SERVER_API ModuleHandle ascii_hostCreateStringModule(const AsciiHostString *strings, uint32_t count);
/* Frees a string module made by ascii_hostCreateStringModule. */
ASCII_SERVER_API void ascii_hostDestroyStringModule(ModuleHandle module);
/* Installs the handler that shows every message box; null: boxes cannot be shown. */
ASCII_SERVER_API void ascii_hostSetMessageHandler(AsciiMessageHandler handler, void *userData);

/* The value calls' code paths, narrowest first. Every path writes the same
 * bytes; they differ in how many text bytes they test at once. */
#define ASCII_PATH_WORDS 0  /* eight at a time in 64-bit words, as the 32-bit DLL */
#define ASCII_PATH_SSE2 1   /* sixteen with SSE2, as the 64-bit DLL */
#define ASCII_PATH_AVX2 2   /* thirty-two with AVX2 */
#define ASCII_PATH_AVX512 3 /* sixty-four with AVX-512 (BW, VBMI, IFMA) */
/* At load the library takes the widest path that the build and the
 * processor have. This takes the widest of those up to widest instead
 * (ASCII_PATH_AVX512: the widest again), and returns the path now taken,
 * which may be wider than widest when the build has none so narrow. Made
 * for tests and benchmarks; call it before threads start and while no
 * table file is open. */
ASCII_SERVER_API int32_t ascii_hostNarrowCodePath(int32_t widest);
#endif

#ifdef __cplusplus
}
#endif

#endif /* ASCII_SERVER_H */
