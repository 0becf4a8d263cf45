// The user-interface DLL's form of the lookup: the Win32 resource functions,
// and LoadStringW into a buffer that grows until the text fits.
#include "ResourceLookup.h"

namespace resource_lookup {

namespace {
constexpr int kRoomStep = 32; // characters per growth step
}

const void* FindRecord(HMODULE module, int id, int type, ULONG* size) {
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    if (info == nullptr)
        return nullptr;
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    // The size lets the typed accessors stay inside the record.
    if (data != nullptr && size != nullptr)
        *size = SizeofResource(module, info);
    return data;
}

// LoadStringW cannot tell a text that fills the buffer from one it cut, so a
// text is only taken when it leaves at least one character of room spare:
// up to 30 characters load at the first attempt, 31 to 62 at the second.
bool LoadString(HMODULE module, int id, StringBuffer& buffer) {
    FreeString(buffer);
    for (int room = kRoomStep;; room += kRoomStep) {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, room * sizeof(WCHAR));
        WCHAR* text = memory ? static_cast<WCHAR*>(GlobalLock(memory)) : nullptr;
        if (text == nullptr) {
            if (memory)
                GlobalFree(memory);
            return false;
        }
        const int length = LoadStringW(module, static_cast<WORD>(id), text, room);
        if (length > 0 && length + 1 < room) {
            buffer.memory = memory;
            buffer.text = text;
            return true;
        }
        GlobalUnlock(memory);
        GlobalFree(memory);
        if (length <= 0)
            return false; // no such string, or an empty one
    }
}

void FreeString(StringBuffer& buffer) {
    if (buffer.memory != nullptr) {
        GlobalUnlock(buffer.memory);
        GlobalFree(buffer.memory);
    }
    buffer = StringBuffer{};
}

} // namespace resource_lookup
