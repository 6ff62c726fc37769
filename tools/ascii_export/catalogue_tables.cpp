/*
 * Answers two questions about the built-in table list by linear search and by walking a
 * comma-joined column string, without copying either.
 */
#include "tools/ascii_export/catalogue_tables.h"

#include <string.h>
#include <strings.h>

int catalogueIndexOf(const char *tableName)
{
    for (int i = 0; i < CATALOGUE_SIZE; i++)
        if (strcasecmp(catalogueTables[i].name, tableName) == 0)
            return i;
    return -1;
}

bool catalogueColumnsFit(int index, const char *const *names, int count)
{
    if (index < 0 || index >= CATALOGUE_SIZE)
        return false;
    const char *next = catalogueTables[index].columnNames;
    for (int i = 0; i < count; i++) {
        if (!names[i] || !*next)
            return false;
        size_t length = strcspn(next, ",");
        // Lengths are compared first, since strncasecmp alone would accept "idx" for the column
        // "id".
        if (strlen(names[i]) != length || strncasecmp(names[i], next, length) != 0)
            return false;
        next += length;
        if (*next == ',')
            next++;
    }
    // Text left over means fewer names than columns.
    return *next == '\0';
}
