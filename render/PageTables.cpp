// Loading of a page's colour tables: each table is copied out of the DLL's
// resources, so a page never reads the module's image while it converts.
#include "PageTables.h"

#include <winddi.h>

#include <cstring>

#include "ToneCurveBuilder.h"

namespace {

// The ids in their loading order, with the room each needs.
struct Slot {
    WORD id;
    DWORD size;
};
// A product table needs 3 * 256 WORDs, 1536 bytes, and a map 256 * 256 = 65536 bytes, one for each
// pair of byte indices.
constexpr Slot kSlots[] = {
    {kYTableId, kProductTableSize},  {kCbTableId, kProductTableSize},
    {kCrTableId, kProductTableSize}, {kCyanChromaMapId, kMapSize},
    {kCyanLevelMapId, kMapSize},     {kYellowChromaMapId, kMapSize},
    {kYellowLevelMapId, kMapSize},   {kMagentaChromaMapId, kMapSize},
    {kMagentaLevelMapId, kMapSize},
};

// Stores a null copy as well, so after the loading loop each of the nine pointers is either null
// or a block of this load. The old pointer is overwritten without being freed, so the set must
// come in empty.
void Assign(PageTables& t, WORD id, void* copy) {
    BYTE* bytes = static_cast<BYTE*>(copy);
    switch (id) {
    case kYTableId:
        t.yTable = static_cast<WORD*>(copy);
        break;
    case kCbTableId:
        t.cbTable = static_cast<WORD*>(copy);
        break;
    case kCrTableId:
        t.crTable = static_cast<WORD*>(copy);
        break;
    case kYellowChromaMapId:
        t.yellowChromaMap = bytes;
        break;
    case kYellowLevelMapId:
        t.yellowLevelMap = bytes;
        break;
    case kMagentaChromaMapId:
        t.magentaChromaMap = bytes;
        break;
    case kMagentaLevelMapId:
        t.magentaLevelMap = bytes;
        break;
    case kCyanChromaMapId:
        t.cyanChromaMap = bytes;
        break;
    case kCyanLevelMapId:
        t.cyanLevelMap = bytes;
        break;
    }
}

// A table shorter than the conversion indexes would be read past its end; it
// counts as missing. Longer ones are copied whole.
void* CopyTable(HMODULE module, WORD id, DWORD needed) {
    ULONG size = 0;
    const void* data = EngFindResource(module, id, kColorTableType, &size);
    if (!data || size < needed)
        return nullptr;
    // GMEM_FIXED makes the returned handle the address itself: the copy is used without
    // GlobalLock, and FreeBlock can hand the same pointer to GlobalFree.
    void* copy = GlobalAlloc(GMEM_FIXED, size);
    if (copy)
        std::memcpy(copy, data, size);
    return copy;
}

// Takes the pointer by reference so that the caller's field becomes null and a second call does
// nothing.
template <typename T> void FreeBlock(T*& p) {
    if (p)
        GlobalFree(p);
    p = nullptr;
}

} // namespace

// The arranged tables are left out because a page can be converted without them.
bool PageTablesLoaded(const PageTables& t) {
    return t.yTable && t.cbTable && t.crTable && t.yellowChromaMap && t.yellowLevelMap &&
           t.magentaChromaMap && t.magentaLevelMap && t.cyanChromaMap && t.cyanLevelMap &&
           t.toneCurves;
}

bool LoadPageTables(HMODULE module, const BasicAdjustSettings& basic,
                    const FineAdjustSettings& fine, PageTables& tables) {
    bool complete = true;
    for (const Slot& slot : kSlots) {
        void* copy = CopyTable(module, slot.id, slot.size);
        Assign(tables, slot.id, copy);
        // CopyTable has already run by this point, so the short circuit skips no table after a
        // failure.
        complete = complete && copy;
    }

    tables.toneCurves = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, kToneCurvesSize));
    if (tables.toneCurves) {
        ToneCurveBuilder builder(kGammaTablesIdRender);
        builder.Build(basic, fine, module, tables.toneCurves);
    } else {
        complete = false;
    }

    if (!complete) {
        // This also frees arranged, which loading never sets, so that field must be null or a
        // valid block on entry.
        FreePageTables(tables);
        return false;
    }
    // The curves are built even with both adjustments off; this flag alone records whether they
    // apply.
    tables.adjusted = basic.enabled || fine.enabled;
    return true;
}

void FreePageTables(PageTables& tables) {
    FreeBlock(tables.yTable);
    FreeBlock(tables.cbTable);
    FreeBlock(tables.crTable);
    FreeBlock(tables.yellowChromaMap);
    FreeBlock(tables.yellowLevelMap);
    FreeBlock(tables.magentaChromaMap);
    FreeBlock(tables.magentaLevelMap);
    FreeBlock(tables.cyanChromaMap);
    FreeBlock(tables.cyanLevelMap);
    FreeBlock(tables.toneCurves);
    // Released by GlobalFree with no destructor run, so it has to be a single GlobalAlloc block.
    FreeBlock(tables.arranged);
    tables.adjusted = false;
    tables.convertRow = nullptr;
}
