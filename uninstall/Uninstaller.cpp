// The removal steps and the operations on files, INF files and folders.
#include "Uninstaller.h"

#include <windows.h>
#include <winspool.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

namespace {

constexpr DWORD kDriverVersion = 3;
constexpr char kMonitorsKey[] = "System\\CurrentControlSet\\Control\\Print\\Monitors";

// Every path is built in a buffer of MAX_PATH characters. A path that would
// not fit (from a long Windows directory or a deep entry in the folder)
// fails the step that needs it instead of being cut short: a cut path could
// name another file.
bool FormatPath(char (&out)[MAX_PATH], const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(out, sizeof out, format, args);
    va_end(args);
    if (length < 0 || length >= MAX_PATH) {
        out[0] = 0;
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}

bool WindowsDirectory(char (&out)[MAX_PATH]) {
    UINT length = GetWindowsDirectoryA(out, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        SetLastError(length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}

bool SameText(const char* a, const char* b) {
    return a != nullptr && b != nullptr && lstrcmpiA(a, b) == 0;
}

// A file that is already gone leaves nothing to remove. Steps 4 and 5 are
// lenient by one error more than ERROR_FILE_NOT_FOUND: a missing folder
// (ERROR_PATH_NOT_FOUND: no w32x86\3, no Inf folder) counts as already gone
// too, since a file cannot be left in a folder that is not there; failing
// the removal on it would only leave the rest of the package installed.
bool AlreadyGone(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The folder's own entries are handled through the wide calls: a name
// outside the ANSI code page ("写真 1.jpg" on a Western system) comes back
// from FindFirstFileA with '?' in it and cannot be deleted by that name.
// Paths stay within MAX_PATH characters, as the ANSI ones do.
bool Widen(WCHAR (&out)[MAX_PATH], const char* text) {
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, out, MAX_PATH) == 0) {
        out[0] = 0;
        if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
        }
        return false;
    }
    return true;
}

bool JoinWide(WCHAR (&out)[MAX_PATH], std::initializer_list<const WCHAR*> parts) {
    size_t length = 0;
    for (const WCHAR* part : parts) {
        size_t n = static_cast<size_t>(lstrlenW(part));
        if (length + n >= MAX_PATH) {
            out[0] = 0;
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        std::memcpy(out + length, part, n * sizeof(WCHAR));
        length += n;
    }
    out[length] = 0;
    return true;
}

bool IsDotEntry(const WCHAR* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

bool IsLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

using WideName = std::vector<WCHAR>;

WideName NameOf(const WCHAR* name) {
    return WideName(name, name + lstrlenW(name) + 1);
}

// Whether every entry still in `directory` (ending in a backslash) is one of
// `left`, the entries scheduled for removal at the restart.
bool OnlyScheduledEntriesLeft(const WCHAR* directory, const std::vector<WideName>& left) {
    WCHAR pattern[MAX_PATH];
    if (!JoinWide(pattern, {directory, L"*"})) {
        return false;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool only = true;
    do {
        if (IsDotEntry(found.cFileName)) {
            continue;
        }
        bool scheduled = false;
        for (const WideName& name : left) {
            scheduled = scheduled || lstrcmpiW(name.data(), found.cFileName) == 0;
        }
        only = only && scheduled;
    } while (only && FindNextFileW(search, &found));
    FindClose(search);
    return only;
}

// The number of names (hard links) the file at `path` has; opened for its
// information only, which no program's hold refuses.
bool LinkCount(const WCHAR* path, DWORD& links) {
    HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(file, &info);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok) {
        SetLastError(error);
        return false;
    }
    links = info.nNumberOfLinks;
    return true;
}

DWORD WithoutReadOnly(DWORD attributes) {
    return attributes &
           ~DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_COMPRESSED);
}

} // namespace

// ---------------------------------------------------------------------------
// Model and system

int Uninstaller::GetOsCode() {
    OSVERSIONINFOEXA ex;
    std::memset(&ex, 0, sizeof ex);
    ex.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    OSVERSIONINFOA& info = *reinterpret_cast<OSVERSIONINFOA*>(&ex);
    if (!GetVersionExA(&info)) {
        std::memset(&ex, 0, sizeof ex);
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(&info)) {
            return osCode_ = 0;
        }
    }
    char service = info.szCSDVersion[1];
    int code = 0;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        code = info.dwMajorVersion == 5 && info.dwMinorVersion == 0 ? kOsWindows2000 : kOsNtOther;
    } else if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && info.dwMajorVersion == 4) {
        if (info.dwMinorVersion == 0) {
            code = service == 'B' || service == 'C' ? 2 : 1;
        } else if (info.dwMinorVersion == 10) {
            code = service == 'A' ? 4 : 3;
        } else if (info.dwMinorVersion == 90) {
            code = 5;
        }
    }
    return osCode_ = code;
}

