// Databases on threads of their own: THREADS threads export at once, each
// through databases only it uses (full and bare mode in turn), ROUNDS
// rounds of TABLES tables each. Every table file must hold exactly the
// bytes its values give, and no other file may appear in the folder.
//
// One source for both builds: natively it links the library's objects (and
// also checks that no handle outlives the run); on Windows it loads the DLL
// from its own folder and answers the boxes from a hook on each thread.
//
// Usage: threads_test [FOLDER [ROUNDS]]   (FOLDER empty; default: a new
// temporary folder, removed when the run is clean). Exit 0: all good.
#include "ascii_server.h"
#include "tests/runner/case_runner.h"

#ifdef _WIN32
#include "tests/windows/dll_host.h"
#else
#include "platform/linux/handles.h"

#include <dirent.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include <atomic>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const int THREADS = 8;
const int TABLES = 5;
const int ROUNDS = 200; // a quarter of a second natively, seven under Wine
const int VALUES_PER_ROW = 4;
const int ROWS = 6;

// Shown when no resource module is set, as the row-length box.
const char rowLengthText[] = "A row does not have the number of values that its table was created with.";

ServerCalls calls;

// ---- the bytes a table file must hold, built from its values

// Catalogue entries 13 and 4 as they stand on disk.
const char entry13Hex[] =
    "2F 2A 0D 0A 43 52 45 41 54 45 20 54 41 42 4C 45 20 54 56 4E 5F 54 45 58 54 0D 0A 20 20 20 20 20 "
    "20 28 54 4F 56 41 4E 5F 54 45 58 54 5F 49 44 20 20 20 20 20 20 20 20 20 20 20 20 49 4E 54 45 47 "
    "45 52 20 4E 4F 54 20 4E 55 4C 4C 2C 0D 0A 20 20 20 20 20 20 20 44 49 41 47 5F 49 44 20 20 20 20 "
    "20 20 20 20 20 20 20 20 20 20 20 20 20 20 49 4E 54 45 47 45 52 20 4E 4F 54 20 4E 55 4C 4C 2C 0D "
    "0A 20 20 20 20 20 20 20 54 4F 56 41 4E 5F 54 45 58 54 5F 56 41 4C 55 45 20 20 20 20 20 20 20 20 "
    "20 56 41 52 43 48 41 52 28 32 35 35 29 0D 0A 29 3B 0D 0A 2A 2F 0D 0A";
const char entry4Hex[] =
    "2F 2A 0D 0A 43 52 45 41 54 45 20 54 41 42 4C 45 20 44 49 41 47 52 41 4D 5F 4F 50 54 49 4F 4E 0D "
    "0A 20 20 20 20 20 20 28 4F 50 54 49 4F 4E 5F 4E 41 4D 45 20 20 20 20 20 20 20 20 20 20 20 20 20 "
    "20 43 48 41 52 28 36 29 20 4E 4F 54 20 4E 55 4C 4C 2C 0D 0A 20 20 20 20 20 20 20 44 49 41 47 5F "
    "49 44 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 49 4E 54 45 47 45 52 20 4E 4F 54 20 "
    "4E 55 4C 4C 2C 0D 0A 20 20 20 20 20 20 20 53 55 42 4A 45 43 54 5F 49 44 20 20 20 20 20 20 20 20 "
    "20 20 20 20 20 20 20 49 4E 54 45 47 45 52 2C 0D 0A 20 20 20 20 20 20 20 44 49 53 50 4C 41 59 5F "
    "49 44 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 49 4E 54 45 47 45 52 2C 0D 0A 20 20 20 20 20 "
    "20 20 4F 50 54 49 4F 4E 5F 56 41 4C 55 45 20 20 20 20 20 20 20 20 20 20 20 20 20 56 41 52 43 48 "
    "41 52 28 32 35 34 29 0D 0A 29 3B 0D 0A 2A 2F 0D 0A";

std::string fromHex(const char *hex)
{
    std::string bytes;
    for (const char *p = hex; *p; p++)
        if (*p != ' ') {
            bytes += (char)strtol(std::string(p, 2).c_str(), 0, 16);
            p++;
        }
    return bytes;
}

std::string header13, header4;

// A table file as the library must write it: the separator before every
// value but a row's first, LF as CR LF.
struct Expected {
    std::string bytes;
    int inRow = 0;

