// The library's entry-point routine and the exports that need no database.
#include "ascii_server.h"
#include "server/module_state.h"

HMODULE ownModule;
HMODULE resourceModule;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    // Once, at the load: a thread's start, which Windows also reports here,
    // would store it again while exports on other threads read it.
    if (reason == DLL_PROCESS_ATTACH)
        ownModule = module;
    return TRUE; // loading never fails on this routine's account
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverVersion(void)
{
    return SERVER_VERSION;
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverInit(uintptr_t unused)
{
    (void)unused;
    return SERVER_OK;
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverCleanup(void)
{
    return SERVER_OK;
}

extern "C" void ASCII_SERVER_CALL ascii_set_rc_handle(ModuleHandle module)
{
    resourceModule = (HMODULE)module;
}
