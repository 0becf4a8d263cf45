// The index of one compiled .res image (the format windres and rc write):
// a chain of entries, each a header (data size, header size, type, name,
// language) followed by its data, both padded to 4 bytes. Only entries that
// lie wholly inside the image are indexed; parsing stops at the first damaged
// header, so damaged data yields "not found" and never a read outside it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace hosted::detail {

// A type or name: a 16-bit id, or a name in upper case.
struct ResourceKey {
    bool isId = true;
    WORD id = 0;
    std::u16string name;

    // Key of a Win32 argument: MAKEINTRESOURCE id, "#123" or a name.
    static ResourceKey From(LPCWSTR arg);
    bool operator==(const ResourceKey& other) const {
        return isId == other.isId && (isId ? id == other.id : name == other.name);
    }
};

struct ResourceEntry {
    ResourceKey type;
    ResourceKey name;
    WORD language = 0;
    const BYTE* data = nullptr;
    DWORD size = 0;
};

class ResourceImage {
public:
    // Indexes the bytes in place; they must outlive the image.
    ResourceImage(const BYTE* bytes, size_t size);
    // Indexes a private copy of the bytes.
    explicit ResourceImage(std::vector<BYTE> bytes);

    // language == kAnyLanguage picks by the user's languages (neutral, the
    // user's, its primary language, English, then the first one).
    static constexpr int kAnyLanguage = -1;
    const ResourceEntry* Find(const ResourceKey& type, const ResourceKey& name, int language) const;

    bool HasType(const ResourceKey& type) const;

    bool Owns(const ResourceEntry* entry) const {
        return !entries_.empty() && entry >= entries_.data() &&
               entry < entries_.data() + entries_.size();
    }
    size_t EntryCount() const { return entries_.size(); }

private:
    void Index(const BYTE* bytes, size_t size);

    std::vector<BYTE> storage_;
    std::vector<ResourceEntry> entries_;
};

// The user's UI language: the test override, else the environment.
LANGID UserLanguage();
void SetLanguageOverride(LANGID lang);

} // namespace hosted::detail
