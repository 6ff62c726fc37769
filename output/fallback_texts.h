// The library's own texts for its three message boxes, shown when the host
// has set no resource module or its string HOST_MESSAGE_ID is missing or
// empty. Plain data, so that the tests and the fuzzer may use them too.
#ifndef OUTPUT_FALLBACK_TEXTS_H
#define OUTPUT_FALLBACK_TEXTS_H

#define FALLBACK_TEXT_EXISTS "The file %s already exists. Do you want to replace it?"
#define FALLBACK_TEXT_OPEN_FAILURE "The file %s cannot be opened for writing."
#define FALLBACK_TEXT_ROW_LENGTH "A row does not have the number of values that its table was created with."

#endif