int Uninstaller::FindModel(const char* argument) const {
    for (int i = 0; argument != nullptr && i < ModelCount(); ++i) {
        if (SameText(ModelKeyTable[i], argument)) {
            return i;
        }
    }
    return -1;
}

bool Uninstaller::SelectModel(int modelIndex, DriverPlatform platform) {
    if (modelIndex < 0 || modelIndex >= ModelCount() || platform < 0 ||
        platform >= kPlatformCount) {
        profile_ = nullptr;
        infTable_ = nullptr;
        return false;
    }
    profile_ = ModelTable[modelIndex].removalProfile[platform];
    infTable_ = ModelTable[modelIndex].infMatchTable[platform];
    return true;
}

const char* Uninstaller::Profile(int index) const {
    return profile_ == nullptr ? nullptr : ProfileValue(profile_, index);
}

// The spooler takes an environment with each call and, without one, uses the
// calling program's; naming the driver's own keeps each program to its
// platform's driver, monitor and files.
LPSTR Uninstaller::Environment() const {
    return const_cast<LPSTR>(Profile(kProfileEnvironment));
}

// A 32-bit program on 64-bit Windows (WOW64): its spooler calls default to
// the 32-bit environment, and its system32 is the 32-bit SysWOW64, so it
// would remove what the x64 driver is not and report the removal done. The
// call is looked up, since Windows 2000 has no IsWow64Process.
bool Uninstaller::RunsOn64BitWindowsAs32Bit() const {
    if (ThisProgramsPlatform() != kPlatformX86) {
        return false;
    }
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return false;
    }
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    auto isWow64 = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
    BOOL wow64 = FALSE;
    return isWow64 != nullptr && isWow64(GetCurrentProcess(), &wow64) && wow64;
}

namespace {

const char* const kStepNames[] = {
    "printers and driver", "language monitor", "language monitor registry key",
    "driver files",        "OEM INF files",    "installation folder",
};
constexpr int kStepCount = static_cast<int>(sizeof kStepNames / sizeof kStepNames[0]);

} // namespace

const char* Uninstaller::StepName(int step) {
    return step >= 1 && step <= kStepCount ? kStepNames[step - 1] : "";
}

bool Uninstaller::RunStep(int step) {
    switch (step) {
    case 1:
        return RemovePrintersAndDriver();
    case 2:
        return RemoveMonitor();
    case 3:
        return RemoveMonitorKey();
    case 4:
        return RemoveDriverFiles();
    case 5:
        return RemoveOemInfs();
    case 6:
        return RemoveInstallFolder();
    default:
        return false;
    }
}

