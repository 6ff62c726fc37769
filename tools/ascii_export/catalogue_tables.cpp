#include "tools/ascii_export/catalogue_tables.h"

#include <strings.h>

int catalogueIndexOf(const char *tableName)
{
    for (int i = 0; i < CATALOGUE_TABLE_COUNT; i++)
        if (strcasecmp(catalogueTables[i].name, tableName) == 0)
            return i;
    return -1;
}
