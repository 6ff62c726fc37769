// An empty resource table, for a library built without resources.
#include "platform/linux/resources.h"

const BuiltInResource *const builtInResources = 0;
const uint32_t builtInResourceCount = 0;
