// The library's entry-point routine and the exports that need no database.
#include "ascii_server.h"
#include "server/module_state.h"

std::atomic<HMODULE> ownModule;
HMODULE resourceModule;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH)
        ownModule.store(module, std::memory_order_relaxed);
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
