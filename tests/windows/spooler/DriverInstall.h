// Installs the driver package into the spooler of the running system (Wine's
// own, under the tests) the way a user's installer does: the driver with its
// files, then a printer that uses it. Tests of the spooler integration and
// of drvremove share it, so both meet the driver as the system set it up.
//
//   std::string error;
//   ASSERT_TRUE(driverinstall::InstallDriver(driverinstall::ProgramFolder(), &error)) << error;
//   ASSERT_TRUE(driverinstall::AddDriverPrinter("My Printer", &error)) << error;
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace driverinstall {

// The driver name of the model, which the printer names and the driver
// recognises its model by.
inline constexpr char kDriverName[] = "VESTRA ZR8000D(USB)";
// The spooler's environment of the driver this build makes: the 32-bit one,
// or the x64 one of the windows64 build.
#ifdef _WIN64
inline constexpr char kEnvironment[] = "Windows x64";
#else
inline constexpr char kEnvironment[] = "Windows NT x86";
#endif

// The folder of the running program with a trailing backslash; the build
// copies zr80rend.dll and zr80ui.dll there (zr80_driver_files in CMake).
std::string ProgramFolder();

// AddPrinterDriverExA of driverName, version 3, with zr80rend.dll as driver
// and data file and zr80ui.dll as configuration file, taken from
// sourceFolder (with its trailing backslash) and copied by the spooler into
// its driver directory. Another name installs the same files as a second
// driver. False with a message in *error on failure.
bool InstallDriver(const std::string& sourceFolder, std::string* error,
                   const char* driverName = kDriverName);

// AddPrinterA of a printer named printerName on the FILE: port with the
// driver driverName; the spooler asks that driver's DLL for its default
// DEVMODE.
bool AddDriverPrinter(const std::string& printerName, std::string* error,
                      const char* driverName = kDriverName);

// Deletes the printer if it is there; true when it is gone.
bool RemoveDriverPrinter(const std::string& printerName);

// The spooler's driver directory for kEnvironment, with a trailing backslash,
// or empty.
std::string DriverDirectory();

// "<what> failed with error N": a message for a failed call.
std::string Failure(const char* what, DWORD error);

// The local printers as (printer name, driver name), from EnumPrintersA.
std::vector<std::pair<std::string, std::string>> LocalPrinters();

// Whether EnumMonitorsA lists a monitor of that name.
bool MonitorListed(const std::string& name);

// The operations the system runs at its next start
// (PendingFileRenameOperations), as (source, target) in their order; the
// target is empty for a deletion. Paths are as the list spells them
// ("\??\C:\...").
std::vector<std::pair<std::wstring, std::wstring>> PendingFileOperations();

// The restart, as far as a Wine prefix has one: wineboot runs the pending
// operations. True when wineboot ran and ended.
bool RestartPrefix();

// Runs a program in `folder` with an empty standard input (a question is
// answered by the end of the input) and collects what it writes.
struct ProgramRun {
    std::string output; // standard output
    std::string errors; // standard error
    DWORD exitCode = 0xdeadbeef;
};
ProgramRun RunProgram(const std::string& program, const std::string& arguments,
                      const std::string& folder = {});

} // namespace driverinstall
