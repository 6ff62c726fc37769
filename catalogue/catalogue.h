// The header catalogue: the 44 header texts among the library's resources.
#ifndef CATALOGUE_CATALOGUE_H
#define CATALOGUE_CATALOGUE_H

#include "platform.h"

// Loads both catalogue blocks of module and points the 44 slots at their
// texts; the handle of the new CatalogueHold, which the full-mode database
// keeps. 0 when the hold cannot be allocated or a block cannot be found,
// loaded or locked: then nothing stays allocated and no slot has changed.
HGLOBAL catalogueLoad(HMODULE module);
// Releases both blocks and frees the hold; the slots keep their texts.
void catalogueRelease(HGLOBAL hold);

#endif
