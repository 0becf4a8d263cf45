// The installer side of the Wine tests: the driver and a printer added
// through the spooler's own calls, as an INF-driven installer ends up doing.
#include "DriverInstall.h"

#include <winspool.h>

#include <vector>

namespace driverinstall {

namespace {

constexpr DWORD kDriverVersion = 3; // a user-mode (version 3) driver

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
    for (const std::string* file : {&driverFile, &configFile}) {
        if (GetFileAttributesA(file->c_str()) == INVALID_FILE_ATTRIBUTES) {
            *error = "missing driver file " + *file;
            return false;
        }
    }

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
    ClosePrinter(printer);
    return true;
}

bool RemoveDriverPrinter(const std::string& printerName) {
    std::string name = printerName;
    PRINTER_DEFAULTSA access{};
    access.DesiredAccess = PRINTER_ALL_ACCESS;
    HANDLE printer = nullptr;
    if (!OpenPrinterA(Text(name), &printer, &access))
        return true; // not there
    const BOOL deleted = DeletePrinter(printer);
    ClosePrinter(printer);
    return deleted != FALSE;
}

} // namespace driverinstall
