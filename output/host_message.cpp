// Loading, formatting and showing the message boxes of table output.
#include "ascii_server.h"
#include "output/host_message.h"
#include "server/module_state.h"

static const char boxCaption[] = "Tovan";

// Shown when the host's module or its string HOST_MESSAGE_ID is missing.
static const char fallbackExists[] = "The file %s already exists. Do you want to replace it?";
static const char fallbackOpenFailure[] = "The file %s cannot be opened for writing.";
static const char fallbackRowLength[] = "A row does not have the number of values that its table was created with.";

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
