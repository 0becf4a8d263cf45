// The rendering DLL's form of the lookup: EngFindResource for the records,
// and our own walk of the string table, whose blocks hold sixteen counted
// UTF-16 strings each (string id is entry id & 15 of block (id >> 4) + 1).
#include "ResourceLookup.h"
#include "DeviceRecords.h"

#include <winddi.h>

namespace resource_lookup {

const void* FindRecord(HMODULE module, int id, int type, ULONG* size) {
    return EngFindResource(module, id, type, size);
}

// Every read is checked against the end of the block, so a damaged table
// fails the load instead of reading past the resource.
bool LoadString(HMODULE module, int id, StringBuffer& buffer) {
    FreeString(buffer);
    const WORD wanted = static_cast<WORD>(id);
    ULONG size = 0;
    const BYTE* block = static_cast<const BYTE*>(
        EngFindResource(module, (wanted >> 4) + 1, kStringResourceType, &size));
    if (block == nullptr)
        return false;
    const BYTE* end = block + (size & ~ULONG(1));
    const BYTE* p = block;
    WORD count = 0;
    for (int skip = wanted & 15;; --skip) {
        if (end - p < 2)
            return false;
        CopyMemory(&count, p, sizeof count);
        p += 2;
        if (skip == 0)
            break;
        if (static_cast<size_t>(end - p) / 2 < count)
            return false;
        p += 2 * size_t(count);
    }
    // The wanted string must start inside the block and end within it.
    if (p >= end || static_cast<size_t>(end - p) / 2 < count)
        return false;
    HGLOBAL memory = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, (size_t(count) + 1) * sizeof(WCHAR));
    if (memory == nullptr)
        return false;
    WCHAR* text = static_cast<WCHAR*>(memory);
    CopyMemory(text, p, size_t(count) * sizeof(WCHAR));
    text[count] = 0;
    buffer.memory = memory;
    buffer.text = text;
    return true;
}

void FreeString(StringBuffer& buffer) {
    if (buffer.memory != nullptr)
        GlobalFree(buffer.memory);
    buffer = StringBuffer{};
}

} // namespace resource_lookup
