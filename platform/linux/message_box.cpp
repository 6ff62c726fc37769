// Message boxes: handed to the handler the host installed.
#include "ascii_server.h"
#include "platform.h"

static AsciiMessageHandler messageHandler; // shows the boxes; null: none can be shown
static void *messageUserData;              // handed back to messageHandler

extern "C" void ascii_hostSetMessageHandler(AsciiMessageHandler handler, void *userData)
{
    messageHandler = handler;
    messageUserData = userData;
}

// The handler's answer; 0, as Win32 reports a failure, when there is none.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    (void)owner;
    if (!messageHandler)
        return 0;
    return messageHandler(messageUserData, text, caption, style);
}
