// The catalogue's tables as the exporter sees them: each name with its
// catalogue index (its place in the list) and its CREATE TABLE statement,
// rendered at build time from catalogue/entries.txt.
#ifndef TOOLS_ASCII_EXPORT_CATALOGUE_TABLES_H
#define TOOLS_ASCII_EXPORT_CATALOGUE_TABLES_H

#define CATALOGUE_TABLE_COUNT 44

struct CatalogueTable {
    const char *name;
    const char *createStatement;
};

extern const CatalogueTable catalogueTables[CATALOGUE_TABLE_COUNT];

// The catalogue index of a table name, matched without regard to ASCII
// case as SQL names are; -1 when the catalogue has no such table.
int catalogueIndexOf(const char *tableName);

#endif
