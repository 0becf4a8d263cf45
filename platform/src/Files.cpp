// The ANSI file calls over the machine image: the Windows directory, file
// attributes, deletion (refused for read-only files and files programs
// hold, as Windows refuses them), delayed deletion, folders and the file search.
// Links are never followed by a call that changes something: deleting or
// removing a link removes the link itself. A search refuses a host name
// that cannot be a Windows name rather than hand it out.
#include "MachineState.h"

#include <hosted/Utf.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif

using namespace hosted;
using namespace hosted::detail;

namespace {

// The host's reasons, as a Windows file call reports them.
DWORD ErrorFromErrno(int e) {
    switch (e) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case ENOTEMPTY:
    case EEXIST:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

// Attributes of the host entry itself; INVALID_FILE_ATTRIBUTES when absent.
DWORD HostAttributes(const std::string& host) {
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) {
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        bool folder = stat(host.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
        return FILE_ATTRIBUTE_REPARSE_POINT |
               (folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
    }
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if ((st.st_mode & S_IWUSR) == 0) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    return attributes;
}

// Resolves a path and reports its failure through the last error.
bool Resolve(LPCSTR path, Resolved& r, bool followLast = false) {
    r = ResolvePath(path, followLast);
    if (r.error != 0) {
        SetLastError(r.error);
        return false;
    }
    return true;
}

// What deleting or moving a file that a program holds gets; 0 for a file
// nobody holds.
DWORD HeldError(const Resolved& r) {
    MachineState& m = Machine();
    std::lock_guard guard(m.lock);
    auto it = m.held.find(PathKey(r.path));
    if (it == m.held.end()) {
        return 0;
    }
    switch (it->second) {
    case FileHold::OpenWithoutSharing:
        return ERROR_SHARING_VIOLATION;
    case FileHold::Locked:
        return ERROR_LOCK_VIOLATION;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

// Windows wildcards: '*' any run of characters, '?' one character, letters
// without regard to case; "*.*" is every name.
bool WildcardMatch(const char* pattern, const char* name) {
    if (std::strcmp(pattern, "*.*") == 0) {
        return true;
    }
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != 0) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                          std::tolower(static_cast<unsigned char>(*name))) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == 0;
}

constexpr uint32_t kFindMagic = 0x5A524646; // "ZRFF"

struct FindHandle {
    uint32_t magic = kFindMagic;
    std::vector<WIN32_FIND_DATAA> entries;
    std::vector<bool> refused; // per entry: its host name is no Windows name
    size_t next = 0;
};

// Whether a host folder entry's name can be a Windows name: UTF-8 (the
// hosted ANSI code page) and none of the characters Windows keeps out of
// names. A listing never hands out another name: a '\\' in it would be a
// folder separator to the caller, "..\\..\\x" a path out of the folder.
bool IsWindowsName(const std::string& name) {
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 32 || std::strchr("\\/:*?\"<>|", c) != nullptr) {
            return false;
        }
    }
    std::u16string wide = hosted::ToUtf16(name);
    return hosted::ToUtf8(hosted::AsWide(wide)) == name;
}

std::mutex findLock;
std::set<FindHandle*> findHandles;

WIN32_FIND_DATAA FindData(const std::string& folder, const std::string& name) {
    WIN32_FIND_DATAA data;
    std::memset(&data, 0, sizeof data);
    std::string host = folder + "/" + name;
    data.dwFileAttributes = HostAttributes(host);
    struct stat st;
    if (lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        data.nFileSizeLow = static_cast<DWORD>(st.st_size);
        data.nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    }
    std::strncpy(data.cFileName, name.c_str(), MAX_PATH - 1);
    return data;
}

} // namespace

// ---------------------------------------------------------------------------
// GetWindowsDirectoryA

