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

namespace driverinstall {

// The driver name of the model, which the printer names and the driver
// recognises its model by.
inline constexpr char kDriverName[] = "VESTRA ZR8000D(USB)";
// The environment of a 32-bit driver.
inline constexpr char kEnvironment[] = "Windows NT x86";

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

} // namespace driverinstall
