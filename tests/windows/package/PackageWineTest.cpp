// The release archive under Wine, as an administrator meets it: the INF read
// by SetupAPI as the printer class installer reads it, the package installed
// from the archive's files the way the class installer does it, installed
// again over itself as an upgrade, and removed by the installed drvremove.exe
// from its installed place. ZR80_ARCHIVE_DIR names the unpacked archive
// folder (a Windows path).
#include "DriverInstall.h"
#include "Uninstaller.h"

#include <windows.h>
#include <setupapi.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kModel = driverinstall::kDriverName;
// The spooler's environment, the INF's decoration of this platform, the
// archive's folder of its files, and the copy section of drvremove.
#ifdef _WIN64
constexpr char kEnvironment[] = "Windows x64";
constexpr char kPlatform[] = "NTamd64";
constexpr char kSourceDisksNames[] = "SourceDisksNames.amd64";
constexpr char kSourceFolder[] = "x64";
constexpr char kDriverFolder[] = "x64";
constexpr char kFolderSection[] = "ZR8000D.Folder64";
#else
constexpr char kEnvironment[] = "Windows NT x86";
constexpr char kPlatform[] = "NTx86";
constexpr char kSourceDisksNames[] = "SourceDisksNames.x86";
constexpr char kSourceFolder[] = "x86";
constexpr char kDriverFolder[] = "w32x86";
constexpr char kFolderSection[] = "ZR8000D.Folder";
#endif
constexpr char kPrinter[] = "ZR8000D Package Test";
constexpr char kFolderName[] = "VESTRAZR8000D001B";

std::string Narrow(const std::wstring& text) {
    char buffer[1024] = {};
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer, sizeof buffer, nullptr, nullptr);
    return buffer;
}

std::wstring Wide(const std::string& text) {
    wchar_t buffer[1024] = {};
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, buffer, 1024);
    return buffer;
}

std::string ArchiveDir() {
    const char* dir = std::getenv("ZR80_ARCHIVE_DIR");
    return dir == nullptr ? std::string() : std::string(dir) + "\\";
}

std::string WindowsDir() {
    char path[MAX_PATH] = {};
    GetWindowsDirectoryA(path, MAX_PATH);
    return path;
}

std::string SystemDir() {
    char path[MAX_PATH] = {};
    GetSystemDirectoryA(path, MAX_PATH);
    return path;
}

std::string DriverDir() {
    std::string environment = kEnvironment;
    char path[MAX_PATH] = {};
    DWORD needed = 0;
    GetPrinterDriverDirectoryA(nullptr, environment.data(), 1, reinterpret_cast<LPBYTE>(path),
                               sizeof path, &needed);
    return path;
}

