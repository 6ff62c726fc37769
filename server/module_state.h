// The module-wide state that all databases share. It starts zero when the
// library is loaded and is never released.
#ifndef SERVER_MODULE_STATE_H
#define SERVER_MODULE_STATE_H

#include "platform.h"

#include <atomic>

// This library, as the entry-point routine was told: atomic, because a
// thread that starts stores it again while exports on others read it.
extern std::atomic<HMODULE> ownModule;
extern HMODULE resourceModule; // the host's module with string HOST_MESSAGE_ID; zero until set

#endif
