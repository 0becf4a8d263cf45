// GetPrivateProfileStringA over the INF and INI files of the machine image.
//
// The reading follows the system's: section and key names compare without
// regard to case, blanks around names and values are dropped, a value held
// in double quotes loses them, lines starting with ';' are comments. A key
// is matched as written, so a key that carries quotes in the file ("Name")
// is asked for with them.
#include "MachineState.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <strings.h>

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

// The value of `key` in `section`, or false when the file has none.
bool FindValue(std::istream& in, const char* section, const char* key, std::string& value) {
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
            continue;
        }
        if (!inSection) {
            continue;
        }
        size_t equals = text.find('=');
        std::string name = Trim(text.substr(0, equals));
        if (strcasecmp(name.c_str(), key) != 0) {
            continue;
        }
        value = equals == std::string::npos ? std::string() : Trim(text.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return true;
    }
    return false;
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
    // Listing sections or keys (a null section or key) is not needed by the
    // package and is refused rather than answered wrongly.
    if (lpAppName == nullptr || lpKeyName == nullptr) {
        CopyOut("", lpReturnedString, nSize);
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return 0;
    }
    Resolved r = ResolvePath(lpFileName, true);
    std::ifstream in;
    if (r.error == 0) {
        in.open(r.host, std::ios::binary);
    }
    std::string value;
    if (in && FindValue(in, lpAppName, lpKeyName, value)) {
        SetLastError(ERROR_SUCCESS);
        return CopyOut(value, lpReturnedString, nSize);
    }
    SetLastError(in ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return CopyOut(fallback, lpReturnedString, nSize);
}
