// The catalogue's tables as the exporter sees them: each name with its
// catalogue index (its place in the list), its CREATE TABLE statement and
// its column names, rendered at build time from catalogue/entries.txt.
#ifndef TOOLS_ASCII_EXPORT_CATALOGUE_TABLES_H
#define TOOLS_ASCII_EXPORT_CATALOGUE_TABLES_H

#include "catalogue/catalogue_ids.h" // CATALOGUE_SIZE: the number of tables

struct CatalogueTable {
    const char *name;
    const char *createStatement;
    const char *columnNames; // in order, joined by commas
};

extern const CatalogueTable catalogueTables[CATALOGUE_SIZE];

// The catalogue index of a table name, matched without regard to ASCII
// case as SQL names are; -1 when the catalogue has no such table.
int catalogueIndexOf(const char *tableName);

// True when the names are the columns of catalogue entry `index`, all of
// them and in order, matched without regard to ASCII case.
bool catalogueColumnsFit(int index, const char *const *names, int count);

#endif
