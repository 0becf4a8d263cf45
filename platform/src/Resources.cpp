// Win32 and engine resource lookup over each module's compiled .res, with
// the test hook that hides single resources.
#include "ModuleTable.h"

#include <winddi.h>
#include <hosted/Resources.h>

#include <mutex>
#include <set>
#include <tuple>

namespace {

// Resources hidden by HideResource, as module file name, type id and name id. Language is not part
// of the entry, so all language versions are hidden together.
struct Hidden {
    std::mutex mutex;
    std::set<std::tuple<std::string, WORD, WORD>> resources;
};

// Allocated once and not destroyed, so lookups made while static objects are torn down at exit
// still find a valid mutex and set.
Hidden& TheHidden() {
    static Hidden* hidden = new Hidden;
    return *hidden;
}

bool IsHidden(const hosted::detail::Module& module, const hosted::detail::ResourceKey& type,
              const hosted::detail::ResourceKey& name) {
    // The set stores numeric ids alone, so a resource with a named type or name cannot be hidden.
    if (!type.isId || !name.isId)
        return false;
    Hidden& hidden = TheHidden();
    std::lock_guard<std::mutex> guard(hidden.mutex);
    return hidden.resources.count({module.fileName, type.id, name.id}) != 0;
}

// Entry of (type, name) in a module, with the errors of FindResourceExW.
const hosted::detail::ResourceEntry* Find(HMODULE handle, const hosted::detail::ResourceKey& type,
                                    const hosted::detail::ResourceKey& name, int language) {
    hosted::detail::Module* module = hosted::detail::LookupModule(handle);
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (module->resources == nullptr) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    const hosted::detail::ResourceEntry* entry =
        IsHidden(*module, type, name) ? nullptr : module->resources->Find(type, name, language);
    // Picks the most specific error by asking the image again: no entry of the type at all, then
    // the name present in another language, then the name missing. These checks skip the hidden
    // set, so a hidden resource asked for in any language reports its name as not found.
    if (entry == nullptr) {
        const auto& image = *module->resources;
        if (!image.HasType(type))
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        else if (language != hosted::detail::ResourceImage::kAnyLanguage &&
                 image.Find(type, name, hosted::detail::ResourceImage::kAnyLanguage))
            SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
        else
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    }
    return entry;
}

// Confirms that a handle points into this module's entry index before anyone reads through it.
// Callers must do this first, since an HRSRC is a bare ResourceEntry pointer and may belong to
// another module.
bool Owned(HMODULE handle, HRSRC info) {
    hosted::detail::Module* module = hosted::detail::LookupModule(handle);
    return module && module->resources &&
           module->resources->Owns(reinterpret_cast<const hosted::detail::ResourceEntry*>(info));
}

} // namespace

// The name comes before the type here, the reverse of FindResourceExW and of the inner Find. An id
// of 0 is the same as a null pointer and is refused.
extern "C" HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    if (lpName == nullptr || lpType == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return reinterpret_cast<HRSRC>(const_cast<hosted::detail::ResourceEntry*>(
        Find(hModule, hosted::detail::ResourceKey::From(lpType), hosted::detail::ResourceKey::From(lpName),
             hosted::detail::ResourceImage::kAnyLanguage)));
}

