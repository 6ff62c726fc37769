// Faults the Linux layer can be told to inject, so that tests reach every
// failure path of the library without changing it. Not exported: tests
// link the library's static form.
#ifndef PLATFORM_LINUX_FAULTS_H
#define PLATFORM_LINUX_FAULTS_H

#include <stdint.h>

struct PlatformFaults {
    uint32_t failAllocation; // 0: none; n: the n-th memory block asked for from now on is refused, once
    int64_t failWriteAtByte; // -1: none; n: streams opened from now on fail when byte n (from 0) would reach the disk
    bool failOpen;           // the next table stream open fails, once
    bool failClose;          // the next table stream close fails, once
    uint32_t failResource;   // 0: none; n: the n-th resource looked up from now on is not found, once
};

extern PlatformFaults platformFaults;

// Back to no faults.
void resetPlatformFaults(void);

#endif
