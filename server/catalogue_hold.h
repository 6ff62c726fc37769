// What a full-mode database holds of the header catalogue: taken at the
// open and given back at the close, the record's catalogueHold. Declared
// here, beside the lifecycle that calls it; the catalogue (catalogue/)
// implements it, with the 44 slots it fills.
#ifndef SERVER_CATALOGUE_HOLD_H
#define SERVER_CATALOGUE_HOLD_H

#include "platform.h"

// Loads both catalogue blocks of module and points the 44 slots at their
// texts; the handle of the new CatalogueHold, which the full-mode database
// keeps. 0 when the hold cannot be allocated or a block cannot be found,
// loaded or locked: then nothing stays allocated and no slot has changed.
HGLOBAL catalogueLoad(HMODULE module);
// Releases both blocks and frees the hold; the slots keep their texts.
void catalogueRelease(HGLOBAL hold);

#endif
