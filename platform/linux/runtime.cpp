// The C runtime routines of Windows that glibc lacks.
#include "platform.h"

#include <string.h>
#include <unistd.h>

// Mode 0 tests existence (file or folder), 2 writing, 4 reading.
int _access(const char *path, int mode)
{
    if (!path)
        return -1;
    int how = F_OK;
    if (mode & 2)
        how |= W_OK;
    if (mode & 4)
        how |= R_OK;
    return access(path, how) == 0 ? 0 : -1;
}