    void separate()
    {
        if (inRow++)
            bytes += ',';
    }
    void putLine(char c)
    {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    void number(int32_t value)
    {
        separate();
        bytes += std::to_string(value);
    }
    // SetStrColumn and SetLongColumn: CR left out, nothing escaped.
    void plain(const std::string &text, bool quoted)
    {
        separate();
        if (quoted)
            bytes += '"';
        for (char c : text)
            if (c != '\r')
                putLine(c);
        if (quoted)
            bytes += '"';
    }
    // SetStrReplaceColumn over ASCII texts: quote and backslash escaped, a
    // listed byte replaced by a backslash and its substitute or dropped.
    void escaped(const std::string &text, bool quoted, const std::string &from, const std::string &to)
    {
        separate();
        if (quoted)
            bytes += '"';
        for (char c : text) {
            size_t at = from.find(c);
            if (c == '"' || c == '\\') {
                bytes += '\\';
                bytes += c;
            } else if (at != std::string::npos && at < to.size()) {
                if (to[at] != REPLACE_DROP) {
                    bytes += '\\';
                    putLine(to[at]);
                }
            } else {
                putLine(c);
            }
        }
        if (quoted)
            bytes += '"';
    }
    void rowEnd(bool good)
    {
        if (good)
            bytes += "\r\n";
        inRow = 0;
    }
};

// ---- one thread's work

struct Worker {
    int id;
    int rounds;
    std::string failures; // what went wrong, for the report
    int failureCount = 0;
    int boxesExpected = 0;
};

thread_local int boxesShown;    // row-length boxes shown on this thread
thread_local int boxesWrong;    // boxes of another text, caption or style

void fail(Worker &w, const std::string &what)
{
    if (++w.failureCount <= 5)
        w.failures += "thread " + std::to_string(w.id) + ": " + what + "\n";
}

std::string hexOf(const std::string &bytes, size_t from, size_t count)
{
    std::string out;
    char piece[4];
    for (size_t i = from; i < bytes.size() && i < from + count; i++) {
        snprintf(piece, sizeof piece, "%02X ", (unsigned char)bytes[i]);
        out += piece;
    }
    return out.empty() ? "(end)" : out;
}

bool readFile(const std::string &name, std::string &bytes)
{
    FILE *file = fopen(name.c_str(), "rb");
    if (!file)
        return false;
    char buffer[4096];
    size_t got;
    bytes.clear();
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    fclose(file);
    return true;
}

void checkFile(Worker &w, const std::string &name, const std::string &expected)
{
    std::string got;
    if (!readFile(name, got)) {
        fail(w, name + ": missing");
        return;
    }
    remove(name.c_str());
    if (got == expected)
        return;
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        at++;
    size_t from = at > 8 ? at - 8 : 0;
    fail(w, name + ": " + std::to_string(got.size()) + " bytes, expected " + std::to_string(expected.size()) +
                ", first difference at byte " + std::to_string(at) + "\n  got      " + hexOf(got, from, 32) +
                "\n  expected " + hexOf(expected, from, 32));
}

#define CALL_OK(w, call, what)                                                                                    \
    do {                                                                                                          \
        if ((call) != SERVER_OK)                                                                                  \
            fail(w, std::string(what) + " failed");                                                              \
    } while (0)

// Table k of round r: a header on some, numbers, plain, long and escaped
// texts, and on table 2 a short row that the row-length check refuses.
void writeTable(Worker &w, DatabaseHandle db, int r, int k, const std::string &name, Expected &e)
{
    CALL_OK(w, calls.createTable(db, name.c_str(), 0, VALUES_PER_ROW), name + " create");
    if (k == 0 || k == 3) {
        CALL_OK(w, calls.appendExportInit(db, k == 0 ? 13 : 4), name + " header");
        e.bytes += k == 0 ? header13 : header4;
    }
    for (int row = 0; row < ROWS; row++) {
        int32_t number = (w.id * 1000 + r) * (row % 2 ? -1 : 1) * 100 + k * 10 + row;
        std::string tag = std::to_string(w.id) + "/" + std::to_string(r) + "/" + std::to_string(k);
        std::string plain = "row " + std::to_string(row) + ", \"" + tag + "\"\r\n\xE9";
        std::string text = "a\\b\t\"" + tag + "\"\nc;";
        std::string from = "\n\t;", to = row % 3 ? "nt\x01" : "NT:";
        bool quoted = (row + k) % 2 == 0;

        CALL_OK(w, calls.setNumColumn(db, number), name + " number");
        e.number(number);
        CALL_OK(w, calls.setStrColumn(db, plain.c_str(), quoted), name + " text");
        e.plain(plain, quoted);
        if (k == 2 && row == 3) {
            // Two values short: refused with a box, the values stay.
            if (calls.sendRow(db) != SERVER_FAILED)
                fail(w, name + ": a short row was not refused");
            e.rowEnd(false);
            w.boxesExpected++;
            continue;
        }
        CALL_OK(w, calls.setLongColumn(db, tag.c_str()), name + " long text");
        e.plain(tag, false);
        CALL_OK(w, calls.setStrReplaceColumn(db, text.c_str(), !quoted, from.c_str(), to.c_str()), name + " escaped");
        e.escaped(text, !quoted, from, to);
        CALL_OK(w, calls.sendRow(db), name + " row end");
        e.rowEnd(true);
    }
    CALL_OK(w, calls.closeTable(db), name + " close");
}

void work(Worker &w)
{
    for (int r = 0; r < w.rounds; r++) {
        // Full and bare mode in turn, out of step from thread to thread.
        int32_t mode = (w.id + r) % 2;
        DatabaseHandle db = calls.openDatabase(0, 0, 0, mode);
        if (!db) {
            fail(w, "round " + std::to_string(r) + ": no database");
            continue;
        }
        std::string names[TABLES];
        Expected expected[TABLES];
        for (int k = 0; k < TABLES; k++) {
            names[k] = "t" + std::to_string(w.id) + "_r" + std::to_string(r) + "_k" + std::to_string(k) + ".csv";
            writeTable(w, db, r, k, names[k], expected[k]);
        }
        CALL_OK(w, calls.closeDatabase(db), "round " + std::to_string(r) + " close");
        for (int k = 0; k < TABLES; k++)
            checkFile(w, names[k], expected[k].bytes);
    }
}

// Takes this thread's boxes into its worker's account.
void countBoxes(Worker &w)
{
    w.boxesExpected -= boxesShown;
    if (boxesWrong)
        fail(w, std::to_string(boxesWrong) + " boxes of another text, caption or style");
}

// ---- the platform's part: boxes, threads, the folder

#ifdef _WIN32

LRESULT CALLBACK refuseBoxes(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        CBT_CREATEWNDA *create = (CBT_CREATEWNDA *)lParam;
        LPCSTR name = create->lpcs->lpszClass;
        if (IS_INTRESOURCE(name) ? (ULONG_PTR)name == 0x8002 : strcmp(name, "#32770") == 0) {
            boxesShown++; // its texts are not filled in yet: counted only
            return 1; // the box is not made: MessageBoxA returns 0
        }
    }
    return CallNextHookEx(0, code, wParam, lParam);
}

