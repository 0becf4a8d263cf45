// lstr* string functions over 16-bit WCHAR and UTF-8 narrow text.
#include <windows.h>

namespace {

// Case folding for comparisons without case: the scripts the driver's texts
// and users' printer names use (Latin, Greek, Cyrillic, full-width Latin).
// Japanese kana and kanji have no case.
unsigned Fold(unsigned c) {
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c < 0x80)
        return c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c >= 0xFF21 && c <= 0xFF3A)
        return c + 32;
    return c;
}

template <typename Char> int Length(const Char* s) {
    if (s == nullptr)
        return 0;
    int n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

template <typename Char, typename Unit> int Compare(const Char* a, const Char* b, bool ignoreCase) {
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : (a == nullptr ? -1 : 1);
    for (;; ++a, ++b) {
        unsigned ca = static_cast<Unit>(*a), cb = static_cast<Unit>(*b);
        if (ignoreCase) {
            ca = Fold(ca);
            cb = Fold(cb);
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

} // namespace

extern "C" int WINAPI lstrlenW(LPCWSTR lpString) {
    return Length(lpString);
}

extern "C" int WINAPI lstrlenA(LPCSTR lpString) {
    return Length(lpString);
}

// Ordinal comparisons (after case folding for the -i forms); -1, 0 or 1.
// A null string sorts before every other string.
extern "C" int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
    return Compare<WCHAR, char16_t>(lpString1, lpString2, false);
}

extern "C" int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
    return Compare<WCHAR, char16_t>(lpString1, lpString2, true);
}

extern "C" int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
    // Narrow text is UTF-8: folding applies to the ASCII letters only.
    return Compare<CHAR, unsigned char>(lpString1, lpString2, true);
}

extern "C" LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (lpString1 == nullptr || lpString2 == nullptr)
        return nullptr;
    LPWSTR d = lpString1;
    while ((*d++ = *lpString2++) != 0) {
    }
    return lpString1;
}

// Copies at most iMaxLength - 1 characters and always terminates.
extern "C" LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
    if (lpString1 == nullptr || lpString2 == nullptr)
        return nullptr;
    if (iMaxLength <= 0)
        return lpString1;
    int i = 0;
    for (; i < iMaxLength - 1 && lpString2[i] != 0; ++i)
        lpString1[i] = lpString2[i];
    lpString1[i] = 0;
    return lpString1;
}

extern "C" LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (lpString1 == nullptr || lpString2 == nullptr)
        return nullptr;
    lstrcpyW(lpString1 + Length(lpString1), lpString2);
    return lpString1;
}

// ---------------------------------------------------------------------------
// MultiByteToWideChar

#include <hosted/Utf.h>

#include <cstring>

extern "C" int WINAPI MultiByteToWideChar(UINT CodePage, DWORD, LPCSTR lpMultiByteStr,
                                          int cbMultiByte, LPWSTR lpWideCharStr,
                                          int cchWideChar) {
    if ((CodePage != CP_ACP && CodePage != CP_UTF8) || lpMultiByteStr == nullptr ||
        cbMultiByte == 0 || cchWideChar < 0 || (cchWideChar > 0 && lpWideCharStr == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t bytes = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte);
    std::u16string wide = hosted::ToUtf16(std::string_view(lpMultiByteStr, bytes));
    if (cchWideChar == 0) {
        return static_cast<int>(wide.size());
    }
    if (wide.size() > size_t(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpWideCharStr, wide.data(), wide.size() * sizeof(WCHAR));
    return static_cast<int>(wide.size());
}
