// Names of colour-adjustment files and the keywords jobs choose them by.
// A file keeps the name the user gave it, in any script; IPP keywords are
// US-ASCII, so the keyword spells the name in lower case with every other
// character as its code point (u + hex). Names that differ only in case
// give the same keyword: one file per keyword.
#include <cctype>
#include <cstdio>
#include <cwctype>
#include <locale.h>
#include <string>

#include "PrinterApp.h"

namespace zr80app {

namespace {

// The next code point of UTF-8 text; false at a byte that starts none
// (overlong forms, surrogates and values above U+10FFFF included).
bool NextCodePoint(const std::string& s, size_t& i, char32_t& cp) {
    const auto b = static_cast<unsigned char>(s[i]);
    int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0 || i + size_t(more) >= s.size()) {
        return false;
    }
    cp = more == 0 ? b : more == 1 ? (b & 0x1F) : more == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= more; ++k) {
        const auto c = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((c & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += size_t(more) + 1;
    return true;
}

char32_t Lower(char32_t cp) {
    // Case folding of every script, independent of the process's locale.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (cp < 0x80 || utf8 == nullptr) {
        return cp < 0x80 && cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
    }
    return char32_t(towlower_l(wint_t(cp), utf8));
}

} // namespace

std::string ColorKeyword(const std::string& name) {
    std::string k;
    for (size_t i = 0; i < name.size();) {
        char32_t cp;
        if (!NextCodePoint(name, i, cp)) {
            return {};
        }
        cp = Lower(cp);
        if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') || cp == '-' || cp == '_' ||
            cp == '.') {
            k += char(cp);
        } else if (cp < 0x80) {
            k += '-';
        } else {
            char hex[12];
            std::snprintf(hex, sizeof hex, "u%04x", unsigned(cp));
            k += hex;
        }
    }
    if (!k.empty() && !(k[0] >= 'a' && k[0] <= 'z')) {
        k = "file-" + k;
    }
    return k;
}

bool ColorFileStem(const std::string& fileName, std::string& stem) {
    if (fileName.size() <= 4 || fileName[0] == '.') {
        return false;
    }
    std::string ext = fileName.substr(fileName.size() - 4);
    for (char& c : ext) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    stem = fileName.substr(0, fileName.size() - 4);
    return ext == ".zrc" && !ColorKeyword(stem).empty();
}

bool CheckColorName(const std::string& given, std::string& name, std::string& why) {
    size_t first = given.find_first_not_of(" \t");
    size_t last = given.find_last_not_of(" \t");
    name = first == std::string::npos ? std::string() : given.substr(first, last - first + 1);
    if (name.empty()) {
        why = "Give the file a name.";
        return false;
    }
    size_t count = 0;
    for (size_t i = 0; i < name.size(); ++count) {
        char32_t cp;
        if (!NextCodePoint(name, i, cp)) {
            why = "The name is not UTF-8 text.";
            return false;
        }
        if (cp < 0x20 || cp == 0x7F || cp == '/' || cp == '\\') {
            why = "A name cannot contain /, \\ or control characters.";
            return false;
        }
    }
    if (name[0] == '.') {
        why = "A name cannot start with a dot.";
        return false;
    }
    if (count > kMaxColorNameLength) {
        why = "The name is longer than " + std::to_string(kMaxColorNameLength) + " characters.";
        return false;
    }
    if (ColorKeyword(name) == "none") {
        why = "\"none\" is the choice of no colour adjustment; give the file another name.";
        return false;
    }
    return true;
}

} // namespace zr80app