std::string InstallFolder() {
    return WindowsDir() + "\\system32\\spool\\drivers\\" + kDriverFolder + "\\" + kFolderName;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool SamePath(const std::string& a, const std::string& b) {
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// ---------------------------------------------------------------------------
// The INF as the class installer reads it.

struct Package {
    std::string modelSection;
    std::string hardwareId;
    std::string driverFile, configFile, dataFile;
    std::string monitorName, monitorFile;
    // Copy section -> its target folder and files.
    std::map<std::string, std::string> targets;
    std::map<std::string, std::vector<std::string>> files;
    std::vector<std::string> sourceDisksFiles;
    // The platform's source disk folder, relative to the INF's.
    std::string sourceFolder;
    // The archive's path of a file the INF copies.
    std::string Source(const std::string& archive, const std::string& name) const {
        return archive + sourceFolder + "\\" + name;
    }
};

std::string Field(INFCONTEXT* context, DWORD index) {
    wchar_t buffer[MAX_PATH] = {};
    DWORD needed = 0;
    if (!SetupGetStringFieldW(context, index, buffer, MAX_PATH, &needed)) {
        return {};
    }
    return Narrow(buffer);
}

std::string Value(HINF inf, const char* section, const char* key) {
    INFCONTEXT context;
    if (!SetupFindFirstLineW(inf, Wide(section).c_str(), Wide(key).c_str(), &context)) {
        return {};
    }
    return Field(&context, 1);
}

bool ReadPackage(const std::string& infPath, Package& p, std::string* error) {
    UINT line = 0;
    HINF inf = SetupOpenInfFileW(Wide(infPath).c_str(), nullptr, INF_STYLE_WIN4, &line);
    if (inf == INVALID_HANDLE_VALUE) {
        *error = "SetupOpenInfFileW failed at line " + std::to_string(line) + ", error " +
                 std::to_string(GetLastError());
        return false;
    }
    INFCONTEXT context;
    // [Manufacturer] names the models section and the platforms it has
    // one for; the platform's section names the install section.
    std::string models;
    if (SetupFindFirstLineW(inf, L"Manufacturer", nullptr, &context)) {
        for (DWORD i = 2; i <= SetupGetFieldCount(&context); ++i) {
            if (lstrcmpiA(Field(&context, i).c_str(), kPlatform) == 0) {
                models = Field(&context, 1) + "." + kPlatform;
            }
        }
    }
    if (SetupFindFirstLineW(inf, Wide(models).c_str(), Wide(kModel).c_str(), &context)) {
        p.modelSection = Field(&context, 1);
        p.hardwareId = Field(&context, 2);
    }
    // Setup takes the install section with the platform's decoration when
    // the INF has one.
    std::string install = p.modelSection + "." + kPlatform;
    if (!SetupFindFirstLineW(inf, Wide(install).c_str(), nullptr, &context)) {
        install = p.modelSection;
    }
    const char* section = install.c_str();
    p.driverFile = Value(inf, section, "DriverFile");
    p.configFile = Value(inf, section, "ConfigFile");
    p.dataFile = Value(inf, section, "DataFile");
    // "name,file" in one field, as printer INFs write their monitors.
    std::string monitor = Value(inf, section, "LanguageMonitor");
    size_t comma = monitor.find(',');
    if (comma != std::string::npos) {
        p.monitorName = monitor.substr(0, comma);
        p.monitorFile = monitor.substr(comma + 1);
    }
    if (SetupFindFirstLineW(inf, Wide(section).c_str(), L"CopyFiles", &context)) {
        for (DWORD i = 1; i <= SetupGetFieldCount(&context); ++i) {
            std::string copy = Field(&context, i);
            wchar_t target[MAX_PATH] = {};
            DWORD needed = 0;
            if (SetupGetTargetPathW(inf, nullptr, Wide(copy).c_str(), target, MAX_PATH, &needed)) {
                p.targets[copy] = Narrow(target);
            }
            INFCONTEXT file;
            for (BOOL more = SetupFindFirstLineW(inf, Wide(copy).c_str(), nullptr, &file); more;
                 more = SetupFindNextLine(&file, &file)) {
                p.files[copy].push_back(Field(&file, 1));
            }
        }
    }
    if (SetupFindFirstLineW(inf, Wide(kSourceDisksNames).c_str(), L"1", &context)) {
        p.sourceFolder = Field(&context, 4);
    }
    for (BOOL more = SetupFindFirstLineW(inf, L"SourceDisksFiles", nullptr, &context); more;
         more = SetupFindNextLine(&context, &context)) {
        p.sourceDisksFiles.push_back(Field(&context, 0));
    }
    SetupCloseInfFile(inf);
    return true;
}

TEST(PackageInf, ReadsAsTheClassInstallerReadsIt) {
    std::string archive = ArchiveDir();
    ASSERT_FALSE(archive.empty()) << "ZR80_ARCHIVE_DIR is not set";
    std::string inf = archive + "zr8000d.inf";

    GUID guid = {};
    wchar_t className[64] = {};
    ASSERT_TRUE(SetupDiGetINFClassW(Wide(inf).c_str(), &guid, className, 64, nullptr));
    EXPECT_TRUE(IsEqualGUID(guid, GUID{0x4D36E979, 0xE325, 0x11CE,
                                       {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}}));
    EXPECT_EQ(Narrow(className), "Printer");

    Package p;
    std::string error;
    ASSERT_TRUE(ReadPackage(inf, p, &error)) << error;
    EXPECT_EQ(p.modelSection, "ZR8000D");
    EXPECT_EQ(p.sourceFolder, kSourceFolder);
    EXPECT_EQ(p.hardwareId, "USBPRINT\\VESTRAZR8000D5C1A");
    EXPECT_EQ(p.driverFile, "zr80rend.dll");
    EXPECT_EQ(p.configFile, "zr80ui.dll");
    EXPECT_EQ(p.dataFile, "zr80rend.dll");
    EXPECT_EQ(p.monitorName, "VESTRA ZR8000 Language Monitor");
    EXPECT_EQ(p.monitorFile, "zr80lm.dll");

    // Where each copy section goes: the spooler's driver directory, the
    // system folder the spooler loads monitors from, the installation folder.
    ASSERT_EQ(p.targets.size(), 3u);
    EXPECT_TRUE(SamePath(p.targets["ZR8000D.Driver"], DriverDir())) << p.targets["ZR8000D.Driver"];
    EXPECT_TRUE(SamePath(p.targets["ZR8000D.Monitor"], SystemDir()))
        << p.targets["ZR8000D.Monitor"];
    EXPECT_TRUE(SamePath(p.targets[kFolderSection], InstallFolder())) << p.targets[kFolderSection];
    EXPECT_EQ(p.files["ZR8000D.Driver"],
              (std::vector<std::string>{"zr80rend.dll", "zr80ui.dll", "zr80lm.dll"}));
    EXPECT_EQ(p.files["ZR8000D.Monitor"], std::vector<std::string>{"zr80lm.dll"});
    EXPECT_EQ(p.files[kFolderSection], std::vector<std::string>{"drvremove.exe"});

    // Every file it copies is in the archive and on its source disk list.
    for (const auto& [section, names] : p.files) {
        for (const std::string& name : names) {
            EXPECT_TRUE(Exists(p.Source(archive, name))) << name;
            bool listed = false;
            for (const std::string& source : p.sourceDisksFiles) {
                listed = listed || lstrcmpiA(source.c_str(), name.c_str()) == 0;
            }
            EXPECT_TRUE(listed) << name << " is not in [SourceDisksFiles]";
        }
    }

    // drvremove recognises the installed copy of this file as the package's.
    Uninstaller uninstaller;
    ASSERT_TRUE(uninstaller.SelectModel(0));
    EXPECT_TRUE(uninstaller.InfMatches(inf.c_str()));
}

// ---------------------------------------------------------------------------
// Install, upgrade, remove.

std::vector<std::string> DriverPrinters() {
    std::vector<std::string> names;
    for (const auto& [printer, driver] : driverinstall::LocalPrinters()) {
        if (lstrcmpiA(driver.c_str(), kModel) == 0) {
            names.push_back(printer);
        }
    }
    return names;
}

bool DriverInstalled() {
    DWORD needed = 0, returned = 0;
    std::string environment = kEnvironment;
    EnumPrinterDriversA(nullptr, environment.data(), 1, nullptr, 0, &needed, &returned);
    std::vector<BYTE> buffer(needed + 1);
    if (needed == 0 || !EnumPrinterDriversA(nullptr, environment.data(), 1, buffer.data(), needed,
                                            &needed, &returned)) {
        return false;
    }
    auto* drivers = reinterpret_cast<DRIVER_INFO_1A*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        if (lstrcmpiA(drivers[i].pName, kModel) == 0) {
            return true;
        }
    }
    return false;
}

void DeletePrinterNamed(const std::string& printer) {
    std::string name = printer;
    PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE handle = nullptr;
    if (OpenPrinterA(name.data(), &handle, &access)) {
        DeletePrinter(handle);
        ClosePrinter(handle);
    }
}

// What other tests of the prefix may have left: the package goes first.
void StartClean(const Package& p) {
    for (const std::string& printer : DriverPrinters()) {
        DeletePrinterNamed(printer);
    }
    std::string model = kModel;
    DeletePrinterDriverExA(nullptr, nullptr, model.data(), 0, 0);
    std::string monitor = p.monitorName;
    DeleteMonitorA(nullptr, nullptr, monitor.data());
}

// The OEM INF files that are copies of the package's INF.
std::vector<std::string> OemInfsOfThePackage(const std::string& content) {
    std::vector<std::string> found;
    std::string dir = WindowsDir() + "\\inf\\";
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((dir + "oem*.inf").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        return found;
    }
    do {
        if (ReadAll(dir + data.cFileName) == content) {
            found.push_back(dir + data.cFileName);
        }
    } while (FindNextFileA(search, &data));
    FindClose(search);
    return found;
}

// Copies one file of the package to its place as SetupAPI does: a file
// that is the same already is left; one in use (the loaded monitor) is
// replaced at the next restart, from a copy beside it.
bool CopyInstalled(const std::string& from, const std::string& to, std::string* error) {
    if (Exists(to) && ReadAll(to) == ReadAll(from)) {
        return true;
    }
    if (CopyFileA(from.c_str(), to.c_str(), FALSE)) {
        return true;
    }
    DWORD copyError = GetLastError();
    std::string fresh = to + ".new";
    if ((copyError == ERROR_SHARING_VIOLATION || copyError == ERROR_ACCESS_DENIED) &&
        CopyFileA(from.c_str(), fresh.c_str(), FALSE) &&
        MoveFileExA(fresh.c_str(), to.c_str(),
                    MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
        return true;
    }
    *error = "copying " + from + " to " + to + " failed with error " + std::to_string(copyError);
    return false;
}

// One install from the archive as the class installer does it: the INF
// copied into the system's INF folder, the monitor and drvremove copied to
// their folders, the language monitor added, the driver files handed to the
// spooler (from a staging folder, with APD_COPY_FROM_DIRECTORY: the spooler
// copies them into its version folder w32x86\3 of the driver directory the
// INF names) and the driver added with the INF's names.
bool InstallFromArchive(const Package& p, std::string* error) {
    std::string archive = ArchiveDir();
    wchar_t oem[MAX_PATH] = {};
    if (!SetupCopyOEMInfW(Wide(archive + "zr8000d.inf").c_str(), Wide(archive).c_str(),
                          SPOST_PATH, 0, oem, MAX_PATH, nullptr, nullptr)) {
        *error = "SetupCopyOEMInfW failed with error " + std::to_string(GetLastError());
        return false;
    }
    // Windows names the copy oemN.inf and keeps one copy of an INF however
    // often it is installed; this Wine keeps the INF's own name, so the test
    // does that naming, which drvremove's step 5 searches by.
    std::string copy = Narrow(oem);
    std::string base = copy.substr(copy.find_last_of('\\') + 1);
    if (_strnicmp(base.c_str(), "oem", 3) != 0) {
        std::string dir = copy.substr(0, copy.size() - base.size());
        if (!OemInfsOfThePackage(ReadAll(copy)).empty()) {
            DeleteFileA(copy.c_str());
        } else {
            for (int n = 0;; ++n) {
                std::string oemName = dir + "oem" + std::to_string(n) + ".inf";
                if (!Exists(oemName)) {
                    MoveFileA(copy.c_str(), oemName.c_str());
                    std::printf("this Wine copied the INF as %s; renamed %s\n", base.c_str(),
                                oemName.c_str());
                    break;
                }
            }
        }
    }
    for (const char* section : {"ZR8000D.Monitor", kFolderSection}) {
        const std::string& target = p.targets.at(section);
        CreateDirectoryA(target.c_str(), nullptr);
        for (const std::string& name : p.files.at(section)) {
            if (!CopyInstalled(p.Source(archive, name), target + "\\" + name, error)) {
                return false;
            }
        }
    }
    std::string name = p.monitorName;
    std::string environment = kEnvironment;
    std::string dll = p.monitorFile;
    MONITOR_INFO_2A monitor = {name.data(), environment.data(), dll.data()};
    if (!AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&monitor)) &&
        GetLastError() != ERROR_PRINT_MONITOR_ALREADY_INSTALLED) {
        *error = "AddMonitorA failed with error " + std::to_string(GetLastError());
        return false;
    }

    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    std::string staging = std::string(temp) + "zr80-driver-staging\\";
    CreateDirectoryA(staging.c_str(), nullptr);
    for (const std::string& file : p.files.at("ZR8000D.Driver")) {
        CopyFileA(p.Source(archive, file).c_str(), (staging + file).c_str(), FALSE);
    }
    std::string model = kModel;
    std::string driver = staging + p.driverFile;
    std::string data = staging + p.dataFile;
    std::string config = staging + p.configFile;
    std::string dependent;
    for (const std::string& file : p.files.at("ZR8000D.Driver")) {
        if (file != p.driverFile && file != p.configFile && file != p.dataFile) {
            dependent += staging + file + '\0';
        }
    }
    dependent += '\0';
    std::string type = "RAW";
    DRIVER_INFO_3A info = {};
    info.cVersion = 3;
    info.pName = model.data();
    info.pEnvironment = environment.data();
    info.pDriverPath = driver.data();
    info.pDataFile = data.data();
    info.pConfigFile = config.data();
    info.pDependentFiles = dependent.data();
    info.pMonitorName = name.data();
    info.pDefaultDataType = type.data();
    BOOL added = AddPrinterDriverExA(nullptr, 3, reinterpret_cast<LPBYTE>(&info),
                                     APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY);
    DWORD addError = GetLastError();
    for (const std::string& file : p.files.at("ZR8000D.Driver")) {
        DeleteFileA((staging + file).c_str());
    }
    RemoveDirectoryA(staging.c_str());
    if (!added) {
        *error = "AddPrinterDriverExA failed with error " + std::to_string(addError);
        return false;
    }
    return true;
}

