// The installer side of the Wine tests: the driver and a printer added
// through the spooler's own calls, as an INF-driven installer ends up doing.
#include "DriverInstall.h"

#include <winspool.h>

#include <functional>
#include <thread>
#include <vector>

namespace driverinstall {

namespace {

// Wraps the Win32 print spooler, registry and process calls that the tests need to set up a driver
// and watch its effects. InstallDriver must succeed before AddDriverPrinter, because the printer
// refers to the driver by name; RemoveDriverPrinter takes the printer away again but leaves the
// driver in place. The remaining functions only read system state or start a program. Nothing is
// kept between calls: each function opens and closes its own handles, and what the spooler knows
// is the only shared state. Failures come back as return values, with a message where an error
// pointer is passed.
constexpr DWORD kDriverVersion = 3; // a user-mode (version 3) driver

// Gives the spooler structures the non-const pointer they ask for. It points into the string's own
// storage, so the string must outlive the call that uses the structure and must not be changed
// meanwhile; callers therefore keep local copies of their const arguments.
LPSTR Text(std::string& s) {
    return s.data();
}

} // namespace

std::string Failure(const char* what, DWORD error) {
    return std::string(what) + " failed with error " + std::to_string(error);
}

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A failed lookup returns length 0, which makes the path, and so the result, empty. Otherwise
    // C:\t\a.exe has its last separator at index 4, and the first five characters, C:\t\, are
    // returned.
    std::string folder(path, length);
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

std::string DriverDirectory() {
    std::string environment = kEnvironment;
    char path[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryA(nullptr, Text(environment), 1, reinterpret_cast<LPBYTE>(path),
                                    sizeof(path), &needed))
        return {};
    std::string folder = path;
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder;
}

bool InstallDriver(const std::string& sourceFolder, std::string* error, const char* driverName) {
    std::string name = driverName;
    std::string environment = kEnvironment;
    std::string driverFile = sourceFolder + "zr80rend.dll";
    std::string dataFile = driverFile;
    std::string configFile = sourceFolder + "zr80ui.dll";
    std::string dataType = "RAW";
    // Checked up front so that the message names the missing file; the spooler's error would be
    // only a number. Both paths are plain concatenations, hence the need for the trailing
    // backslash on sourceFolder.
    for (const std::string* file : {&driverFile, &configFile}) {
        if (GetFileAttributesA(file->c_str()) == INVALID_FILE_ATTRIBUTES) {
            *error = "missing driver file " + *file;
            return false;
        }
    }

    // Zeroed first, so the members not set below, such as the monitor name and the dependent
    // files, reach the spooler as null.
    DRIVER_INFO_3A info{};
    info.cVersion = kDriverVersion;
    info.pName = Text(name);
    info.pEnvironment = Text(environment);
    info.pDriverPath = Text(driverFile);
    info.pDataFile = Text(dataFile);
    info.pConfigFile = Text(configFile);
    info.pDefaultDataType = Text(dataType);
    // The files are named with their full source paths, so the spooler is
    // told to take them from there into its driver directory. The language
    // monitor is not part of this package; printers print through the port's
    // own monitor.
    if (!AddPrinterDriverExA(nullptr, 3, reinterpret_cast<LPBYTE>(&info),
                             APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY)) {
        *error = Failure("AddPrinterDriverExA", GetLastError());
        return false;
    }
    return true;
}

bool AddDriverPrinter(const std::string& printerName, std::string* error, const char* driverName) {
    std::string name = printerName;
    std::string port = "FILE:";
    std::string driver = driverName;
    std::string processor = "WinPrint";
    std::string dataType = "RAW";

    PRINTER_INFO_2A info{};
    info.pPrinterName = Text(name);
    info.pPortName = Text(port);
    info.pDriverName = Text(driver);
    info.pPrintProcessor = Text(processor);
    info.pDatatype = Text(dataType);
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (printer == nullptr) {
        *error = Failure("AddPrinterA", GetLastError());
        return false;
    }
    // Closing only releases the handle that AddPrinterA returned; the printer itself stays until
    // RemoveDriverPrinter deletes it.
    ClosePrinter(printer);
    return true;
}

bool RemoveDriverPrinter(const std::string& printerName) {
    std::string name = printerName;
    PRINTER_DEFAULTSA access{};
    // Deleting needs administrative access to the printer, which a handle opened with default
    // access does not carry.
    access.DesiredAccess = PRINTER_ALL_ACCESS;
    HANDLE printer = nullptr;
    if (!OpenPrinterA(Text(name), &printer, &access))
        return true; // not there
    const BOOL deleted = DeletePrinter(printer);
    ClosePrinter(printer);
    return deleted != FALSE;
}

std::vector<std::pair<std::string, std::string>> LocalPrinters() {
    DWORD needed = 0, returned = 0;
    // This first call passes no buffer and only learns the size in bytes. The extra byte below
    // keeps the vector non-empty even when that size is 0.
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed + 1);
    std::vector<std::pair<std::string, std::string>> printers;
    if (needed != 0 &&
        EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &returned)) {
        auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i) {
            // The names point into the buffer, which dies with this function, so they are copied
            // into strings. A null driver name becomes an empty one.
            printers.emplace_back(info[i].pPrinterName,
                                  info[i].pDriverName ? info[i].pDriverName : "");
        }
    }
    return printers;
}

