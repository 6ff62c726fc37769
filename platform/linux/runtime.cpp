// The C runtime routines of Windows that glibc lacks.
#include "platform.h"

#include <assert.h>
#include <unistd.h>

// Mode 0 only: the library asks whether a file or folder of that name
// exists, and nothing else.
int _access(const char *path, int mode)
{
    assert(mode == 0);
    (void)mode;
    return path && access(path, F_OK) == 0 ? 0 : -1;
}
