// The catalogue load and release, and the export that writes a header.
#include "ascii_server.h"
#include "catalogue/catalogue_ids.h"
#include "output/columns.h"
#include "server/catalogue_hold.h"
#include "server/database_record.h"
#include "server/module_state.h"

#include <atomic>

// The module-wide slots, indexes 0 to 43: each the first byte of a text in
// a block, or null. Filled by every full-mode open, never cleared. Opens on
// other threads fill them while headers are read: each slot is atomic, and
// every fill stores the same texts, which never move while the library is
// loaded.
static std::atomic<const char *> HeaderCatalogue[CATALOGUE_SIZE];

// What a full-mode database holds of the catalogue, in a global block.
struct CatalogueHold {
    HGLOBAL block1; // block CATALOGUE_BLOCK_1 as LoadResource gave it
    HGLOBAL block2; // block CATALOGUE_BLOCK_2 likewise
};

// Loads and locks both blocks of module: their handles into handles and
// their first bytes into bytes. False, with nothing kept, when one cannot be
// found, loaded or locked.
static bool loadBlocks(HMODULE module, HGLOBAL handles[2], const char *bytes[2])
{
    static const int ids[2] = {CATALOGUE_BLOCK_1, CATALOGUE_BLOCK_2};
    for (int i = 0; i < 2; i++) {
        HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(ids[i]), RT_RCDATA);
        handles[i] = found ? LoadResource(module, found) : 0;
    }
    for (int i = 0; i < 2; i++)
        bytes[i] = handles[i] ? (const char *)LockResource(handles[i]) : 0;
    if (bytes[0] && bytes[1])
        return true;
    for (int i = 0; i < 2; i++)
        if (handles[i])
            FreeResource(handles[i]);
    return false;
}

// Points slots at the texts of block, from slot next on: each text runs to
// its NUL, and an empty text ends the block. The slot after the last.
static int walkBlock(const char *block, int next, const char **slots)
{
    for (const char *text = block; *text && next < CATALOGUE_SIZE; text += lstrlenA(text) + 1)
        slots[next++] = text;
    return next;
}

// Slot k gets the k-th text, counting block 1's texts first.
static void fillSlots(const char *const bytes[2], const char **slots)
{
    walkBlock(bytes[1], walkBlock(bytes[0], 0, slots), slots);
}

HGLOBAL catalogueLoad(HMODULE module)
{
    HGLOBAL holdBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(CatalogueHold));
    if (!holdBlock)
        return 0;
    CatalogueHold *hold = (CatalogueHold *)GlobalLock(holdBlock);
    HGLOBAL handles[2];
    const char *bytes[2];
    // Both blocks are had before any slot changes.
    if (!hold || !loadBlocks(module, handles, bytes)) {
        if (hold)
            GlobalUnlock(holdBlock);
        GlobalFree(holdBlock);
        return 0;
    }
    hold->block1 = handles[0];
    hold->block2 = handles[1];
    const char *slots[CATALOGUE_SIZE] = {0};
    fillSlots(bytes, slots);
    for (int i = 0; i < CATALOGUE_SIZE; i++)
        if (slots[i])
            HeaderCatalogue[i].store(slots[i], std::memory_order_release);
    GlobalUnlock(holdBlock);
    return holdBlock;
}

void catalogueRelease(HGLOBAL holdBlock)
{
    CatalogueHold *hold = (CatalogueHold *)GlobalLock(holdBlock);
    if (hold) {
        FreeResource(hold->block1);
        FreeResource(hold->block2);
        GlobalUnlock(holdBlock);
    }
    GlobalFree(holdBlock);
}

// The text of index while its slot is still none (a bare-mode database
// before any full-mode open): looked up in its block, which stays in place
// while the library is loaded, so the handle can go at once.
static const char *lookUpText(int32_t index)
{
    const char *slots[CATALOGUE_SIZE] = {0};
    HGLOBAL handles[2];
    const char *bytes[2];
    if (!loadBlocks(ownModule.load(std::memory_order_relaxed), handles, bytes))
        return 0;
    fillSlots(bytes, slots);
    FreeResource(handles[0]);
    FreeResource(handles[1]);
    return slots[index];
}

extern "C" int32_t ASCII_SERVER_CALL ascii_serverAppendExportInit(DatabaseHandle db, int32_t index)
{
    DatabaseRecord *record = pinIdleRecord(db);
    if (!record)
        return SERVER_FAILED;
    int32_t result = SERVER_OK;
    if (record->tableStream) {
        // An index that names no slot writes nothing; the host can tell.
        const char *text = 0;
        if (index >= 0 && index < CATALOGUE_SIZE) {
            text = HeaderCatalogue[index].load(std::memory_order_acquire);
            if (!text)
                text = lookUpText(index);
        }
        if (text)
            putText(record->tableStream, text);
        else
            result = SERVER_FAILED;
    }
    unpinRecord(db);
    return result;
}
