// The Windows test host: loads the DLL by name, checks its export table,
// and runs the shared behaviour cases against it with real message boxes,
// answered and checked from a CBT hook on this thread.
//
// Usage: windows_host DLL STRINGS_TEMPLATE CASES_FOLDER [--from N]
// Prints "start N name" before and "end N ok|FAILED|skipped" after each
// case, and a summary; a wrapper restarts it after a crash.
#include "tests/runner/case_runner.h"
#include "tests/windows/dll_host.h"

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// ---- the library's exports, by name and by ordinal

const DllExport exportTable[] = {
#include "ascii_server_exports.inc"
};
const size_t exportCount = sizeof exportTable / sizeof exportTable[0];

// ---- message boxes, answered from the script

BoxScript *activeScript; // the script of the case that runs
HWND hostWindow;         // a top-level window of this thread
HWND currentBox;         // the box on screen, between its activation and its answer
UINT_PTR boxTimer;
// Boxes whose answer is being made, outermost first: the steps a case takes
// inside a box may show another box over it.
std::vector<HWND> answering;

bool isDialogClass(LPCSTR className)
{
    if (IS_INTRESOURCE(className))
        return (ULONG_PTR)className == 0x8002; // the atom of "#32770"
    return className && strcmp(className, "#32770") == 0;
}

std::string windowText(HWND window)
{
    int length = GetWindowTextLengthA(window);
    std::string text(length + 1, '\0');
    GetWindowTextA(window, &text[0], length + 1);
    text.resize(strlen(text.c_str()));
    return text;
}

bool shownButton(HWND box, int id)
{
    HWND button = GetDlgItem(box, id);
    return button && IsWindowVisible(button);
}

struct IconSearch {
    HICON icon;
};

BOOL CALLBACK findIcon(HWND child, LPARAM data)
{
    char className[16];
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Static") == 0 && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
        IsWindowVisible(child)) {
        HICON icon = (HICON)SendMessageA(child, STM_GETICON, 0, 0);
        if (icon)
            ((IconSearch *)data)->icon = icon;
    }
    return TRUE;
}

// The style word the box on screen shows: its buttons, its icon, which
// button is the default, and task-modal when the window under it (the
// host's, or the box it shows over) is disabled.
uint32_t styleOnScreen(HWND box)
{
    uint32_t style = 0;
    bool yesNoCancel = shownButton(box, IDYES) && shownButton(box, IDNO) && shownButton(box, IDCANCEL);
    if (yesNoCancel)
        style |= ASCII_BOX_YES_NO_CANCEL;
    else if (!shownButton(box, IDOK))
        style |= ASCII_BOX_BUTTONS; // buttons this host does not know
    IconSearch search = {0};
    EnumChildWindows(box, findIcon, (LPARAM)&search);
    if (search.icon == LoadIconA(0, (LPCSTR)IDI_QUESTION))
        style |= ASCII_BOX_ICON_QUESTION;
    else if (search.icon == LoadIconA(0, (LPCSTR)IDI_HAND))
        style |= ASCII_BOX_ICON_ERROR;
    else if (search.icon)
        style |= 0xF0; // an icon this host does not know
    HWND first = GetDlgItem(box, yesNoCancel ? IDYES : IDOK);
    if (first && !(GetWindowLongA(first, GWL_STYLE) & BS_DEFPUSHBUTTON))
        style |= 0x0F00; // not the first button
    if (!IsWindowEnabled(answering.empty() ? hostWindow : answering.back()))
        style |= ASCII_BOX_TASK_MODAL;
    return style;
}

// Fires inside the box's modal loop, once the box is filled in.
void CALLBACK answerBox(HWND, UINT, UINT_PTR, DWORD)
{
    KillTimer(0, boxTimer);
    HWND box = currentBox;
    currentBox = 0;
    if (!box)
        return;
    std::string caption = windowText(box);
    std::string text = windowText(GetDlgItem(box, 0xFFFF));
    uint32_t style = styleOnScreen(box);
    // The case's steps inside the box run here, inside its modal loop, as a
    // host's window procedure would call the library.
    answering.push_back(box);
    // A box with no caption of its own is titled "Error".
    int32_t answer = activeScript->answer(text.c_str(), caption == "Error" ? 0 : caption.c_str(), style);
    answering.pop_back();
    if (answer == ASCII_ANSWER_UNSHOWN)
        PostMessageA(box, WM_CLOSE, 0, 0);
    else
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), (LPARAM)GetDlgItem(box, answer));
}

LRESULT CALLBACK watchBoxes(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        CBT_CREATEWNDA *create = (CBT_CREATEWNDA *)lParam;
        if (isDialogClass(create->lpcs->lpszClass) && activeScript && activeScript->nextIsUnshown()) {
            activeScript->refuse();
            return 1; // MessageBoxA then fails
        }
    } else if (code == HCBT_ACTIVATE) {
        char className[16];
        GetClassNameA((HWND)wParam, className, sizeof className);
        // A box under one that has just closed is activated again: it is
        // being answered already.
        HWND window = (HWND)wParam;
        if (strcmp(className, "#32770") == 0 && !currentBox &&
            std::find(answering.begin(), answering.end(), window) == answering.end()) {
            currentBox = window;
            boxTimer = SetTimer(0, 0, 20, answerBox);
        }
    }
    return CallNextHookEx(0, code, wParam, lParam);
}

// ---- the host's side of a case

class WindowsCaseHost : public CaseHost {
public:
    explicit WindowsCaseHost(const std::string &stringsTemplate) : template_(stringsTemplate) {}

