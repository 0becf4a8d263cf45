// Parsing and lookup of compiled .res images; see ResourceImage.h.
#include "ResourceImage.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace hosted::detail {

namespace {

// Zero means no override, so the environment decides. It is atomic because lookups read it without
// a lock.
std::atomic<LANGID> languageOverride{0};

// Folds ASCII letters only; other characters must match exactly. Both stored names and lookup
// arguments pass through here, which is what makes a plain comparison in ResourceKey enough.
char16_t Upper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

WORD ReadWord(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

// Each byte is widened to DWORD before the shift, so a high top byte cannot overflow a signed int.
// Reading by bytes also works at any alignment.
DWORD ReadDword(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// Reads a type or name field from [pos, end); false when it does not fit.
bool ReadKey(const BYTE* base, size_t& pos, size_t end, ResourceKey& key) {
    if (pos + 2 > end)
        return false;
    if (ReadWord(base + pos) == 0xFFFF) {
        if (pos + 4 > end)
            return false;
        key.isId = true;
        key.id = ReadWord(base + pos + 2);
        pos += 4;
        return true;
    }
    key.isId = false;
    key.name.clear();
    for (;;) {
        if (pos + 2 > end)
            return false;
        const char16_t c = ReadWord(base + pos);
        pos += 2;
        if (c == 0)
            return true;
        key.name += Upper(c);
    }
}

} // namespace

ResourceKey ResourceKey::From(LPCWSTR arg) {
    ResourceKey key;
    if (IS_INTRESOURCE(arg)) {
        key.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(arg));
        return key;
    }
    if (arg[0] == u'#') {
        unsigned value = 0;
        // The bound on value stops the loop before it can overflow: it peaks at 655359. "#123"
        // becomes id 123, while "#70000" leaves the loop above 0xFFFF and is kept as a name.
        for (const WCHAR* p = arg + 1; *p >= u'0' && *p <= u'9' && value <= 0xFFFF; ++p)
            value = value * 10 + (*p - u'0');
        // A number past 16 bits is no resource id; cut down to one, it would
        // name some other resource. Kept as a name, it names none.
        if (value <= 0xFFFF) {
            key.id = static_cast<WORD>(value);
            return key;
        }
    }
    key.isId = false;
    for (const WCHAR* p = arg; *p; ++p)
        key.name += Upper(static_cast<char16_t>(*p));
    return key;
}

ResourceImage::ResourceImage(const BYTE* bytes, size_t size) {
    Index(bytes, size);
}

// Indexes storage_, not the parameter, which has been moved from. The entries point into storage_,
// so it must not change afterwards.
ResourceImage::ResourceImage(std::vector<BYTE> bytes) : storage_(std::move(bytes)) {
    Index(storage_.data(), storage_.size());
}

void ResourceImage::Index(const BYTE* base, size_t size) {
    if (base == nullptr)
        return;
    size_t pos = 0;
    while (pos + 8 <= size) {
        const DWORD dataSize = ReadDword(base + pos);
        const DWORD headerSize = ReadDword(base + pos + 4);
        // Sizes are checked against what is left, so no sum can wrap.
        const size_t left = size - pos;
        // The order matters: left - headerSize is computed only once headerSize is known to fit,
        // so it cannot wrap below zero. The minimum header size also guarantees that each pass
        // moves pos forward.
        if (headerSize < 24 || headerSize > left || dataSize > left - headerSize)
            break;
        const size_t headerEnd = pos + headerSize;
        size_t field = pos + 8;
        ResourceEntry entry;
        if (!ReadKey(base, field, headerEnd, entry.type) ||
            !ReadKey(base, field, headerEnd, entry.name))
            break;
        // The keys are padded to 4 bytes counted from the entry's start. With a type named AB and
        // a numeric name they end at 8 + 6 + 4 = 18, so the fixed fields begin at 20.
        field = pos + ((field - pos + 3) & ~size_t(3));
        if (field + 16 > headerEnd)
            break;
        entry.language = ReadWord(base + field + 6);
        entry.data = base + headerEnd;
        entry.size = dataSize;
        // The leading empty entry (type 0) only marks a 32-bit .res file.
        if (!(entry.type.isId && entry.type.id == 0))
            entries_.push_back(std::move(entry));
        const size_t next = headerEnd + dataSize;
        // A 32-byte header with 5 bytes of data ends at 37, so the next entry starts at 40.
        // Rounding may pass the end of the image; the loop condition then stops before size - pos
        // is computed.
        pos = (next + 3) & ~size_t(3);
    }
}

const ResourceEntry* ResourceImage::Find(const ResourceKey& type, const ResourceKey& name,
                                         int language) const {
    const ResourceEntry* first = nullptr;
    const ResourceEntry* best = nullptr;
    int bestRank = 99;
    const LANGID user = UserLanguage();
    // Ordered from most to least wanted; the index is the rank. For a Japanese user an English
    // entry gets rank 3 and is replaced when a Japanese one, rank 1, turns up later.
    const WORD preferred[] = {0, user,
                              static_cast<WORD>(MAKELANGID(PRIMARYLANGID(user), SUBLANG_NEUTRAL)),
                              MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT)};
    for (const ResourceEntry& e : entries_) {
        if (!(e.type == type) || !(e.name == name))
            continue;
        if (language != kAnyLanguage) {
            if (e.language == language)
                return &e;
            continue;
        }
        if (first == nullptr)
            first = &e;
        // Only a strictly better rank replaces the current choice, so of two entries in the same
        // language the earlier one wins.
        for (int rank = 0; rank < 4 && rank < bestRank; ++rank) {
            if (e.language == preferred[rank]) {
                best = &e;
                bestRank = rank;
            }
        }
    }
    return language != kAnyLanguage ? nullptr : (best ? best : first);
}

bool ResourceImage::HasType(const ResourceKey& type) const {
    for (const ResourceEntry& e : entries_)
        if (e.type == type)
            return true;
    return false;
}

LANGID UserLanguage() {
    if (const LANGID forced = languageOverride.load())
        return forced;
    // The first variable that is set and not empty decides alone: LC_ALL=C gives English even when
    // LANG is ja_JP.UTF-8. The environment is read on each call, so changes show at the next
    // lookup.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value == nullptr || *value == 0)
            continue;
        return std::strncmp(value, "ja", 2) == 0 ? MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)
                                                 : MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
    }
    return MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
}

// Passing 0 removes the override.
void SetLanguageOverride(LANGID lang) {
    languageOverride.store(lang);
}

} // namespace hosted::detail