bool MonitorListed(const std::string& name) {
    DWORD needed = 0, returned = 0;
    EnumMonitorsA(nullptr, 1, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed + 1);
    if (!EnumMonitorsA(nullptr, 1, buffer.data(), needed, &needed, &returned)) {
        return false;
    }
    auto* monitors = reinterpret_cast<MONITOR_INFO_1A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        // The comparison ignores case, so a monitor is found however its name is capitalised.
        if (lstrcmpiA(monitors[i].pName, name.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

std::vector<std::pair<std::wstring, std::wstring>> PendingFileOperations() {
    std::vector<std::pair<std::wstring, std::wstring>> pending;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                      0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return pending;
    }
    DWORD size = 0;
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) ==
        ERROR_SUCCESS) {
        // The two extra zero characters guarantee that wcslen below stops inside the vector, even
        // if the stored value lacks its terminators.
        std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, 0);
        RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(data.data()), &size);
        std::vector<std::wstring> strings;
        // Empty strings are kept, since an empty target marks a deletion. The data a,0,0,b,0,c,0,0
        // yields "a", "", "b", "c" and a last "" from the list's terminator.
        for (const wchar_t* p = data.data(); p < data.data() + size / sizeof(wchar_t);
             p += wcslen(p) + 1) {
            strings.push_back(p);
        }
        // Pairs up sources and targets. The five strings above give (a, "") and (b, c); the bound
        // i + 1 drops the unpaired terminator.
        for (size_t i = 0; i + 1 < strings.size(); i += 2) {
            pending.emplace_back(strings[i], strings[i + 1]);
        }
    }
    RegCloseKey(key);
    return pending;
}

bool RestartPrefix() {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string command = "wineboot.exe --restart";
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    // Waits at most two minutes; running out of time counts as failure. The exit code of wineboot
    // is not considered.
    bool ended = WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return ended;
}

// Gives the child three pipes, then reads until its output ends and waits for it without a time
// limit. If a pipe or the process can't be created, the returned run has empty texts and keeps the
// initial exitCode.
ProgramRun RunProgram(const std::string& program, const std::string& arguments,
                      const std::string& folder) {
    ProgramRun run;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    HANDLE inRead = nullptr, inWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
        return run;
    }
    if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return run;
    }
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) {
        for (HANDLE h : {outRead, outWrite, errRead, errWrite}) {
            CloseHandle(h);
        }
        return run;
    }
    // CreatePipe made both ends inheritable, but the child should receive only its own ends.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    // With the sole write end closed before the start, the child's first read of standard input
    // meets the end at once.
    CloseHandle(inWrite);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    // The quotes keep a path with spaces together as the first argument: C:\a b\x.exe with -v
    // becomes "C:\a b\x.exe" -v.
    std::string command = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                  nullptr, folder.empty() ? nullptr : folder.c_str(), &startup,
                                  &process);
    // The parent's copies must go before reading: while a write end stays open here, ReadFile
    // would never report the end of the pipe and drain would hang.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    CloseHandle(inRead);
    if (started) {
        auto drain = [](HANDLE pipe, std::string& text) {
            char buffer[512];
            DWORD n = 0;
            while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
                text.append(buffer, n);
            }
        };
        // Both pipes at once: a program that fills one while the other is
        // read would otherwise wait for ever.
        std::thread errors(drain, errRead, std::ref(run.errors));
        drain(outRead, run.output);
        // The thread writes into run.errors, so it must finish before run is returned. Waiting for
        // the process comes after draining, as a child blocked on a full pipe would never exit.
        errors.join();
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    return run;
}

} // namespace driverinstall
