/*
 * Opens a table file for the reader and closes it again. openTableInput hands the reader a
 * callback that reads the descriptor, and sets the replacements and limits before the caller asks
 * for a row.
 */
#include "tools/ascii_import/table_input.h"

#include "format/text_escapes.h"

#include "tools/common/input_file.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

// The reader's read callback over a descriptor, which the context holds.
static ptrdiff_t ASCII_SERVER_CALL readDescriptor(void *context, void *buffer, size_t size)
{
    // The descriptor travels as the pointer's own value, so there is no context to allocate or
    // free.
    int fd = (int)(intptr_t)context;
    if (size > SSIZE_MAX)
        size = SSIZE_MAX;
    // A read broken off by a signal is tried again, so a signal does not look like a bad file; 0
    // is the file's end.
    for (;;) {
        ssize_t got = read(fd, buffer, size);
        if (got >= 0 || errno != EINTR)
            return got < 0 ? -1 : (ptrdiff_t)got;
    }
}

bool openTableInput(const std::string &path, size_t rowLimit, size_t fieldLimit, TableInput *input,
                    std::string *why)
{
    input->fd = openInputFile(path, why);
    if (input->fd < 0)
        return false;
    struct stat info;
    if (fstat(input->fd, &info) == 0)
        input->bytes = info.st_size;
    if (ascii_readerOpenStream(readDescriptor, (void *)(intptr_t)input->fd, &input->reader) != ASCII_READER_OK) {
        *why = "out of memory";
        closeTableInput(input);
        return false;
    }
    ascii_readerSetReplacements(input->reader, TEXT_REPLACE_FROM, TEXT_REPLACE_TO); // ascii-export's list
    ascii_readerSetRowLimit(input->reader, rowLimit);
    ascii_readerSetFieldLimit(input->reader, fieldLimit);
    return true;
}

void closeTableInput(TableInput *input)
{
    // The reader goes before the descriptor it reads through.
    ascii_readerClose(input->reader);
    input->reader = 0;
    if (input->fd >= 0)
        close(input->fd);
    input->fd = -1;
}
