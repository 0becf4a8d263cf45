// UTF-8 <-> UTF-16 conversion for tests and tools of the hosted build, which
// cannot use the C library's wide-character functions (WCHAR is 16 bits).
#pragma once

#include <windows.h>
#include <string>
#include <string_view>

namespace hosted {

// UTF-16 (NUL-terminated when length < 0) to UTF-8; unpaired surrogates become U+FFFD.
std::string ToUtf8(const WCHAR* text, int length = -1);

// UTF-8 to UTF-16; malformed bytes become U+FFFD.
std::u16string ToUtf16(std::string_view text);

// The text as a WCHAR pointer for Win32 calls; valid while text lives.
inline const WCHAR* AsWide(const std::u16string& text) {
    return reinterpret_cast<const WCHAR*>(text.c_str());
}

// Characters, not counting a NUL, of a 16-bit text.
inline size_t WideLength(const WCHAR* text) {
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

} // namespace hosted
