// The machine image: a folder on the host that stands for a Windows machine,
// so that a test and the hosted drvremove program work on the same system.
//
// Layout of an image folder:
//   <image>/C/...        the C: drive; the Windows directory is C:\WINDOWS
//                        unless the state says otherwise
//   <image>/machine.txt  everything that is not a file: version, spooler
//                        printers, drivers and monitors, registry keys,
//                        files in use, pending operations, restarts
// An empty folder is a machine with nothing installed. Read-only files are
// host files without the owner's write bit; a host symbolic link shows as a
// reparse point (a junction when it points at a folder).
//
// Windows paths resolve inside the image only: ".." stops at the drive root,
// every folder on the way is looked up without regard to case, and a link
// on the way that leads out of the image makes the call fail with
// ERROR_ACCESS_DENIED.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace hosted {

inline constexpr char kMonitorsKey[] =
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Monitors";

// Image. Attach forgets the current state (the spooler's included) and loads
// the folder's; Save writes the state back into the attached folder.
bool MachineAttach(const std::string& folder, std::string* error = nullptr);
bool MachineSave(std::string* error = nullptr);
void MachineDetach();
std::string MachineRoot(); // empty when no image is attached
// The host path a Windows path stands for; empty when it is outside the image.
std::string MachineHostPath(const std::string& windowsPath);

// Version reported by GetVersionExA; Windows XP SP3 by default.
struct OsVersion {
    DWORD platformId = 2; // VER_PLATFORM_WIN32_NT
    DWORD major = 5;
    DWORD minor = 1;
    DWORD build = 2600;
    std::string csd = "Service Pack 3";
    bool acceptsEx = true; // false: the OSVERSIONINFOEXA size is refused (old NT 4.0)
    bool fails = false;    // every query fails
};
void MachineSetVersion(const OsVersion& version);
OsVersion MachineVersion();
void MachineSetWindowsDirectory(const std::string& windowsPath);

// Files a program holds, and what a deletion (DeleteFileA, a move) of one
// gets from the system: the image of a running program ERROR_ACCESS_DENIED
// (as a read-only file does), a file open without delete sharing
// ERROR_SHARING_VIOLATION, a file with a locked range ERROR_LOCK_VIOLATION.
enum class FileHold { None, Running, OpenWithoutSharing, Locked };
void MachineHoldFile(const std::string& windowsPath, FileHold hold);
FileHold MachineFileHold(const std::string& windowsPath);
// The running program's hold: Running, or None.
void MachineSetFileInUse(const std::string& windowsPath, bool inUse);
bool MachineFileInUse(const std::string& windowsPath); // any hold

// MoveFileExA with MOVEFILE_DELAY_UNTIL_REBOOT; target empty for a deletion.
struct PendingOperation {
    std::string source;
    std::string target;
};
std::vector<PendingOperation> MachinePendingOperations();

// The machine starts again: no program holds a file any more, and the
// pending operations run in the order they were recorded, as the system
// runs them at start. A deletion removes a file, a link (never what it
// points at) or an empty folder; a folder that is not empty stays, as on
// Windows. A rename moves the entry. Operations that cannot be done are
// dropped without a word, as the system drops them.
void MachineRestart();

// Registry keys, full paths from the root key's name
// ("HKEY_LOCAL_MACHINE\\System\\..."); adding a key adds its parents.
void RegistryAddKey(const std::string& path);
bool RegistryHasKey(const std::string& path);
bool RegistryDeleteTree(const std::string& path);
std::vector<std::string> RegistryKeys();

// Token calls that fail on request (with ERROR_ACCESS_DENIED), and the
// restarts ExitWindowsEx recorded instead of restarting.
struct TokenFaults {
    bool failOpen = false;
    bool failLookup = false;
    bool failAdjust = false;
};
void MachineSetTokenFaults(const TokenFaults& faults);
struct RestartRequest {
    UINT flags = 0;
    DWORD reason = 0;
};
std::vector<RestartRequest> MachineRestarts();

} // namespace hosted
