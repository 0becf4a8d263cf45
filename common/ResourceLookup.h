// The lookup behind the wrappers, in two forms chosen per DLL at build time:
// ResourceLookupWin32.cpp (zr80ui: the Win32 resource and string functions)
// and ResourceLookupEngine.cpp (zr80rend: EngFindResource and our own walk of
// the string table).
#pragma once

#include <windows.h>

namespace resource_lookup {

// The data of resource (type, id) of module, its size in *size; null when it
// does not exist.
const void* FindRecord(HMODULE module, int id, int type, ULONG* size);

// A loaded string: a zero-filled global block holding the NUL-terminated text.
struct StringBuffer {
    HGLOBAL memory = nullptr;
    WCHAR* text = nullptr;
};

// Loads string id into a new buffer; false (and buffer empty) when there is
// no such string or no memory.
bool LoadString(HMODULE module, int id, StringBuffer& buffer);

// Releases what LoadString allocated and empties the buffer.
void FreeString(StringBuffer& buffer);

} // namespace resource_lookup