bool Uninstaller::Uninstall(int modelIndex, DriverPlatform platform) {
    failedStep_ = 0;
    failedError_ = 0;
    if (!SelectModel(modelIndex, platform)) {
        return false;
    }
    if (osCode_ < 0) {
        GetOsCode();
    }
    for (int step = 1; step <= kStepCount; ++step) {
        // Every step leaves the error of the call that failed it in the
        // thread's last error; a step that fails on no call says so by 0.
        SetLastError(ERROR_SUCCESS);
        if (!RunStep(step)) {
            failedError_ = GetLastError();
            failedStep_ = step;
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Step 1: printers and driver

bool Uninstaller::GetDriverName(std::string& name) const {
    name.clear();
    const char* section = Profile(kProfileDriverSection);
    if (infTable_ == nullptr || section == nullptr) {
        return false;
    }
    for (const InfMatchRow* row = infTable_; row->section != nullptr; ++row) {
        if (SameText(row->section, section)) {
            for (const char* c = row->key; *c != 0; ++c) {
                if (*c != '"') {
                    name += *c;
                }
            }
            return true;
        }
    }
    return false;
}

bool Uninstaller::FindPrinterByDriver(const char* driverName, std::string& printerName,
                                      const std::vector<std::string>& skip) const {
    printerName.clear();
    DWORD needed = 0;
    DWORD returned = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
    if (needed == 0) {
        return false;
    }
    // A buffer that cannot be had ends the search like an empty enumeration.
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[needed]);
    if (buffer == nullptr ||
        !EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.get(), needed, &needed, &returned)) {
        return false;
    }
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.get());
    for (DWORD i = 0; i < returned; ++i) {
        const PRINTER_INFO_2A& p = printers[i];
        if (p.pPrinterName == nullptr || !SameText(p.pDriverName, driverName)) {
            continue;
        }
        bool tried = false;
        for (const std::string& name : skip) {
            tried = tried || SameText(name.c_str(), p.pPrinterName);
        }
        if (!tried) {
            printerName = p.pPrinterName;
            return true;
        }
    }
    return false;
}

bool Uninstaller::RemovePrintersAndDriver() {
    std::string driver;
    if (!GetDriverName(driver)) {
        return true;
    }
    // A printer that still has jobs is only marked for deletion and stays
    // listed, so each printer is tried once; the driver deletion below then
    // reports that the driver is still in use.
    std::vector<std::string> tried;
    std::string printer;
    while (FindPrinterByDriver(driver.c_str(), printer, tried)) {
        tried.push_back(printer);
        PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE handle = nullptr;
        if (!OpenPrinterA(const_cast<LPSTR>(printer.c_str()), &handle, &defaults)) {
            return false;
        }
        BOOL deleted = DeletePrinter(handle);
        DWORD error = GetLastError();
        ClosePrinter(handle);
        if (!deleted) {
            SetLastError(error);
            return false;
        }
    }
    if (!DeletePrinterDriverExA(nullptr, Environment(), const_cast<LPSTR>(driver.c_str()),
                                DPD_DELETE_ALL_FILES, kDriverVersion)) {
        DWORD error = GetLastError();
        // A driver that is not installed (any more) is already removed, as
        // a missing monitor, key or file is in the later steps: a run that
        // stopped after this step (a monitor key it could not delete, a
        // file that could not go yet, a kill) is finished by the next run
        // once the cause is gone, instead of failing here for ever.
        if (error == ERROR_UNKNOWN_PRINTER_DRIVER) {
            return true;
        }
        // DPD_DELETE_ALL_FILES deletes nothing while another installed
        // driver uses one of the driver's files (a second model of the
        // family sharing the monitor): the driver then goes with the files
        // no other driver uses, and step 4 leaves the shared ones.
        bool shared = false;
        for (const InfMatchRow* row = infTable_; row->section != nullptr && !shared;
             ++row) {
            if (SameText(row->section, Profile(kProfileFilesSection)) &&
                !AnotherDriverUses(nullptr, row->key, shared)) {
                return false;
            }
        }
        if (!shared) {
            SetLastError(error);
            return false;
        }
        if (!DeletePrinterDriverExA(nullptr, Environment(), const_cast<LPSTR>(driver.c_str()),
                                    DPD_DELETE_UNUSED_FILES, kDriverVersion)) {
            return false;
        }
    }
    changed_ = true;
    return true;
}

// ---------------------------------------------------------------------------
// Steps 2 and 3: language monitor and its key

