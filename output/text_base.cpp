// The text columns on the build's base path: SSE2, or words on the 32-bit
// DLL's path.
#define TEXT_PATH_SUFFIX Base
#include "output/text_columns.h"
