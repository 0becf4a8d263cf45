// wsprintfW / wsprintfA: the user32 formatter, without floating point.
//
// A conversion is %[-][#][0][width][.precision][size]type with size h, l
// or I64 and type c C d i u x X s S; %% writes one %. In the W form %s and %c
// are wide and %S and %C narrow, in the A form the other way round; h forces
// narrow and l wide. Output stops at 1024 characters, the NUL included, as in
// user32. An unknown type character is copied as it stands.
#include <windows.h>
#include <hosted/Utf.h>

#include <string>

namespace {

// Turns a format string and its arguments into one UTF-16 string, whichever character type the
// caller uses. Format walks the format, lets ParseConversion read what follows a %, hands the
// argument to Number or Text and pads the piece to its width. The argument list travels by
// reference, so a value fetched in a helper is also consumed for the conversions after it.
// wvsprintfW and wvsprintfA cut the finished string to the limit and copy it out, the A form after
// converting it to UTF-8; the variadic forms wrap these two.
constexpr int kMaxOutput = 1024;

struct Conversion {
    bool left = false, alternate = false, zero = false;
    // A precision of -1 means none was given, which differs from 0: %.0s cuts a string to nothing,
    // while %s leaves it whole.
    int width = 0, precision = -1;
    int size = 0; // 0 default, 'h', 'l', 64
    char type = 0;
};

// Starts at the character after the % and returns the place where the format goes on. Flags are
// read before the width, so in %08x the 0 is a flag and the 8 is the width.
template <typename Char> const Char* ParseConversion(const Char* f, Conversion& s) {
    for (;; ++f) {
        if (*f == '-')
            s.left = true;
        else if (*f == '#')
            s.alternate = true;
        else if (*f == '0')
            s.zero = true;
        else
            break;
    }
    while (*f >= '0' && *f <= '9')
        s.width = s.width * 10 + (*f++ - '0');
    // A dot without digits counts as precision 0.
    if (*f == '.') {
        s.precision = 0;
        for (++f; *f >= '0' && *f <= '9'; ++f)
            s.precision = s.precision * 10 + (*f - '0');
    }
    // w is taken as another spelling of l.
    if (*f == 'h' || *f == 'l' || *f == 'w') {
        s.size = *f == 'h' ? 'h' : 'l';
        ++f;
    } else if (f[0] == 'I' && f[1] == '6' && f[2] == '4') {
        s.size = 64;
        f += 3;
    }
    s.type = static_cast<char>(*f);
    // At the end of the format the pointer stays on the NUL, so the loop in Format ends instead of
    // stepping past it.
    return *f ? f + 1 : f;
}

// Text of one argument as UTF-16, before padding.
std::u16string Number(const Conversion& s, va_list& args) {
    unsigned long long v;
    bool negative = false;
    if (s.type == 'd' || s.type == 'i') {
        // Just I64 fetches 64 bits; h and l still fetch an int, which fits l because a Windows
        // long has 32 bits.
        long long n = s.size == 64 ? va_arg(args, long long) : va_arg(args, int);
        negative = n < 0;
        // Negating as unsigned also works for the lowest long long, whose magnitude has no
        // positive long long.
        v = negative ? 0ull - static_cast<unsigned long long>(n)
                     : static_cast<unsigned long long>(n);
    } else {
        v = s.size == 64 ? va_arg(args, unsigned long long) : va_arg(args, unsigned int);
    }
    const bool hex = s.type == 'x' || s.type == 'X';
    const char* digits = s.type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string body;
    // Digits come out lowest first, hence the insertion at the front; the do-while gives the value
    // 0 its one digit.
    do {
        body.insert(body.begin(), static_cast<char16_t>(digits[v % (hex ? 16 : 10)]));
        v /= hex ? 16 : 10;
    } while (v != 0);
    // For numbers the precision is the least count of digits: 42 with %.5d becomes 00042.
    while (s.precision > 0 && static_cast<int>(body.size()) < s.precision)
        body.insert(body.begin(), u'0');
    std::u16string prefix = negative ? u"-" : u"";
    if (hex && s.alternate)
        prefix += s.type == 'X' ? u"0X" : u"0x";
    // The zeros go between prefix and digits: for -42 with %08d the body 42 grows to 0000042
    // behind the minus, giving -0000042. A precision or the - flag turns this off and leaves the
    // padding to Format, which uses spaces.
    if (s.zero && !s.left && s.precision < 0)
        while (static_cast<int>(prefix.size() + body.size()) < s.width)
            body.insert(body.begin(), u'0');
    return prefix + body;
}

std::u16string Text(const Conversion& s, bool wide, va_list& args) {
    std::u16string text;
    if (s.type == 'c' || s.type == 'C') {
        // A variadic call promotes narrow and wide characters alike to int, so int is the type to
        // fetch for both.
        const int c = va_arg(args, int);
        if (wide)
            text += static_cast<char16_t>(c);
        else
            text = hosted::ToUtf16(std::string(1, static_cast<char>(c)));
        return text;
    }
    if (wide) {
        const WCHAR* p = va_arg(args, const WCHAR*);
        text = p ? std::u16string(reinterpret_cast<const char16_t*>(p)) : u"(null)";
    } else {
        const char* p = va_arg(args, const char*);
        text = hosted::ToUtf16(p ? p : "(null)");
    }
    // The cut counts UTF-16 units after conversion: "printer" with %.3s becomes "pri".
    if (s.precision >= 0 && static_cast<int>(text.size()) > s.precision)
        text.resize(s.precision);
    return text;
}

// Formats into UTF-16; wideDefault says whether %s means a wide string.
template <typename Char> std::u16string Format(const Char* f, bool wideDefault, va_list& args) {
    std::u16string out;
    while (*f) {
        if (*f != '%') {
            if constexpr (sizeof(Char) == 1) {
                const Char* run = f;
                // The run up to the next % is converted in one piece, because a UTF-8 character
                // can span several bytes and would break if taken byte by byte. A % byte cannot
                // occur inside such a sequence.
                while (*f && *f != '%')
                    ++f;
                out += hosted::ToUtf16(std::string(run, f));
            } else {
                out += static_cast<char16_t>(*f++);
            }
            continue;
        }
        Conversion s;
        f = ParseConversion(f + 1, s);
        std::u16string piece;
        switch (s.type) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
            piece = Number(s, args);
            break;
        case 'c':
        case 's':
        case 'C':
        case 'S': {
            // The letter picks the default and the size overrides it: %ls is wide in the A form
            // too, where %s alone is narrow.
            bool wide = (s.type == 'c' || s.type == 's') ? wideDefault : !wideDefault;
            if (s.size == 'h')
                wide = false;
            else if (s.size == 'l')
                wide = true;
            piece = Text(s, wide, args);
            break;
        }
        case 0:
            break;
        default:
            // %% ends up here as well: its type is the second %, written once.
            piece = static_cast<char16_t>(s.type);
            break;
        }
        const int pad = s.width - static_cast<int>(piece.size());
        if (pad > 0)
            piece = s.left ? piece + std::u16string(pad, u' ') : std::u16string(pad, u' ') + piece;
        out += piece;
        if (s.type == 0)
            break;
    }
    return out;
}

} // namespace

