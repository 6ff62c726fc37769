// The text columns on the AVX-512 path: sixty-four bytes at a time, by
// mask registers. Built with AVX-512 F and BW (Linux builds with the wide
// paths only).
#define PIECE_BYTES 64
#define TEXT_PATH_SUFFIX Avx512
#include "output/text_columns.h"
