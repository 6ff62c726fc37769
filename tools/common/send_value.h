// Which library call a formed value goes to, and with which replacement
// list: the one rule both writers (ascii-export and the Python module) send
// their values by. It calls the exports, so only the writing side includes
// it. Inline: it runs once per value.
#ifndef TOOLS_COMMON_SEND_VALUE_H
#define TOOLS_COMMON_SEND_VALUE_H

#include "ascii_server.h"
#include "format/text_escapes.h"

#include <stdint.h>

enum SendKind : uint8_t {
    SEND_NUMBER,     // the number column: a 32-bit integer
    SEND_FORM,       // the long column: a value's form as it is written
    SEND_NULL,       // the long column: an empty text
    SEND_TEXT,       // the escaped column: the list of every text
    SEND_TEXT_LEADS, // the escaped column: the list with the listed leads
    SEND_KINDS       // where a writer's own kinds beside these may start
};

// Sends one value; number is read by SEND_NUMBER only, text (NUL-ended) by
// SEND_FORM and the texts only. Returns the library's code.
static inline int32_t sendFormedValue(DatabaseHandle db, SendKind kind, int32_t number, const char *text)
{
    switch (kind) {
    case SEND_NUMBER:
        return ascii_serverSetNumColumn(db, number);
    case SEND_TEXT:
        return ascii_serverSetStrReplaceColumn(db, text, 1, TEXT_REPLACE_FROM, TEXT_REPLACE_TO);
    case SEND_TEXT_LEADS:
        return ascii_serverSetStrReplaceColumn(db, text, 1, textReplaceLeadsFrom, textReplaceLeadsTo);
    case SEND_NULL:
        return ascii_serverSetLongColumn(db, "");
    default:
        return ascii_serverSetLongColumn(db, text);
    }
}

#endif
