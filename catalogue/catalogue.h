// The header catalogue: the 44 header texts among the library's resources.
#ifndef CATALOGUE_CATALOGUE_H
#define CATALOGUE_CATALOGUE_H

#include "platform.h"

// Points the catalogue's slots at the texts in module's resources; the
// handle of the new CatalogueHold, which the full-mode database keeps.
HGLOBAL catalogueLoad(HMODULE module);
// Releases what catalogueLoad took; the slots keep their texts.
void catalogueRelease(HGLOBAL hold);

#endif