bool Uninstaller::AnotherDriverUses(const char* monitor, const char* file, bool& uses) const {
    uses = false;
    std::string ours;
    GetDriverName(ours);
    DWORD needed = 0;
    DWORD returned = 0;
    if (!EnumPrinterDriversA(nullptr, Environment(), 3, nullptr, 0, &needed, &returned) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return false;
    }
    if (needed == 0) {
        return true; // no driver is installed
    }
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[needed]);
    if (buffer == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    if (!EnumPrinterDriversA(nullptr, Environment(), 3, buffer.get(), needed, &needed, &returned)) {
        return false;
    }
    auto names = [&](const char* path) {
        if (file == nullptr || path == nullptr) {
            return false;
        }
        const char* name = std::strrchr(path, '\\');
        return SameText(name != nullptr ? name + 1 : path, file);
    };
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_3A*>(buffer.get());
    for (DWORD i = 0; i < returned && !uses; ++i) {
        const DRIVER_INFO_3A& d = drivers[i];
        if (SameText(d.pName, ours.c_str())) {
            continue;
        }
        uses = SameText(d.pMonitorName, monitor) || names(d.pDriverPath) ||
               names(d.pDataFile) || names(d.pConfigFile) || names(d.pHelpFile);
        for (const char* f = d.pDependentFiles; f != nullptr && *f != 0 && !uses;
             f += std::strlen(f) + 1) {
            uses = names(f);
        }
    }
    return true;
}

// The monitor is this package's and another's when another installed
// driver (a second model of the family, which prints through the same
// monitor) names it or one of its files: then the monitor, its key and
// both copies of its file stay, so steps 2, 3 and 4 ask the same question.
bool Uninstaller::RemoveMonitor() {
    const char* monitor = Profile(kProfileMonitor);
    bool shared = false;
    if (!AnotherDriverUses(monitor, Profile(kProfileMonitorFile), shared)) {
        return false;
    }
    if (shared) {
        return true;
    }
    if (DeleteMonitorA(nullptr, Environment(), const_cast<LPSTR>(monitor))) {
        changed_ = true;
        return true;
    }
    switch (GetLastError()) {
    case ERROR_UNKNOWN_PRINT_MONITOR:
        return true;
    case ERROR_PRINT_MONITOR_IN_USE:
        // The spooler drops it once it is no longer in use.
        changed_ = true;
        return true;
    default:
        return false;
    }
}

bool Uninstaller::RemoveMonitorKey() {
    bool shared = false;
    if (!AnotherDriverUses(Profile(kProfileMonitor), Profile(kProfileMonitorFile), shared)) {
        return false;
    }
    if (shared) {
        return true; // the monitor stays, and its settings with it (see step 2)
    }
    HKEY monitors = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMonitorsKey, 0, KEY_ALL_ACCESS, &monitors) !=
        ERROR_SUCCESS) {
        return true;
    }
    LONG result = RegDeleteKeyA(monitors, Profile(kProfileMonitor));
    RegCloseKey(monitors);
    if (result == ERROR_SUCCESS) {
        changed_ = true;
        return true;
    }
    // The registry answers with its code, not the last error.
    SetLastError(static_cast<DWORD>(result));
    return result == ERROR_FILE_NOT_FOUND;
}

// ---------------------------------------------------------------------------
// Step 4: driver files

