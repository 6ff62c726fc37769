// The Win32 and C runtime operations the library calls: on Windows they are
// the real ones. The core includes this by the name "platform.h". It
// brings the table stream's seam too, which table_stream.cpp implements.
#ifndef PLATFORM_WINDOWS_PLATFORM_H
#define PLATFORM_WINDOWS_PLATFORM_H

#include <windows.h>
#include <io.h>
#include <stdint.h>

#include "platform/table_stream.h"

// The Linux layer's unlock of a block known to be live; here the real one.
#define GlobalUnlockLive GlobalUnlock

#endif