extern "C" UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
    std::string directory;
    {
        MachineState& m = Machine();
        std::lock_guard guard(m.lock);
        directory = m.windowsDirectory;
    }
    // As on Windows: the length without the NUL when it fits, else the size needed.
    if (lpBuffer == nullptr || uSize <= directory.size()) {
        return static_cast<UINT>(directory.size() + 1);
    }
    std::memcpy(lpBuffer, directory.c_str(), directory.size() + 1);
    return static_cast<UINT>(directory.size());
}

// ---------------------------------------------------------------------------
// GetFileAttributesA / SetFileAttributesA

extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
    Resolved r;
    if (!Resolve(lpFileName, r)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = HostAttributes(r.host);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    return attributes;
}

extern "C" BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
    Resolved r;
    if (!Resolve(lpFileName, r)) {
        return FALSE;
    }
    struct stat st;
    if (lstat(r.host.c_str(), &st) != 0) {
        return Fail(ERROR_FILE_NOT_FOUND);
    }
    // A link carries no attributes of its own here, and changing it must
    // never reach whatever it points at.
    if (S_ISLNK(st.st_mode)) {
        return TRUE;
    }
    // Only the read-only bit is kept; the directory and compressed bits
    // cannot be set this way on Windows either.
    mode_t mode = st.st_mode & 07777;
    mode = (dwFileAttributes & FILE_ATTRIBUTE_READONLY)
               ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH))
               : (mode | S_IWUSR);
    if (chmod(r.host.c_str(), mode) != 0) {
        return Fail(ErrorFromErrno(errno));
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// DeleteFileA

extern "C" BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
    Resolved r;
    if (!Resolve(lpFileName, r)) {
        return FALSE;
    }
    DWORD attributes = HostAttributes(r.host);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return Fail(ERROR_FILE_NOT_FOUND);
    }
    // Folders (and junctions to them) are not files; read-only files and
    // files a program holds cannot be deleted.
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    if (DWORD held = HeldError(r)) {
        return Fail(held);
    }
    if (unlink(r.host.c_str()) != 0) {
        return Fail(ErrorFromErrno(errno));
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// MoveFileExA

extern "C" BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    Resolved from;
    if (!Resolve(lpExistingFileName, from)) {
        return FALSE;
    }
    if (HostAttributes(from.host) == INVALID_FILE_ATTRIBUTES) {
        return Fail(ERROR_FILE_NOT_FOUND);
    }
    Resolved to;
    if (lpNewFileName != nullptr && !Resolve(lpNewFileName, to)) {
        return FALSE;
    }
    if ((dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT) != 0) {
        // Recorded for the next start, as the system keeps it in the registry.
        MachineState& m = Machine();
        std::lock_guard guard(m.lock);
        m.pending.push_back({from.path.Text(), lpNewFileName ? to.path.Text() : std::string()});
        return TRUE;
    }
    if (lpNewFileName == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (DWORD held = HeldError(from)) {
        return Fail(held);
    }
    if ((dwFlags & MOVEFILE_REPLACE_EXISTING) == 0 &&
        HostAttributes(to.host) != INVALID_FILE_ATTRIBUTES) {
        return Fail(ERROR_ALREADY_EXISTS);
    }
    if (std::rename(from.host.c_str(), to.host.c_str()) != 0) {
        return Fail(ErrorFromErrno(errno));
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// CreateDirectoryA / RemoveDirectoryA

extern "C" BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPVOID) {
    Resolved r;
    if (!Resolve(lpPathName, r)) {
        return FALSE;
    }
    if (mkdir(r.host.c_str(), 0777) != 0) {
        return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
    }
    return TRUE;
}

extern "C" BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName) {
    Resolved r;
    if (!Resolve(lpPathName, r)) {
        return FALSE;
    }
    if (r.path.parts.empty()) {
        return Fail(ERROR_ACCESS_DENIED); // a drive root stays
    }
    DWORD attributes = HostAttributes(r.host);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return Fail(ERROR_FILE_NOT_FOUND);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Fail(ERROR_DIRECTORY);
    }
    // A junction goes by itself; its target is untouched.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return unlink(r.host.c_str()) == 0 ? TRUE : Fail(ErrorFromErrno(errno));
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    if (rmdir(r.host.c_str()) != 0) {
        return Fail(ErrorFromErrno(errno));
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// FindFirstFileA / FindNextFileA / FindClose

extern "C" HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    if (lpFileName == nullptr || lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The pattern is the last component; the folder in front of it is an
    // ordinary path, so the search never leaves the image either.
    std::string text = lpFileName;
    size_t cut = text.find_last_of("\\/");
    if (cut == std::string::npos || cut + 1 >= text.size()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string pattern = text.substr(cut + 1);
    Resolved folder;
    if (text.size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    if (!Resolve(text.substr(0, cut + 1).c_str(), folder, true)) {
        return INVALID_HANDLE_VALUE;
    }
    DIR* d = opendir(folder.host.c_str());
    if (d == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        bool dots = std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0;
        // A drive root has no "." and ".." entries on Windows.
        if (dots && folder.path.parts.empty()) {
            continue;
        }
        if (WildcardMatch(pattern.c_str(), e->d_name)) {
            names.push_back(e->d_name);
        }
    }
    closedir(d);
    if (names.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // NTFS lists a folder in name order without regard to case.
    std::sort(names.begin(), names.end(), NoCaseLess());
    auto* h = new FindHandle;
    for (const std::string& name : names) {
        h->entries.push_back(FindData(folder.host, name));
        h->refused.push_back(!IsWindowsName(name));
    }
    // An entry whose name cannot be a Windows name ends the search with
    // ERROR_INVALID_NAME when it is reached, so the caller stops there
    // instead of acting on a name that means something else.
    if (h->refused[0]) {
        delete h;
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    *lpFindFileData = h->entries[0];
    h->next = 1;
    std::lock_guard guard(findLock);
    findHandles.insert(h);
    return h;
}

extern "C" BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    std::lock_guard guard(findLock);
    auto* h = static_cast<FindHandle*>(hFindFile);
    if (findHandles.count(h) == 0 || lpFindFileData == nullptr) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (h->next >= h->entries.size()) {
        return Fail(ERROR_NO_MORE_FILES);
    }
    if (h->refused[h->next]) {
        ++h->next;
        return Fail(ERROR_INVALID_NAME);
    }
    *lpFindFileData = h->entries[h->next++];
    return TRUE;
}

extern "C" BOOL WINAPI FindClose(HANDLE hFindFile) {
    std::lock_guard guard(findLock);
    auto* h = static_cast<FindHandle*>(hFindFile);
    if (findHandles.erase(h) == 0) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    delete h;
    return TRUE;
}

// ---------------------------------------------------------------------------
// CreateFileW / GetFileInformationByHandle (information only)

namespace {

constexpr uint32_t kFileMagic = 0x5A52464C; // "ZRFL"

struct FileHandle {
    uint32_t magic = kFileMagic;
    std::string host;
    bool followLink = true;
};

std::mutex fileLock;
std::set<FileHandle*> fileHandles;

} // namespace

bool hosted::detail::CloseFileHandle(HANDLE handle) {
    std::lock_guard guard(fileLock);
    auto* h = static_cast<FileHandle*>(handle);
    if (fileHandles.erase(h) == 0) {
        return false;
    }
    delete h;
    return true;
}

extern "C" HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD,
                                     LPVOID, DWORD dwCreationDisposition,
                                     DWORD dwFlagsAndAttributes, HANDLE) {
    if ((dwDesiredAccess & ~DWORD(FILE_READ_ATTRIBUTES)) != 0 ||
        dwCreationDisposition != OPEN_EXISTING) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return INVALID_HANDLE_VALUE;
    }
    bool follow = (dwFlagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) == 0;
    std::string path = hosted::ToUtf8(lpFileName);
    Resolved r;
    if (!Resolve(lpFileName == nullptr ? nullptr : path.c_str(), r, follow)) {
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    if ((follow ? stat(r.host.c_str(), &st) : lstat(r.host.c_str(), &st)) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    // A folder opens only with backup semantics, as on Windows.
    if (S_ISDIR(st.st_mode) && (dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    auto* h = new FileHandle;
    h->host = r.host;
    h->followLink = follow;
    std::lock_guard guard(fileLock);
    fileHandles.insert(h);
    return h;
}

// The file's attributes, size, link count and identity (the host's device
// and inode); no times.
extern "C" BOOL WINAPI GetFileInformationByHandle(HANDLE hFile,
                                                  LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
    std::string host;
    bool follow = true;
    {
        std::lock_guard guard(fileLock);
        auto* h = static_cast<FileHandle*>(hFile);
        if (fileHandles.count(h) == 0) {
            return Fail(ERROR_INVALID_HANDLE);
        }
        host = h->host;
        follow = h->followLink;
    }
    if (lpFileInformation == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    struct stat st;
    if ((follow ? stat(host.c_str(), &st) : lstat(host.c_str(), &st)) != 0) {
        return Fail(ErrorFromErrno(errno));
    }
    std::memset(lpFileInformation, 0, sizeof *lpFileInformation);
    lpFileInformation->dwFileAttributes = HostAttributes(host);
    uint64_t size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    lpFileInformation->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    lpFileInformation->nFileSizeLow = static_cast<DWORD>(size);
    lpFileInformation->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    lpFileInformation->dwVolumeSerialNumber = static_cast<DWORD>(st.st_dev);
    lpFileInformation->nFileIndexHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_ino) >> 32);
    lpFileInformation->nFileIndexLow = static_cast<DWORD>(st.st_ino);
    return TRUE;
}

// ---------------------------------------------------------------------------
// The wide forms, over the ANSI ones: the hosted ANSI code page is UTF-8.

namespace {

// The UTF-8 form of a wide path; null stays null.
struct Narrow {
    explicit Narrow(LPCWSTR wide) : null(wide == nullptr), text(hosted::ToUtf8(wide)) {}
    LPCSTR get() const { return null ? nullptr : text.c_str(); }
    bool null;
    std::string text;
};

void WidenFindData(const WIN32_FIND_DATAA& from, WIN32_FIND_DATAW& to) {
    std::memset(&to, 0, sizeof to);
    to.dwFileAttributes = from.dwFileAttributes;
    to.ftCreationTime = from.ftCreationTime;
    to.ftLastAccessTime = from.ftLastAccessTime;
    to.ftLastWriteTime = from.ftLastWriteTime;
    to.nFileSizeHigh = from.nFileSizeHigh;
    to.nFileSizeLow = from.nFileSizeLow;
    std::u16string name = hosted::ToUtf16(from.cFileName);
    std::memcpy(to.cFileName, name.data(), std::min<size_t>(name.size(), MAX_PATH - 1) * 2);
}

} // namespace

extern "C" DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
    return GetFileAttributesA(Narrow(lpFileName).get());
}

extern "C" BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
    return SetFileAttributesA(Narrow(lpFileName).get(), dwFileAttributes);
}

extern "C" BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    return DeleteFileA(Narrow(lpFileName).get());
}

extern "C" BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName,
                                   DWORD dwFlags) {
    return MoveFileExA(Narrow(lpExistingFileName).get(), Narrow(lpNewFileName).get(), dwFlags);
}

extern "C" BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
    return RemoveDirectoryA(Narrow(lpPathName).get());
}

extern "C" HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
    if (lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(Narrow(lpFileName).get(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        WidenFindData(found, *lpFindFileData);
    }
    return search;
}

extern "C" BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
    if (lpFindFileData == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    WIN32_FIND_DATAA found;
    if (!FindNextFileA(hFindFile, &found)) {
        return FALSE;
    }
    WidenFindData(found, *lpFindFileData);
    return TRUE;
}
