// Shared inside the hosted layer: the machine image's state and the mapping
// of Windows paths onto the image folder.
#pragma once

#include "hosted/Machine.h"

#include <windows.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace hosted::detail {

// The failure of a BOOL call: the error in the thread's last error, FALSE.
inline BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Windows names (files, registry keys, printers, monitors) compare without
// regard to case; this orders them so.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

struct MachineState {
    std::mutex lock;
    std::string root;     // the image folder, empty when none is attached
    std::string realRoot; // the same, links resolved, for the confinement check
    OsVersion version;
    std::string windowsDirectory = "C:\\WINDOWS";
    std::map<std::string, FileHold> held; // by PathKey, the files programs hold
    std::vector<PendingOperation> pending;
    std::vector<RestartRequest> restarts;
    TokenFaults tokenFaults;
};

MachineState& Machine();

// A Windows path taken apart: drive letter and components, "." and ".."
// already applied (".." stops at the drive root).
struct WindowsPath {
    char drive = 0;
    std::vector<std::string> parts;
    std::string Text() const; // "C:\a\b"
};
bool ParseWindowsPath(const char* path, WindowsPath& out);
std::string PathKey(const WindowsPath& path); // upper-cased text, the identity of a file

struct Resolved {
    DWORD error = 0; // 0 when the path maps into the image
    std::string host;
    WindowsPath path;
};
// Maps a Windows path of an ANSI call onto the host, without following a
// link in the last component. Errors: ERROR_PATH_NOT_FOUND (no image, a
// missing folder on the way), ERROR_INVALID_NAME, ERROR_FILENAME_EXCED_RANGE
// (259 characters is the longest ANSI path), ERROR_ACCESS_DENIED (a link
// leading out of the image). With `followLast` the last component is
// checked as well, for calls that open or list what it points at.
Resolved ResolvePath(const char* windowsPath, bool followLast = false);

// Closes a handle of CreateFileW; false when `handle` is none of its.
bool CloseFileHandle(HANDLE handle);

} // namespace hosted::detail
