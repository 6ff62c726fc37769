// The text columns on the AVX2 path: thirty-two bytes at a time. Built
// with -mavx2 (Linux builds with the wide paths only).
#define PIECE_BYTES 32
#define TEXT_PATH_SUFFIX Avx2
#include "output/text_columns.h"