bool Uninstaller::RemoveDriverFiles() {
    char windows[MAX_PATH];
    if (!WindowsDirectory(windows)) {
        return false;
    }
    const char* section = Profile(kProfileFilesSection);
    for (const InfMatchRow* row = infTable_; row->section != nullptr; ++row) {
        // A row without a folder names no installed file.
        if (!SameText(row->section, section) || row->directory == nullptr) {
            continue;
        }
        // A file another installed driver names is that driver's too and
        // stays; the monitor's files stay with the monitor (see step 2).
        bool monitorFile = SameText(row->key, Profile(kProfileMonitorFile));
        bool shared = false;
        if (!AnotherDriverUses(monitorFile ? Profile(kProfileMonitor) : nullptr, row->key,
                               shared)) {
            return false;
        }
        if (shared) {
            continue;
        }
        char path[MAX_PATH];
        if (!FormatPath(path, "%s\\%s\\%s", windows, row->directory, row->key)) {
            return false;
        }
        if (!DeleteFileOrSchedule(path) && !AlreadyGone(GetLastError())) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Step 5: OEM INF files

namespace {

// The keys of an INF section (a null key lists them), as written: a model
// in quotes keeps them. False when the list does not fit in 64 KiB.
bool SectionKeys(const char* infPath, const char* section, std::vector<std::string>& keys) {
    keys.clear();
    for (DWORD size = 4096; size <= 65536; size *= 4) {
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
        if (buffer == nullptr) {
            return false;
        }
        DWORD length = GetPrivateProfileStringA(section, nullptr, "", buffer.get(), size, infPath);
        if (length + 2 == size) {
            continue; // cut short
        }
        for (const char* key = buffer.get(); key < buffer.get() + length && *key != 0;
             key += std::strlen(key) + 1) {
            keys.emplace_back(key);
        }
        return true;
    }
    return false;
}

std::string WithoutQuotes(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '"') {
            out += c;
        }
    }
    return out;
}

std::string Trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

} // namespace

// An INF may install several models: every models section it names, and
// every model in them, must be this model's, or the INF is also another
// model's and stays (Windows needs it to set that one up again). The
// models sections are those [Manufacturer] names, each with its
// decorations ("VESTRA,NTx86,NTamd64" names [VESTRA], [VESTRA.NTx86] and
// [VESTRA.NTamd64]: the x86 and x64 sections of one model are that model),
// and always this model's own section; a model is matched by its name.
bool Uninstaller::InstallsOnlyThisModel(const char* infPath) const {
    std::string driver;
    if (!GetDriverName(driver)) {
        return false;
    }
    std::vector<std::string> sections = {Profile(kProfileDriverSection)};
    std::vector<std::string> makers;
    if (!SectionKeys(infPath, "Manufacturer", makers)) {
        return false;
    }
    for (const std::string& maker : makers) {
        char value[MAX_PATH] = {};
        GetPrivateProfileStringA("Manufacturer", maker.c_str(), "", value, MAX_PATH, infPath);
        std::string list = value;
        std::string base = Trimmed(list.substr(0, list.find(',')));
        if (base.empty()) {
            continue;
        }
        sections.push_back(base);
        for (size_t comma = list.find(','); comma != std::string::npos;
             comma = list.find(',', comma + 1)) {
            std::string decoration = Trimmed(list.substr(comma + 1, list.find(',', comma + 1) -
                                                                        comma - 1));
            if (!decoration.empty()) {
                sections.push_back(base + "." + decoration);
            }
        }
    }
    for (const std::string& section : sections) {
        std::vector<std::string> models;
        if (!SectionKeys(infPath, section.c_str(), models)) {
            return false;
        }
        for (const std::string& model : models) {
            if (!SameText(WithoutQuotes(model).c_str(), driver.c_str())) {
                return false;
            }
        }
    }
    return true;
}

bool Uninstaller::InfMatches(const char* infPath) const {
    if (infTable_ == nullptr || infPath == nullptr) {
        return false;
    }
    for (const InfMatchRow* row = infTable_; row->section != nullptr; ++row) {
        char value[MAX_PATH] = {};
        GetPrivateProfileStringA(row->section, row->key, "", value, MAX_PATH, infPath);
        if (value[0] == 0 || (row->expected != nullptr && !SameText(value, row->expected))) {
            return false;
        }
    }
    return InstallsOnlyThisModel(infPath);
}

