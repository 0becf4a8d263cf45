// The registry of the machine image: a set of keys under the root keys,
// names compared without regard to case. A key with subkeys cannot be
// deleted with RegDeleteKeyA, as on Windows NT.
#include <windows.h>

#include "MachineState.h"

#include <mutex>
#include <set>
#include <string>
#include <strings.h>

using namespace hosted;

namespace {

constexpr uint32_t kKeyMagic = 0x5A52524B; // "ZRRK"

// The address of an OpenKey is the HKEY handed to callers. It holds a path rather than a link to
// the set entry, so a handle outlives deletion of its key.
struct OpenKey {
    uint32_t magic = kKeyMagic;
    std::string path;
};

// One lock guards both sets. Every open handle has its address in `open`, which lets a foreign
// HKEY value be rejected without reading memory through it.
struct Registry {
    std::mutex lock;
    std::set<std::string, detail::NoCaseLess> keys;
    std::set<OpenKey*> open;
};

Registry& Reg() {
    static Registry registry;
    return registry;
}

// The separator test keeps siblings apart: for parent HKEY_USERS\App, HKEY_USERS\App\X is a child,
// but HKEY_USERS\Apple has 'l' where the backslash must be. Deeper descendants count too, and a
// key is not its own child.
bool IsChildOf(const std::string& key, const std::string& parent) {
    return key.size() > parent.size() + 1 && key[parent.size()] == '\\' &&
           strncasecmp(key.c_str(), parent.c_str(), parent.size()) == 0;
}

// The full path a handle and a subkey name; false for an unknown handle.
bool KeyPath(Registry& r, HKEY key, LPCSTR subKey, std::string& path) {
    if (key == HKEY_LOCAL_MACHINE) {
        path = "HKEY_LOCAL_MACHINE";
    } else if (key == HKEY_CURRENT_USER) {
        path = "HKEY_CURRENT_USER";
    } else if (key == HKEY_CLASSES_ROOT) {
        path = "HKEY_CLASSES_ROOT";
    } else if (key == HKEY_USERS) {
        path = "HKEY_USERS";
    } else {
        // The pointer is looked up as a plain value first and dereferenced only once found. The
        // caller must hold r.lock, or another thread could delete the OpenKey in between.
        auto* open = reinterpret_cast<OpenKey*>(key);
        if (r.open.count(open) == 0) {
            return false;
        }
        path = open->path;
    }
    if (subKey != nullptr) {
        std::string rest = subKey;
        // Trailing backslashes are dropped so that "App\" and "App" give the same path. A name
        // that ends up empty leaves the handle's own path.
        while (!rest.empty() && rest.back() == '\\') {
            rest.pop_back();
        }
        if (!rest.empty()) {
            path += "\\" + rest;
        }
    }
    return true;
}

bool IsRootName(const std::string& path) {
    return path.find('\\') == std::string::npos;
}

} // namespace

namespace hosted {

void RegistryAddKey(const std::string& path) {
    Registry& r = Reg();
    std::lock_guard guard(r.lock);
    // Adds each ancestor before the key itself: HKEY_USERS\A\B also inserts HKEY_USERS and
    // HKEY_USERS\A. Keys already present, in whatever case, keep their first spelling.
    for (size_t cut = path.find('\\'); cut != std::string::npos; cut = path.find('\\', cut + 1)) {
        r.keys.insert(path.substr(0, cut));
    }
    r.keys.insert(path);
}

bool RegistryHasKey(const std::string& path) {
    Registry& r = Reg();
    std::lock_guard guard(r.lock);
    return r.keys.count(path) != 0;
}

bool RegistryDeleteTree(const std::string& path) {
    Registry& r = Reg();
    std::lock_guard guard(r.lock);
    bool found = r.keys.erase(path) != 0;
    // Descendants go even when the key itself was absent; the result speaks for the key alone.
    // erase returns the next iterator, so the loop survives removal.
    for (auto it = r.keys.begin(); it != r.keys.end();) {
        it = IsChildOf(*it, path) ? r.keys.erase(it) : std::next(it);
    }
    return found;
}

std::vector<std::string> RegistryKeys() {
    Registry& r = Reg();
    std::lock_guard guard(r.lock);
    return {r.keys.begin(), r.keys.end()};
}

} // namespace hosted

// ---------------------------------------------------------------------------
// RegOpenKeyExA

extern "C" LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    if (phkResult == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *phkResult = nullptr;
    Registry& r = Reg();
    std::lock_guard guard(r.lock);
    std::string path;
    if (!KeyPath(r, hKey, lpSubKey, path)) {
        return ERROR_INVALID_HANDLE;
    }
    // Root keys open even if nothing was ever added under them, since they need no entry in the
    // set.
    if (!IsRootName(path) && r.keys.count(path) == 0) {
        return ERROR_FILE_NOT_FOUND;
    }
    // The new handle is owned by the registry's open set until RegCloseKey deletes it. Each call
    // makes a separate handle, even for the same key.
    auto* open = new OpenKey{kKeyMagic, path};
    r.open.insert(open);
    *phkResult = reinterpret_cast<HKEY>(open);
    return ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------
// RegDeleteKeyA

extern "C" LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    Registry& r = Reg();
    std::lock_guard guard(r.lock);
    std::string path;
    if (!KeyPath(r, hKey, lpSubKey, path)) {
        return ERROR_INVALID_HANDLE;
    }
    // An empty subkey name would resolve to the handle's own key, so it is refused before the set
    // is touched.
    if (lpSubKey == nullptr || lpSubKey[0] == 0 || IsRootName(path)) {
        return ERROR_ACCESS_DENIED;
    }
    if (r.keys.count(path) == 0) {
        return ERROR_FILE_NOT_FOUND;
    }
    for (const std::string& key : r.keys) {
        if (IsChildOf(key, path)) {
            return ERROR_ACCESS_DENIED;
        }
    }
    r.keys.erase(path);
    return ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------
// RegCloseKey

extern "C" LONG WINAPI RegCloseKey(HKEY hKey) {
    Registry& r = Reg();
    std::lock_guard guard(r.lock);
    std::string path;
    if (!KeyPath(r, hKey, nullptr, path)) {
        return ERROR_INVALID_HANDLE;
    }
    auto* open = reinterpret_cast<OpenKey*>(hKey);
    // A predefined root passes KeyPath but has no entry in `open`, so closing it succeeds and
    // frees nothing. A second close of an ordinary handle fails in KeyPath, unless a new handle
    // has taken the same address.
    if (r.open.erase(open) != 0) {
        delete open;
    }
    return ERROR_SUCCESS;
}