// LANG_NEUTRAL asks for the user's choice, as FindResourceW does; any other
// language must match exactly.
extern "C" HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName,
                                        WORD wLanguage) {
    if (lpName == nullptr || lpType == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The neutral language is 0, so it is turned into kAnyLanguage here; passed on as 0 it would
    // match neutral entries alone.
    const int language = wLanguage == 0 ? hosted::detail::ResourceImage::kAnyLanguage : wLanguage;
    return reinterpret_cast<HRSRC>(
        const_cast<hosted::detail::ResourceEntry*>(Find(hModule, hosted::detail::ResourceKey::From(lpType),
                                                  hosted::detail::ResourceKey::From(lpName), language)));
}

// Resource data stays mapped with its module: the "loaded" handle is the
// data pointer itself and freeing it does nothing.
extern "C" HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
    if (hResInfo == nullptr || !Owned(hModule, hResInfo)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const auto* entry = reinterpret_cast<const hosted::detail::ResourceEntry*>(hResInfo);
    return const_cast<BYTE*>(entry->data);
}

// LoadResource has already returned the data address, so there is nothing left to resolve.
extern "C" LPVOID WINAPI LockResource(HGLOBAL hResData) {
    return hResData;
}

// An empty resource also gives 0, and success leaves the last error as it was. To tell the two
// apart, a caller must clear the last error first.
extern "C" DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    if (hResInfo == nullptr || !Owned(hModule, hResInfo)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return reinterpret_cast<const hosted::detail::ResourceEntry*>(hResInfo)->size;
}

// FALSE is the success value of this call in Win32.
extern "C" BOOL WINAPI FreeResource(HGLOBAL) {
    return FALSE;
}

// String uID is string (uID & 15) of block (uID >> 4) + 1, a run of sixteen
// counted UTF-16 strings. cchBufferMax 0 returns a read-only pointer to the
// string in *lpBuffer, as on Windows.
extern "C" int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer,
                                  int cchBufferMax) {
    if (lpBuffer == nullptr || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Makes the buffer an empty string before any lookup, so every later failure leaves it
    // terminated. With cchBufferMax 0 lpBuffer is the place for a pointer, and it stays untouched
    // unless the string is found.
    if (cchBufferMax > 0)
        lpBuffer[0] = 0;
    // For uID 37 this asks for block (37 >> 4) + 1 = 3, and the loop below then takes string 37 &
    // 15 = 5 of it. A missing block leaves the last error set by Find.
    const hosted::detail::ResourceEntry* block =
        Find(hInstance, hosted::detail::ResourceKey::From(RT_STRING),
             hosted::detail::ResourceKey::From(MAKEINTRESOURCEW((uID >> 4) + 1)),
             hosted::detail::ResourceImage::kAnyLanguage);
    if (block == nullptr)
        return 0;
    const BYTE* p = block->data;
    // An odd last byte is cut off, so the distance to end is a whole number of UTF-16 units.
    const BYTE* end = block->data + (block->size & ~DWORD(1));
    // The strings have no offset table, so each earlier one must be stepped over by its length.
    // The loop needs no condition: it returns at skip 0 or when the block runs out.
    for (UINT skip = uID & 15;; --skip) {
        if (end - p < 2)
            return 0;
        const WORD count = static_cast<WORD>(p[0] | (p[1] << 8));
        p += 2;
        // Dividing the remaining bytes compares like with like, in characters. The check covers
        // skipped strings as well, so p cannot pass end.
        if (static_cast<size_t>(end - p) / 2 < count)
            return 0; // damaged block: the string would run past its end
        if (skip == 0) {
            // The string in the block is counted, not NUL-terminated, so the returned length is
            // the caller's only bound. The pointer is good for as long as the module's resource
            // data.
            if (cchBufferMax == 0) {
                *reinterpret_cast<const WCHAR**>(lpBuffer) = reinterpret_cast<const WCHAR*>(p);
                return count;
            }
            // One place is kept for the terminator: a 10-character string in a buffer of 4 gives 3
            // characters and a NUL, and returns 3. An unused slot has length 0 and gives an empty
            // string.
            const int copied = count < cchBufferMax ? count : cchBufferMax - 1;
            for (int i = 0; i < copied; ++i)
                lpBuffer[i] = static_cast<WCHAR>(p[2 * i] | (p[2 * i + 1] << 8));
            lpBuffer[copied] = 0;
            return copied;
        }
        p += 2 * size_t(count);
    }
}

// Uses the same source as the ranking in ResourceImage::Find, so the language reported agrees with
// the one preferred in lookups.
extern "C" LANGID WINAPI GetUserDefaultUILanguage(void) {
    return hosted::detail::UserLanguage();
}

// The engine's form: numeric name and type, any language; the size of the
// data in *pulSize.
extern "C" PVOID APIENTRY EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize) {
    // The range is checked before MAKEINTRESOURCEW, which keeps 16 bits: 65537 would otherwise
    // find resource 1.
    if (iName <= 0 || iName > 0xFFFF || iType <= 0 || iType > 0xFFFF) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const hosted::detail::ResourceEntry* entry =
        Find(static_cast<HMODULE>(h), hosted::detail::ResourceKey::From(MAKEINTRESOURCEW(iType)),
             hosted::detail::ResourceKey::From(MAKEINTRESOURCEW(iName)),
             hosted::detail::ResourceImage::kAnyLanguage);
    if (entry == nullptr)
        return nullptr;
    // The size is optional and is written on success only; after a failure *pulSize keeps its old
    // value.
    if (pulSize)
        *pulSize = entry->size;
    return const_cast<BYTE*>(entry->data);
}

extern "C" VOID APIENTRY EngFreeModule(HANDLE h) {
    FreeLibrary(static_cast<HMODULE>(h));
}

namespace hosted {

// The name goes through FileNameOf because IsHidden compares it with the module's fileName. Hiding
// the same resource twice has no further effect. Handles found earlier keep working, since
// LoadResource and SizeofResource do not consult this set.
void HideResource(const char* moduleName, WORD type, WORD id) {
    Hidden& hidden = TheHidden();
    std::lock_guard<std::mutex> guard(hidden.mutex);
    hidden.resources.insert({hosted::detail::FileNameOf(moduleName ? moduleName : ""), type, id});
}

void ShowAllResources() {
    Hidden& hidden = TheHidden();
    std::lock_guard<std::mutex> guard(hidden.mutex);
    hidden.resources.clear();
}

// Takes effect at the next lookup; 0 hands the choice back to the environment.
void SetUserLanguage(LANGID lang) {
    hosted::detail::SetLanguageOverride(lang);
}

} // namespace hosted