bool Uninstaller::RemoveOemInfs() {
    char windows[MAX_PATH];
    char infDirectory[MAX_PATH];
    char pattern[MAX_PATH];
    if (!WindowsDirectory(windows) || !FormatPath(infDirectory, "%s\\Inf\\", windows) ||
        !FormatPath(pattern, "%soem*.inf", infDirectory)) {
        return false;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return AlreadyGone(GetLastError()); // no OEM INF, or no Inf folder
    }
    bool ok = true;
    do {
        char inf[MAX_PATH];
        if (!FormatPath(inf, "%s%s", infDirectory, found.cFileName)) {
            ok = false;
            break;
        }
        // The search also finds names that only their short form makes
        // "oem*.inf" ("oem1.inf.old"); only a real .inf is an installed INF.
        size_t length = std::strlen(found.cFileName);
        if (length < 4 || !SameText(found.cFileName + length - 4, ".inf") || !InfMatches(inf)) {
            continue;
        }
        // Its precompiled form has its name with .pnf for its last
        // extension: oem20.old.inf goes with oem20.old.pnf, never with
        // another INF's oem20.pnf.
        std::string base(found.cFileName, length - 4);
        char pnf[MAX_PATH];
        if (!FormatPath(pnf, "%s%s.pnf", infDirectory, base.c_str())) {
            ok = false;
            break;
        }
        if ((!DeleteFileOrSchedule(pnf) && !AlreadyGone(GetLastError())) ||
            (!DeleteFileOrSchedule(inf) && !AlreadyGone(GetLastError()))) {
            ok = false;
            break;
        }
    } while (FindNextFileA(search, &found));
    DWORD end = GetLastError();
    FindClose(search);
    return ok && end == ERROR_NO_MORE_FILES;
}

// ---------------------------------------------------------------------------
// Step 6: installation folder

bool Uninstaller::RemoveInstallFolder() {
    const char* folder = Profile(kProfileInstallFolder);
    // Windows 2000 keeps the folder.
    if (osCode_ != kOsNtOther || folder == nullptr || folder[0] == 0) {
        return true;
    }
    char windows[MAX_PATH];
    char path[MAX_PATH];
    if (!WindowsDirectory(windows) || !FormatPath(path, "%s\\%s\\", windows, folder)) {
        return false;
    }
    return RemoveFolderTree(path, true);
}

// ---------------------------------------------------------------------------
// Files and folders

bool Uninstaller::DeleteFileOrSchedule(const char* path) {
    WCHAR wide[MAX_PATH];
    return Widen(wide, path) && DeleteFileOrSchedule(wide, nullptr);
}

bool Uninstaller::DeleteFileOrSchedule(const WCHAR* path, bool* scheduled) {
    DWORD attributes = GetFileAttributesW(path);
    if (IsLink(attributes)) {
        // A link in the file's place goes as a link: a folder link by
        // RemoveDirectoryW, which removes only the link, a file link by
        // DeleteFileW below. Its attributes are left alone, since setting
        // them could reach the target.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            if (!RemoveDirectoryW(path)) {
                return false;
            }
            changed_ = true;
            return true;
        }
    } else if (attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        // Attributes belong to the file, not to one of its names: clearing
        // read-only through the package's link would also clear it on every
        // other link to the file (a user's read-only photo hard-linked into
        // the folder would become writable). Windows 2000 and XP delete no
        // read-only name without that, and the start of the system does not
        // either (under Wine a name scheduled so is still there after the
        // restart), so such a file is left as it is and the step fails with
        // ERROR_ACCESS_DENIED: the user learns that something in the folder
        // is not the package's alone, and a rerun finishes once it is gone.
        // Reporting a removal that the restart would not complete is worse.
        DWORD links = 0;
        if (!LinkCount(path, links)) {
            return false;
        }
        if (links > 1) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        SetFileAttributesW(path, WithoutReadOnly(attributes));
    }
    if (DeleteFileW(path)) {
        changed_ = true;
        return true;
    }
    // Held by a program, it goes at the next restart: the image of a
    // running program (the spooler's loaded DLLs, the installed
    // drvremove.exe) is refused with ERROR_ACCESS_DENIED, a file a program
    // opened without delete sharing with ERROR_SHARING_VIOLATION, one with
    // a locked range with ERROR_LOCK_VIOLATION.
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
        error != ERROR_LOCK_VIOLATION) {
        return false;
    }
    return ScheduleForRestart(path, scheduled);
}

bool Uninstaller::ScheduleForRestart(const WCHAR* path, bool* scheduled) {
    if (!MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        return false;
    }
    changed_ = true;
    if (scheduled != nullptr) {
        *scheduled = true;
    }
    return true;
}

