// Loading, formatting and showing the message boxes of table output.
#include "ascii_server.h"
#include "output/fallback_texts.h"
#include "output/host_message.h"
#include "server/module_state.h"

// The public header names the boxes' styles and answers for hosts; they
// must be what MessageBoxA takes and gives.
static_assert(ASCII_BOX_OK == MB_OK && ASCII_BOX_YES_NO_CANCEL == MB_YESNOCANCEL, "box buttons");
static_assert(ASCII_BOX_ICON_ERROR == MB_ICONERROR && ASCII_BOX_ICON_QUESTION == MB_ICONQUESTION, "box icons");
static_assert(ASCII_BOX_TASK_MODAL == MB_TASKMODAL, "box modality");
static_assert(ASCII_BOX_OVERWRITE == (MB_YESNOCANCEL | MB_ICONQUESTION), "overwrite prompt");
static_assert(ASCII_BOX_OPEN_FAILURE == MB_OK, "open failure");
static_assert(ASCII_BOX_ROW_LENGTH == (MB_OK | MB_ICONERROR | MB_TASKMODAL), "row-length box");
static_assert(ASCII_ANSWER_OK == IDOK && ASCII_ANSWER_CANCEL == IDCANCEL, "answers OK and Cancel");
static_assert(ASCII_ANSWER_YES == IDYES && ASCII_ANSWER_NO == IDNO, "answers Yes and No");

static const char boxCaption[] = "Tovan";

// Shown when the host's module or its string HOST_MESSAGE_ID is missing.
static const char fallbackExists[] = FALLBACK_TEXT_EXISTS;
static const char fallbackOpenFailure[] = FALLBACK_TEXT_OPEN_FAILURE;
static const char fallbackRowLength[] = FALLBACK_TEXT_ROW_LENGTH;

void loadHostMessage(char *text, const char *fallback)
{
    text[0] = '\0';
    // A zero module would make LoadStringA read the host program's own strings.
    if (resourceModule)
        LoadStringA((HINSTANCE)resourceModule, HOST_MESSAGE_ID, text, HOST_MESSAGE_SIZE);
    if (text[0] == '\0')
        lstrcpyA(text, fallback);
}

size_t formatHostMessage(char *out, const char *format, const char *name)
{
    size_t nameLength = (size_t)lstrlenA(name);
    size_t length = 0;
    for (const char *p = format; *p; p++) {
        if (p[0] == '%' && p[1] == 's') {
            if (out)
                for (size_t i = 0; i < nameLength; i++)
                    out[length + i] = name[i];
            length += nameLength;
            p++;
        } else {
            if (out)
                out[length] = *p;
            length++;
            if (p[0] == '%' && p[1] == '%')
                p++;
        }
    }
    if (out)
        out[length] = '\0';
    return length;
}

// The text is sized to fit, so it is never cut; when even that block
// cannot be had, the unformatted text is shown rather than nothing.
static int showFileMessage(const char *fallback, const char *name, UINT style)
{
    char format[HOST_MESSAGE_SIZE];
    loadHostMessage(format, fallback);
    HLOCAL block = LocalAlloc(LMEM_MOVEABLE, formatHostMessage(0, format, name) + 1);
    char *messageText = block ? (char *)LocalLock(block) : 0;
    int answer;
    if (messageText) {
        formatHostMessage(messageText, format, name);
        answer = MessageBoxA(0, messageText, boxCaption, style);
        LocalUnlock(block);
    } else {
        answer = MessageBoxA(0, format, boxCaption, style);
    }
    if (block)
        LocalFree(block);
    return answer;
}

int askOverwrite(const char *name)
{
    return showFileMessage(fallbackExists, name, MB_YESNOCANCEL | MB_ICONQUESTION);
}

void showOpenFailure(const char *name)
{
    showFileMessage(fallbackOpenFailure, name, MB_OK);
}

void showRowLengthMessage(void)
{
    char text[HOST_MESSAGE_SIZE];
    loadHostMessage(text, fallbackRowLength);
    MessageBoxA(0, text, 0, MB_OK | MB_ICONERROR | MB_TASKMODAL);
}