    // A copy of the resource-only template DLL, given the module's string
    // table, loaded as a data file.
    ModuleHandle openModule(const CaseModule &module) override
    {
        char folder[MAX_PATH], path[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        GetTempFileNameA(folder, "str", 0, path);
        if (!CopyFileA(template_.c_str(), path, FALSE))
            return 0;
        HANDLE update = BeginUpdateResourceA(path, TRUE);
        bool good = update != 0;
        std::vector<uint32_t> blocks;
        for (const auto &s : module.strings)
            if (std::find(blocks.begin(), blocks.end(), s.first / 16) == blocks.end())
                blocks.push_back(s.first / 16);
        for (uint32_t block : blocks) {
            // A string table block: 16 counted UTF-16 strings.
            std::vector<WCHAR> data;
            for (uint32_t i = 0; i < 16; i++) {
                std::wstring wide;
                for (const auto &s : module.strings) {
                    if (s.first != block * 16 + i)
                        continue;
                    int length = MultiByteToWideChar(CP_ACP, 0, s.second.bytes.data(), (int)s.second.bytes.size(), 0, 0);
                    wide.resize(length);
                    MultiByteToWideChar(CP_ACP, 0, s.second.bytes.data(), (int)s.second.bytes.size(), &wide[0], length);
                }
                data.push_back((WCHAR)wide.size());
                data.insert(data.end(), wide.begin(), wide.end());
            }
            good = good && UpdateResourceA(update, RT_STRING, MAKEINTRESOURCEA(block + 1),
                                           MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), data.data(),
                                           (DWORD)(data.size() * sizeof(WCHAR)));
        }
        if (update && !EndUpdateResourceA(update, !good))
            good = false;
        HMODULE loaded = good ? LoadLibraryExA(path, 0, LOAD_LIBRARY_AS_DATAFILE) : 0;
        if (!loaded) {
            DeleteFileA(path);
            return 0;
        }
        paths_.push_back({(ModuleHandle)loaded, path});
        return (ModuleHandle)loaded;
    }

    void closeModule(ModuleHandle module) override
    {
        FreeLibrary((HMODULE)module);
        for (size_t i = 0; i < paths_.size(); i++) {
            if (paths_[i].first == module) {
                DeleteFileA(paths_[i].second.c_str());
                paths_.erase(paths_.begin() + i);
                break;
            }
        }
    }

    bool makeFolder(const std::string &path) override { return CreateDirectoryA(path.c_str(), 0) != 0; }
    bool injectFault(CaseFault, int64_t) override { return false; }
    void clearFaults() override {}

private:
    std::string template_;
    std::vector<std::pair<ModuleHandle, std::string>> paths_;
};

// ---- folders

void removeTree(const std::string &folder)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = entry.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string path = folder + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryA(folder.c_str());
}

std::string freshFolder(int number)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + "ascii-case-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(number);
    removeTree(folder);
    CreateDirectoryA(folder.c_str(), 0);
    return folder;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: windows_host DLL STRINGS_TEMPLATE CASES_FOLDER [--from N]\n");
        return 2;
    }
    int from = argc >= 6 && strcmp(argv[4], "--from") == 0 ? atoi(argv[5]) : 0;
    HMODULE library = loadTestedDll(argv[1]);
    if (!library)
        return 1;
    bool exportsGood = resolveExports(library, exportTable, exportCount, freeOrdinal(exportTable, exportCount),
                                      "ascii_serverInit@4");
    ServerCalls calls;
    std::string missing;
    if (!serverCallsFrom(library, &calls, &missing)) {
        printf("%s\n", missing.c_str());
        exportsGood = false;
    }
    printf("exports: %s\n", exportsGood ? "ok" : "FAILED");
    if (!exportsGood && !missing.empty())
        return 1;

    std::vector<CaseFile> files;
    std::string error;
    if (!readCaseFiles(argv[3], &files, parseCaseFile, &error)) {
        printf("%s\n", error.c_str());
        return 1;
    }

    hostWindow = CreateWindowExA(0, "STATIC", "windows_host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, 0, 0,
                                 GetModuleHandleA(0), 0);
    HHOOK hook = SetWindowsHookExA(WH_CBT, watchBoxes, 0, GetCurrentThreadId());
    char home[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, home);

    WindowsCaseHost host(argv[2]);
    int number = 0, passed = 0, failed = 0, skipped = 0;
    for (const CaseFile &file : files) {
        for (const Case &c : file.cases) {
            if (number++ < from)
                continue;
            printf("start %d %s %s\n", number - 1, c.file.c_str(), c.name.c_str());
            if (c.linuxOnly) {
                printf("end %d skipped\n", number - 1);
                skipped++;
                continue;
            }
            std::string folder = freshFolder(number - 1);
            SetCurrentDirectoryA(folder.c_str());
            BoxScript script;
            activeScript = &script;
            std::vector<std::string> problems;
            runCase(file, c, calls, &host, &script, &problems);
            activeScript = 0;
            SetCurrentDirectoryA(home);
            removeTree(folder);
            for (const std::string &problem : problems)
                printf("  %s:%d %s: %s\n", c.file.c_str(), c.line, c.name.c_str(), problem.c_str());
            printf("end %d %s\n", number - 1, problems.empty() ? "ok" : "FAILED");
            (problems.empty() ? passed : failed)++;
        }
    }
    UnhookWindowsHookEx(hook);
    DestroyWindow(hostWindow);
    printf("summary: %d passed, %d failed, %d skipped\n", passed, failed, skipped);
    return failed || !exportsGood ? 1 : 0;
}
