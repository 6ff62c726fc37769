// What the Linux tests of failures look at beside the calls' results: the
// state of a database's table stream, and what the library holds (memory
// blocks, loaded resources, string modules, file descriptors), so that a
// test can tell that nothing outlived an export.
#ifndef TESTS_LINUX_PROBES_H
#define TESTS_LINUX_PROBES_H

#include "ascii_server.h"
#include "output/table_stream.h"
#include "platform/linux/handles.h"
#include "server/database_record.h"

#include <dirent.h>

#include <gtest/gtest.h>

// Whether the database's table stream has failed: from then on the next
// row end must say so. False for a dead handle or no stream.
inline bool streamHasFailed(DatabaseHandle db)
{
    DatabaseRecord *record = (DatabaseRecord *)GlobalLock((HGLOBAL)db);
    if (!record)
        return false;
    bool failed = record->tableStream && tableStreamFailed(record->tableStream);
    GlobalUnlock((HGLOBAL)db);
    return failed;
}

struct Holdings {
    uint32_t blocks;    // live memory blocks
    uint32_t resources; // loaded resource blocks
    uint32_t modules;   // string modules
    int descriptors;    // open file descriptors
};

inline int openDescriptors()
{
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            count++;
        closedir(dir);
    }
    return count;
}

inline Holdings holdings()
{
    return {liveHandleCount(HANDLE_MEMORY), liveHandleCount(HANDLE_RESOURCE), liveHandleCount(HANDLE_STRINGS),
            openDescriptors()};
}

inline void expectSameHoldings(const Holdings &before, const Holdings &after)
{
    EXPECT_EQ(after.blocks, before.blocks) << "memory blocks leaked";
    EXPECT_EQ(after.resources, before.resources) << "resources not freed";
    EXPECT_EQ(after.modules, before.modules) << "string modules changed";
    EXPECT_EQ(after.descriptors, before.descriptors) << "file descriptors leaked";
}

#endif