// The printer's stored DEVMODE (GetPrinterW level 2), empty if none.
std::vector<BYTE> PrinterDevMode() {
    std::wstring name = Wide(kPrinter);
    HANDLE printer = nullptr;
    std::vector<BYTE> devMode;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) {
        return devMode;
    }
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed + 1);
    if (needed != 0 && GetPrinterW(printer, 2, buffer.data(), needed, &needed)) {
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
        if (info->pDevMode != nullptr) {
            auto* bytes = reinterpret_cast<const BYTE*>(info->pDevMode);
            devMode.assign(bytes, bytes + info->pDevMode->dmSize + info->pDevMode->dmDriverExtra);
        }
    }
    ClosePrinter(printer);
    return devMode;
}

// The user's settings: three copies stored as the printer's DEVMODE.
bool StoreThreeCopies(std::string* error) {
    std::wstring name = Wide(kPrinter);
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.data(), &printer, &access)) {
        *error = "OpenPrinterW failed";
        return false;
    }
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed + 1);
    bool ok = needed != 0 && GetPrinterW(printer, 2, buffer.data(), needed, &needed);
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    if (ok && info->pDevMode != nullptr) {
        info->pDevMode->dmCopies = 3;
        info->pDevMode->dmFields |= DM_COPIES;
        ok = SetPrinterW(printer, 2, buffer.data(), 0) != FALSE;
        if (!ok) {
            *error = "SetPrinterW failed with error " + std::to_string(GetLastError());
        }
    } else {
        *error = "the printer has no DEVMODE";
        ok = false;
    }
    ClosePrinter(printer);
    return ok;
}