DWORD WINAPI threadMain(LPVOID data)
{
    HHOOK hook = SetWindowsHookExA(WH_CBT, refuseBoxes, 0, GetCurrentThreadId());
    work(*(Worker *)data);
    if (hook)
        UnhookWindowsHookEx(hook);
    countBoxes(*(Worker *)data);
    return 0;
}

bool runThreads(Worker *workers, int count)
{
    HANDLE threads[THREADS];
    for (int i = 0; i < count; i++) {
        threads[i] = CreateThread(0, 0, threadMain, &workers[i], 0, 0);
        if (!threads[i])
            return false;
    }
    WaitForMultipleObjects(count, threads, TRUE, INFINITE);
    for (int i = 0; i < count; i++)
        CloseHandle(threads[i]);
    return true;
}

std::vector<std::string> folderEntries()
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("*", &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (strcmp(found.cFileName, ".") && strcmp(found.cFileName, ".."))
            names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

bool enterFolder(const char *folder)
{
    return SetCurrentDirectoryA(folder) != 0;
}

bool takeCalls(void)
{
    HMODULE library = loadTestedDll("ascii_server.dll");
    if (!library)
        return false;
    struct Named {
        const char *name;
        FARPROC *to;
    };
    FARPROC f[11];
    const Named named[11] = {
        {"ascii_serverOpenDatabase", &f[0]},  {"ascii_serverCloseDatabase", &f[1]},
        {"ascii_serverCloseTable", &f[2]},    {"ascii_serverCreateTable", &f[3]},
        {"ascii_serverSetNumColumn", &f[4]},  {"ascii_serverSetStrColumn", &f[5]},
        {"ascii_serverSetLongColumn", &f[6]}, {"ascii_serverSendRow", &f[7]},
        {"ascii_serverAppendExportInit", &f[8]}, {"ascii_serverSetStrReplaceColumn", &f[9]},
        {"ascii_serverInit", &f[10]},
    };
    for (const Named &n : named)
        if (!(*n.to = GetProcAddress(library, n.name))) {
            printf("the DLL has no %s\n", n.name);
            return false;
        }
    take(&calls.openDatabase, f[0]);
    take(&calls.closeDatabase, f[1]);
    take(&calls.closeTable, f[2]);
    take(&calls.createTable, f[3]);
    take(&calls.setNumColumn, f[4]);
    take(&calls.setStrColumn, f[5]);
    take(&calls.setLongColumn, f[6]);
    take(&calls.sendRow, f[7]);
    take(&calls.appendExportInit, f[8]);
    take(&calls.setStrReplaceColumn, f[9]);
    take(&calls.init, f[10]);
    return true;
}

#else

int32_t answerBox(void *, const char *text, const char *caption, uint32_t style)
{
    boxesShown++;
    // OK only, the error icon, task-modal; no caption of its own.
    if (!text || strcmp(text, rowLengthText) != 0 || caption || style != 0x2010)
        boxesWrong++;
    return 1; // OK
}

void *threadMain(void *data)
{
    Worker &w = *(Worker *)data;
    work(w);
    countBoxes(w);
    return 0;
}

bool runThreads(Worker *workers, int count)
{
    pthread_t threads[THREADS];
    for (int i = 0; i < count; i++)
        if (pthread_create(&threads[i], 0, threadMain, &workers[i]) != 0)
            return false;
    for (int i = 0; i < count; i++)
        pthread_join(threads[i], 0);
    return true;
}

std::vector<std::string> folderEntries()
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(".")) {
        while (dirent *entry = readdir(dir))
            if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

bool enterFolder(const char *folder)
{
    return chdir(folder) == 0;
}

bool takeCalls(void)
{
    calls.init = ascii_serverInit;
    calls.openDatabase = ascii_serverOpenDatabase;
    calls.closeDatabase = ascii_serverCloseDatabase;
    calls.closeTable = ascii_serverCloseTable;
    calls.createTable = ascii_serverCreateTable;
    calls.setNumColumn = ascii_serverSetNumColumn;
    calls.setStrColumn = ascii_serverSetStrColumn;
    calls.setLongColumn = ascii_serverSetLongColumn;
    calls.sendRow = ascii_serverSendRow;
    calls.appendExportInit = ascii_serverAppendExportInit;
    calls.setStrReplaceColumn = ascii_serverSetStrReplaceColumn;
    ascii_hostSetMessageHandler(answerBox, 0);
    return true;
}

#endif

// A name with its outside bytes escaped.
std::string shown(const std::string &name)
{
    std::string out;
    char piece[8];
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += (char)c;
        } else {
            snprintf(piece, sizeof piece, "\\x%02X", c);
            out += piece;
        }
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, 0, _IONBF, 0);
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
    } else {
#ifdef _WIN32
        printf("usage: threads_test FOLDER [ROUNDS]\n");
        return 2;
#else
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/threads_test.XXXXXX";
        if (!mkdtemp(&pattern[0])) {
            perror("threads_test: mkdtemp");
            return 2;
        }
        folder = pattern;
#endif
    }
    int rounds = argc > 2 ? atoi(argv[2]) : ROUNDS;
    if (!enterFolder(folder.c_str()) || !folderEntries().empty()) {
        printf("threads_test: %s is not an empty folder\n", folder.c_str());
        return 2;
    }
    if (!takeCalls())
        return 2;
    header13 = fromHex(entry13Hex);
    header4 = fromHex(entry4Hex);
    calls.init(0);