bool Uninstaller::RemoveFolderTree(const char* directory, bool removeSelf) {
    // An empty path would search the current folder, which is no target.
    size_t length = directory == nullptr ? 0 : std::strlen(directory);
    if (length == 0 || directory[length - 1] != '\\') {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    WCHAR wide[MAX_PATH];
    return Widen(wide, directory) && RemoveFolderTree(wide, removeSelf, nullptr);
}

// The installed drvremove.exe runs from the installation folder, and a
// running program's file cannot be deleted (ERROR_ACCESS_DENIED on XP), so
// the folder keeps that entry, scheduled for the restart, and cannot go now.
// Rather than report a removal that can never finish, the folder is then
// scheduled for removal at the restart too, after its entries: the system
// runs the pending operations in order, so the files go first and the empty
// folder after them. That counts as a change and as success, and the restart
// prompt follows. Only a folder whose remaining entries were all scheduled
// by this run is scheduled; one that cannot be removed for any other reason
// (another entry, a refusal) fails the step.
bool Uninstaller::RemoveFolderTree(const WCHAR* directory, bool removeSelf, bool* scheduled) {
    WCHAR self[MAX_PATH];
    WCHAR pattern[MAX_PATH];
    if (!JoinWide(self, {directory}) || !JoinWide(pattern, {directory, L"*"})) {
        return false;
    }
    self[lstrlenW(self) - 1] = 0;
    // The folder itself may be a junction or a symbolic link, and what it
    // points at may be anything on the machine: it is never searched
    // through. With removeSelf the link goes; without, it holds no entries
    // of its own to remove.
    DWORD own = GetFileAttributesW(self);
    if (IsLink(own)) {
        if (!removeSelf) {
            return true;
        }
        BOOL removed = (own & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(self)
                                                              : DeleteFileW(self);
        if (!removed) {
            return false;
        }
        changed_ = true;
        return true;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        // A folder that is not there has nothing to remove; a search that
        // fails for another reason (a name it refuses) fails the step.
        return AlreadyGone(GetLastError());
    }
    std::vector<WideName> left; // entries scheduled for the restart
    bool ok = true;
    do {
        if (IsDotEntry(found.cFileName)) {
            continue;
        }
        WCHAR entry[MAX_PATH];
        if (!JoinWide(entry, {directory, found.cFileName})) {
            ok = false;
            break;
        }
        DWORD attributes = found.dwFileAttributes;
        bool entryLeft = false;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && IsLink(attributes)) {
            // A junction or folder link: remove the link, never what it
            // points at, which may lie outside the installation folder.
            ok = RemoveDirectoryW(entry) != FALSE;
            changed_ = changed_ || ok;
        } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
                SetFileAttributesW(entry, WithoutReadOnly(attributes));
            }
            WCHAR sub[MAX_PATH];
            ok = JoinWide(sub, {entry, L"\\"}) && RemoveFolderTree(sub, true, &entryLeft);
        } else {
            ok = DeleteFileOrSchedule(entry, &entryLeft);
        }
        if (!ok) {
            break;
        }
        if (entryLeft) {
            left.push_back(NameOf(found.cFileName));
        }
    } while (FindNextFileW(search, &found));
    DWORD end = GetLastError();
    FindClose(search);
    if (!ok || end != ERROR_NO_MORE_FILES) {
        return false;
    }
    if (!removeSelf) {
        return true;
    }
    if (RemoveDirectoryW(self)) {
        changed_ = true;
        return true;
    }
    DWORD error = GetLastError();
    if (error != ERROR_DIR_NOT_EMPTY || left.empty() ||
        !OnlyScheduledEntriesLeft(directory, left)) {
        SetLastError(error);
        return false;
    }
    if (!MoveFileExW(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        return false;
    }
    changed_ = true;
    if (scheduled != nullptr) {
        *scheduled = true;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Restart

void Uninstaller::RestartSystem() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        return;
    }
    TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool enabled =
        LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid) &&
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
    if (enabled) {
        ExitWindowsEx(EWX_REBOOT, 4);
    }
}