bool SomethingPending() {
    for (const auto& [source, target] : driverinstall::PendingFileOperations()) {
        if (source.find(L"zr80") != std::wstring::npos ||
            source.find(Wide(kFolderName)) != std::wstring::npos) {
            return true;
        }
    }
    return false;
}

TEST(PackageWine, InstallsFromTheArchiveUpgradesOverItselfAndIsRemoved) {
    std::string archive = ArchiveDir();
    ASSERT_FALSE(archive.empty()) << "ZR80_ARCHIVE_DIR is not set";
    Package p;
    std::string error;
    ASSERT_TRUE(ReadPackage(archive + "zr8000d.inf", p, &error)) << error;
    ASSERT_EQ(p.targets.size(), 3u);
    StartClean(p);
    const std::string versionDir = DriverDir() + "\\3\\";

    // Install.
    ASSERT_TRUE(InstallFromArchive(p, &error)) << error;
    ASSERT_TRUE(driverinstall::AddDriverPrinter(kPrinter, &error)) << error;
    EXPECT_TRUE(DriverInstalled());
    EXPECT_TRUE(driverinstall::MonitorListed(p.monitorName));
    for (const std::string& file : p.files["ZR8000D.Driver"]) {
        EXPECT_EQ(ReadAll(versionDir + file), ReadAll(p.Source(archive, file))) << file;
    }
    EXPECT_TRUE(Exists(SystemDir() + "\\zr80lm.dll"));
    EXPECT_TRUE(Exists(InstallFolder() + "\\drvremove.exe"));
    const std::string infText = ReadAll(archive + "zr8000d.inf");
    EXPECT_EQ(OemInfsOfThePackage(infText).size(), 1u);

    // The user's settings, and an installed file older than the archive's.
    ASSERT_TRUE(StoreThreeCopies(&error)) << error;
    std::vector<BYTE> settings = PrinterDevMode();
    ASSERT_GE(settings.size(), sizeof(DEVMODEW));
    EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(settings.data())->dmCopies, 3);
    {
        std::ofstream older(versionDir + "zr80ui.dll", std::ios::binary | std::ios::app);
        older << "older build";
    }
    HANDLE file = CreateFileA((versionDir + "zr80ui.dll").c_str(), FILE_WRITE_ATTRIBUTES, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME old = {0, 0x01C00000}; // 1999
    SetFileTime(file, nullptr, nullptr, &old);
    CloseHandle(file);

    // Upgrade: the same install over itself.
    ASSERT_TRUE(InstallFromArchive(p, &error)) << error;
    EXPECT_EQ(ReadAll(versionDir + "zr80ui.dll"), ReadAll(p.Source(archive, "zr80ui.dll")));
    EXPECT_EQ(DriverPrinters(), std::vector<std::string>{kPrinter});
    EXPECT_EQ(PrinterDevMode(), settings);
    EXPECT_EQ(OemInfsOfThePackage(infText).size(), 1u);

    // Removal by the installed copy, from its installed place.
    driverinstall::ProgramRun run = driverinstall::RunProgram(
        InstallFolder() + "\\drvremove.exe", "ZR8000D", InstallFolder());
    // A run that stopped part way exits 1 (under Wine, at the driver).
    EXPECT_EQ(run.exitCode, DriverInstalled() ? 1u : 0u);
    EXPECT_TRUE(DriverPrinters().empty());
    std::string model = kModel;
    DWORD refusal = 0;
    if (DriverInstalled()) {
        // Wine's spooler refuses DPD_DELETE_ALL_FILES (error 87), so the
        // run stops in step 1, after the printers went. The rest of the
        // path is checked instead with the driver deleted as Wine allows
        // (without the flag) and the later steps run by the same code, with
        // the installed copy held as a running process holds it.
        EXPECT_EQ(run.output, "Uninstallation went wrong.\n");
        EXPECT_FALSE(DeletePrinterDriverExA(nullptr, nullptr, model.data(), DPD_DELETE_ALL_FILES, 3));
        refusal = GetLastError();
        EXPECT_EQ(refusal, DWORD(ERROR_INVALID_PARAMETER));
        ASSERT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, model.data(), 0, 0));

        std::string program = InstallFolder() + "\\drvremove.exe";
        std::string command = "\"" + program + "\" ZR8000D";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        ASSERT_TRUE(CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, FALSE,
                                   CREATE_SUSPENDED, nullptr, InstallFolder().c_str(), &startup,
                                   &process));
        Uninstaller uninstaller;
        ASSERT_TRUE(uninstaller.SelectModel(0));
        EXPECT_EQ(uninstaller.GetOsCode(), Uninstaller::kOsNtOther);
        EXPECT_TRUE(uninstaller.RemoveMonitor());
        EXPECT_TRUE(uninstaller.RemoveMonitorKey());
        EXPECT_TRUE(uninstaller.RemoveDriverFiles());
        EXPECT_TRUE(uninstaller.RemoveOemInfs());
        EXPECT_TRUE(uninstaller.RemoveInstallFolder());
        EXPECT_TRUE(uninstaller.Changed());
        TerminateProcess(process.hProcess, 0);
        WaitForSingleObject(process.hProcess, 10000);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    } else {
        EXPECT_EQ(run.output, "Uninstallation was completed.\nIs a computer rebooted?(Y/N): \r\n");
    }
    std::printf("the removal %s for the restart\n",
                SomethingPending() ? "left files" : "left nothing");
}