#ifndef _WIN32
    uint32_t blocksBefore = liveHandleCount(HANDLE_MEMORY);
    uint32_t resourcesBefore = liveHandleCount(HANDLE_RESOURCE);
#endif

    Worker workers[THREADS];
    for (int i = 0; i < THREADS; i++) {
        workers[i].id = i;
        workers[i].rounds = rounds;
    }
    if (!runThreads(workers, THREADS)) {
        printf("threads_test: cannot start %d threads\n", THREADS);
        return 2;
    }

    int failures = 0;
    for (Worker &w : workers) {
        if (w.boxesExpected != 0)
            fail(w, std::to_string(w.boxesExpected) + " row-length boxes more expected than shown");
        printf("%s", w.failures.c_str());
        if (w.failureCount > 5)
            printf("thread %d: %d more failures\n", w.id, w.failureCount - 5);
        failures += w.failureCount;
    }
    std::vector<std::string> left = folderEntries();
    for (const std::string &name : left)
        printf("a file no table was written to: %s\n", shown(name).c_str());
    failures += (int)left.size();
#ifndef _WIN32
    if (liveHandleCount(HANDLE_MEMORY) != blocksBefore || liveHandleCount(HANDLE_RESOURCE) != resourcesBefore) {
        printf("handles outlived the run: %u memory blocks (%u before), %u resources (%u before)\n",
               liveHandleCount(HANDLE_MEMORY), blocksBefore, liveHandleCount(HANDLE_RESOURCE), resourcesBefore);
        failures++;
    }
    if (!failures && argc <= 1) {
        if (chdir("/") != 0 || rmdir(folder.c_str()) != 0)
            perror("threads_test: removing the folder");
    }
#endif
    printf("%d threads x %d rounds x %d tables: %s\n", THREADS, rounds, TABLES,
           failures ? "FAILED" : "every file as expected, no other file");
    return failures ? 1 : 0;
}
