// Resources compiled into the library, found by type and integer id.
#ifndef PLATFORM_LINUX_RESOURCES_H
#define PLATFORM_LINUX_RESOURCES_H

#include <stdint.h>

struct BuiltInResource {
    uint16_t type;              // RT_RCDATA and the like
    uint16_t id;                // the integer id
    const unsigned char *bytes; // the resource's bytes
    uint32_t size;              // how many
};

// The library's resources; the catalogue's build provides them.
extern const BuiltInResource *const builtInResources;
extern const uint32_t builtInResourceCount;

#endif
