// UTF-8 <-> UTF-16 conversion shared by the string functions, the module
// loader (file names) and the tests and tools.
#include <hosted/Utf.h>

namespace hosted {

namespace {

// Does no range check: ToUtf8 has already replaced unpaired surrogates, and a joined pair cannot
// exceed 0x10FFFF. For example, 0x20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // The subtraction leaves at most 20 bits, ten for each surrogate: 0x1F600 becomes 0xF600,
        // which splits into D83D and DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

} // namespace

// A null text gives an empty string. A negative length has WideLength measure the text; otherwise
// exactly length units are converted, embedded zeros included.
std::string ToUtf8(const WCHAR* text, int length) {
    std::string out;
    if (text == nullptr)
        return out;
    const size_t n = length < 0 ? WideLength(text) : static_cast<size_t>(length);
    for (size_t i = 0; i < n; ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        // The bound is tested before the next unit is read, so a high surrogate in last place
        // falls through to the replacement below.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n &&
            static_cast<char16_t>(text[i + 1]) >= 0xDC00 &&
            static_cast<char16_t>(text[i + 1]) < 0xE000) {
            // The increment consumes the low half, which would otherwise be converted again as an
            // unpaired surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(text[++i]) - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string ToUtf16(std::string_view text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // Continuation bytes (80 to BF) and F8 to FF cannot start a sequence and give -1.
        int extra = b < 0x80             ? 0
                    : (b & 0xE0) == 0xC0 ? 1
                    : (b & 0xF0) == 0xE0 ? 2
                    : (b & 0xF8) == 0xF0 ? 3
                                         : -1;
        char32_t c = extra == 0   ? b
                     : extra == 1 ? (b & 0x1F)
                     : extra == 2 ? (b & 0x0F)
                                  : (b & 0x07);
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (t & 0x3F);
        }
        // Smallest value allowed for each count of extra bytes, which rejects overlong forms: C0
        // 80 decodes to 0, below 0x80.
        static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || c < minimum[extra < 0 ? 0 : extra] || c > 0x10FFFF ||
            (c >= 0xD800 && c < 0xE000)) {
            out += u'\uFFFD';
            // Only the lead byte is skipped, so a valid character after it survives: E2 41 gives
            // U+FFFD and then 'A', while a truncated E2 82 gives two U+FFFD.
            ++i;
            continue;
        }
        AppendUtf16(out, c);
        i += 1 + extra;
    }
    return out;
}

} // namespace hosted