// A second process, as after a restart: no program holds the package's
// files any more (the spooler had loaded zr80ui.dll and the monitor into the
// first one). The restart runs the pending operations (wineboot); then
// nothing of the package may be left.
TEST(PackageWineRestart, NothingOfThePackageIsLeft) {
    std::string archive = ArchiveDir();
    ASSERT_FALSE(archive.empty()) << "ZR80_ARCHIVE_DIR is not set";
    Package p;
    std::string error;
    ASSERT_TRUE(ReadPackage(archive + "zr8000d.inf", p, &error)) << error;
    if (SomethingPending()) {
        ASSERT_TRUE(driverinstall::RestartPrefix());
    }
    const std::string versionDir = DriverDir() + "\\3\\";
    EXPECT_TRUE(DriverPrinters().empty());
    EXPECT_FALSE(DriverInstalled());
    EXPECT_FALSE(driverinstall::MonitorListed(p.monitorName));
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            ("System\\CurrentControlSet\\Control\\Print\\Monitors\\" +
                             p.monitorName).c_str(),
                            0, KEY_READ, &key),
              ERROR_SUCCESS);
    for (const std::string& file : p.files["ZR8000D.Driver"]) {
        EXPECT_FALSE(Exists(versionDir + file)) << file;
    }
    EXPECT_FALSE(Exists(SystemDir() + "\\zr80lm.dll"));
    EXPECT_TRUE(OemInfsOfThePackage(ReadAll(archive + "zr8000d.inf")).empty());
    EXPECT_FALSE(Exists(InstallFolder()));
}

} // namespace
