// GetPrivateProfileStringA over the INF and INI files of the machine image.
//
// The reading follows the system's: section and key names compare without
// regard to case, blanks around names and values are dropped, a value held
// in double quotes loses them, lines starting with ';' are comments. A key
// is matched as written, so a key that carries quotes in the file ("Name")
// is asked for with them. A null key lists the section's keys.
#include "MachineState.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <strings.h>
#include <vector>

using namespace hosted::detail;

namespace {

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return {};
    }
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Hands each line of `section` (trimmed, comments and blank lines left out)
// to `visit` until it returns true; true when one did.
bool VisitSection(std::istream& in, const char* section,
                  const std::function<bool(const std::string&)>& visit) {
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        std::string text = Trim(line);
        if (text.empty() || text[0] == ';') {
            continue;
        }
        if (text[0] == '[') {
            size_t close = text.find(']');
            std::string name =
                Trim(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            inSection = strcasecmp(name.c_str(), section) == 0;
        } else if (inSection && visit(text)) {
            return true;
        }
    }
    return false;
}

// The value of `key` in `section`, or false when the file has none.
bool FindValue(std::istream& in, const char* section, const char* key, std::string& value) {
    return VisitSection(in, section, [&](const std::string& text) {
        size_t equals = text.find('=');
        std::string name = Trim(text.substr(0, equals));
        if (strcasecmp(name.c_str(), key) != 0) {
            return false;
        }
        value = equals == std::string::npos ? std::string() : Trim(text.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return true;
    });
}

// The names of the keys of `section`, in the file's order, as written
// (a key in quotes keeps them); a line without '=' is a key too.
std::vector<std::string> KeyNames(std::istream& in, const char* section) {
    std::vector<std::string> keys;
    VisitSection(in, section, [&](const std::string& text) {
        keys.push_back(Trim(text.substr(0, text.find('='))));
        return false;
    });
    return keys;
}

// The list form of the result: each name NUL-terminated and one NUL more.
// When it does not fit, as on Windows, the last name that does is cut,
// followed by two NULs, and the count is the size less two.
DWORD CopyListOut(const std::vector<std::string>& names, LPSTR out, DWORD size) {
    if (out == nullptr || size == 0) {
        return 0;
    }
    if (size < 2) {
        out[0] = 0;
        return 0;
    }
    std::string list;
    for (const std::string& name : names) {
        list += name;
        list += '\0';
    }
    if (list.size() + 1 <= size) {
        std::memcpy(out, list.data(), list.size());
        out[list.size()] = 0;
        return static_cast<DWORD>(list.size());
    }
    std::memcpy(out, list.data(), size - 2);
    out[size - 2] = 0;
    out[size - 1] = 0;
    return size - 2;
}

// Copies as much as fits, always NUL-terminated, and returns the count.
DWORD CopyOut(const std::string& text, LPSTR out, DWORD size) {
    if (out == nullptr || size == 0) {
        return 0;
    }
    DWORD count = static_cast<DWORD>(std::min<size_t>(text.size(), size - 1));
    std::memcpy(out, text.data(), count);
    out[count] = 0;
    return count;
}

} // namespace

// ---------------------------------------------------------------------------
// GetPrivateProfileStringA

extern "C" DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName,
                                                 LPCSTR lpDefault, LPSTR lpReturnedString,
                                                 DWORD nSize, LPCSTR lpFileName) {
    std::string fallback = Trim(lpDefault != nullptr ? lpDefault : "");
    // Listing the sections (a null section) is not needed by the package
    // and is refused rather than answered wrongly.
    if (lpAppName == nullptr) {
        CopyOut("", lpReturnedString, nSize);
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return 0;
    }
    Resolved r = ResolvePath(lpFileName, true);
    std::ifstream in;
    if (r.error == 0) {
        in.open(r.host, std::ios::binary);
    }
    if (lpKeyName == nullptr) {
        SetLastError(in ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        return CopyListOut(in ? KeyNames(in, lpAppName) : std::vector<std::string>{},
                           lpReturnedString, nSize);
    }
    std::string value;
    if (in && FindValue(in, lpAppName, lpKeyName, value)) {
        SetLastError(ERROR_SUCCESS);
        return CopyOut(value, lpReturnedString, nSize);
    }
    SetLastError(in ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return CopyOut(fallback, lpReturnedString, nSize);
}