extern "C" int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist) {
    if (lpOut == nullptr || lpFmt == nullptr)
        return 0;
    va_list args;
    // Where va_list is an array type, the parameter has decayed to a pointer and could not bind to
    // the va_list& that Format takes; the local copy can.
    va_copy(args, arglist);
    std::u16string out = Format(lpFmt, true, args);
    va_end(args);
    if (out.size() > kMaxOutput - 1)
        out.resize(kMaxOutput - 1);
    for (size_t i = 0; i < out.size(); ++i)
        lpOut[i] = static_cast<WCHAR>(out[i]);
    lpOut[out.size()] = 0;
    return static_cast<int>(out.size());
}

extern "C" int WINAPIV wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...) {
    va_list args;
    va_start(args, lpFmt);
    const int n = wvsprintfW(lpOut, lpFmt, args);
    va_end(args);
    return n;
}

extern "C" int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) {
    if (lpOut == nullptr || lpFmt == nullptr)
        return 0;
    va_list args;
    va_copy(args, arglist);
    const std::u16string wide = Format(lpFmt, false, args);
    va_end(args);
    std::string out = hosted::ToUtf8(reinterpret_cast<const WCHAR*>(wide.c_str()));
    if (out.size() > kMaxOutput - 1) {
        out.resize(kMaxOutput - 1);
        // Never leave half of a UTF-8 sequence at the end.
        size_t lead = out.size();
        while (lead > 0 && (static_cast<unsigned char>(out[lead - 1]) & 0xC0) == 0x80)
            --lead;
        // lead - 1 is now the start of the last character. If 1023 bytes end in E2 82, that start
        // is index 1021, E2 needs 3 bytes and 2 are present, so the text shrinks to 1021 bytes.
        if (lead > 0) {
            const unsigned char b = static_cast<unsigned char>(out[lead - 1]);
            const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (out.size() - (lead - 1) < need)
                out.resize(lead - 1);
        }
    }
    out.copy(lpOut, out.size());
    lpOut[out.size()] = 0;
    // The length counts UTF-8 bytes without the NUL, so it can exceed the number of characters.
    return static_cast<int>(out.size());
}

extern "C" int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
    va_list args;
    va_start(args, lpFmt);
    const int n = wvsprintfA(lpOut, lpFmt, args);
    va_end(args);
    return n;
}
