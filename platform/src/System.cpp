// The version query, the process token and the restart of the machine
// image. The token holds the shutdown privilege, disabled, as an
// administrator's does; ExitWindowsEx records the request in the image
// instead of restarting anything.
#include "MachineState.h"

#include <windows.h>

#include <cstring>
#include <mutex>
#include <set>
#include <strings.h>

using namespace hosted;
using namespace hosted::detail;

namespace {

// LookupPrivilegeValueA hands this value out and AdjustTokenPrivileges matches against it, so both
// must keep using the same constant.
constexpr DWORD kShutdownLuid = 19;
constexpr uint32_t kTokenMagic = 0x5A52544B; // "ZRTK"

struct Token {
    uint32_t magic = kTokenMagic;
    DWORD access = 0;
};

// The privilege belongs to the process here, not to one token: enabling it through any handle
// holds for later ExitWindowsEx calls, even after that handle is closed. The lock guards both the
// set and the flag.
struct TokenState {
    std::mutex lock;
    // Holds the tokens that are open; a handle is looked up here by pointer value before it is
    // dereferenced.
    std::set<Token*> tokens;
    bool shutdownEnabled = false;
};

TokenState& Tokens() {
    static TokenState state;
    return state;
}

// Returns a copy, so the machine lock is released before the caller acts on it.
// AdjustTokenPrivileges calls this with the token lock held, so code holding the machine lock must
// not take the token lock.
TokenFaults Faults() {
    MachineState& m = Machine();
    std::lock_guard guard(m.lock);
    return m.tokenFaults;
}

} // namespace

// ---------------------------------------------------------------------------
// GetVersionExA

extern "C" BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    if (lpVersionInformation == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    OsVersion v = MachineVersion();
    DWORD size = lpVersionInformation->dwOSVersionInfoSize;
    // The caller's size field selects the plain or the extended form, so it must be set before the
    // call.
    bool extended = size == sizeof(OSVERSIONINFOEXA);
    if (v.fails || (size != sizeof(OSVERSIONINFOA) && !extended) || (extended && !v.acceptsEx)) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    // This clears the size field too, which is why it was saved and is written back. The zeros
    // also terminate szCSDVersion when the copy below stops at 127 characters.
    std::memset(lpVersionInformation, 0, size);
    lpVersionInformation->dwOSVersionInfoSize = size;
    lpVersionInformation->dwMajorVersion = v.major;
    lpVersionInformation->dwMinorVersion = v.minor;
    lpVersionInformation->dwBuildNumber = v.build;
    lpVersionInformation->dwPlatformId = v.platformId;
    std::strncpy(lpVersionInformation->szCSDVersion, v.csd.c_str(), 127);
    if (extended) {
        auto* ex = reinterpret_cast<LPOSVERSIONINFOEXA>(lpVersionInformation);
        // The service pack number is read from the first digit on: "Service Pack 3" gives 3, and a
        // text without digits gives 0.
        const char* digit = std::strpbrk(v.csd.c_str(), "0123456789");
        ex->wServicePackMajor = digit != nullptr ? static_cast<WORD>(std::atoi(digit)) : 0;
        ex->wProductType = VER_NT_WORKSTATION;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// GetCurrentProcess / OpenProcessToken / CloseHandle

extern "C" HANDLE WINAPI GetCurrentProcess(void) {
    return reinterpret_cast<HANDLE>(LONG_PTR(-1));
}

extern "C" BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess,
                                        PHANDLE TokenHandle) {
    if (TokenHandle == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    *TokenHandle = nullptr;
    if (ProcessHandle != GetCurrentProcess()) {
        return Fail(ERROR_INVALID_HANDLE); // only the own process exists here
    }
    if (Faults().failOpen) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    TokenState& t = Tokens();
    std::lock_guard guard(t.lock);
    // The requested access is only recorded here; AdjustTokenPrivileges tests it later. The token
    // lives until CloseHandle.
    auto* token = new Token{kTokenMagic, DesiredAccess};
    t.tokens.insert(token);
    *TokenHandle = token;
    return TRUE;
}

// Token handles and the file handles of CreateFileW are the handles of
// this kind in the hosted layer.
extern "C" BOOL WINAPI CloseHandle(HANDLE hObject) {
    if (CloseFileHandle(hObject)) {
        return TRUE;
    }
    TokenState& t = Tokens();
    std::lock_guard guard(t.lock);
    auto* token = static_cast<Token*>(hObject);
    if (t.tokens.erase(token) == 0) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    delete token;
    return TRUE;
}

// ---------------------------------------------------------------------------
// LookupPrivilegeValueA

extern "C" BOOL WINAPI LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid) {
    if (lpName == nullptr || lpLuid == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (lpSystemName != nullptr && lpSystemName[0] != 0) {
        return Fail(ERROR_INVALID_PARAMETER); // no other systems are reachable
    }
    if (Faults().failLookup) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    if (strcasecmp(lpName, SE_SHUTDOWN_NAME) != 0) {
        return Fail(ERROR_NO_SUCH_PRIVILEGE);
    }
    lpLuid->LowPart = kShutdownLuid;
    lpLuid->HighPart = 0;
    return TRUE;
}

// ---------------------------------------------------------------------------
// AdjustTokenPrivileges

extern "C" BOOL WINAPI AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges,
                                             PTOKEN_PRIVILEGES NewState, DWORD, PTOKEN_PRIVILEGES,
                                             PDWORD) {
    TokenState& t = Tokens();
    std::lock_guard guard(t.lock);
    auto* token = static_cast<Token*>(TokenHandle);
    if (t.tokens.count(token) == 0) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if ((token->access & TOKEN_ADJUST_PRIVILEGES) == 0 || Faults().failAdjust) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    // Disabling everything takes precedence over NewState. With neither given, the call succeeds
    // and changes nothing.
    if (DisableAllPrivileges) {
        t.shutdownEnabled = false;
    } else if (NewState != nullptr) {
        for (DWORD i = 0; i < NewState->PrivilegeCount; ++i) {
            const LUID_AND_ATTRIBUTES& p = NewState->Privileges[i];
            // Entries for other privileges are passed over; if this one is listed twice, the last
            // entry decides.
            if (p.Luid.LowPart == kShutdownLuid && p.Luid.HighPart == 0) {
                t.shutdownEnabled = (p.Attributes & SE_PRIVILEGE_ENABLED) != 0;
            }
        }
    }
    // Callers read the last error even after success, since Windows reports a partial assignment
    // that way; a stale code would mislead them.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// ---------------------------------------------------------------------------
// ExitWindowsEx

extern "C" BOOL WINAPI ExitWindowsEx(UINT uFlags, DWORD dwReason) {
    // EWX_LOGOFF is zero, so a plain log-off sets none of these bits and needs no privilege.
    bool needsPrivilege = (uFlags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF)) != 0;
    {
        // This block releases the token lock before the machine lock is taken, so the two are not
        // held together here.
        TokenState& t = Tokens();
        std::lock_guard guard(t.lock);
        if (needsPrivilege && !t.shutdownEnabled) {
            return Fail(ERROR_PRIVILEGE_NOT_HELD);
        }
    }
    MachineState& m = Machine();
    std::lock_guard guard(m.lock);
    m.restarts.push_back({uFlags, dwReason});
    return TRUE;
}
