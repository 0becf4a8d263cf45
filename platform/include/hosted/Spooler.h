// Set-up side of the hosted spooler, for tests, tools and the machine image.
//
// Texts are UTF-8 here; the W calls see them as UTF-16 and the A calls as
// the same bytes (the hosted ANSI code page is UTF-8). Every function takes
// the spooler's lock, so a test may set up printers while a driver thread
// prints.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hosted {

struct PrinterSetup {
    std::string name;
    std::string driverName;
    std::string portName = "USB001";
    std::vector<BYTE> devMode; // stored DEVMODE bytes (dmSize + dmDriverExtra); empty for none
    DWORD attributes = PRINTER_ATTRIBUTE_LOCAL;
    DWORD jobs = 0;          // queued jobs: DeletePrinter only marks such a printer
    bool failOpen = false;   // OpenPrinterA/W refuse it with ERROR_ACCESS_DENIED
    bool failDelete = false; // DeletePrinter refuses it with ERROR_ACCESS_DENIED
    bool pendingDeletion = false;
};

struct DriverSetup {
    std::string name;
    std::string environment = "Windows NT x86";
    DWORD version = 3;
    // Files that DPD_DELETE_ALL_FILES removes, as Windows paths
    // ("C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\zr80rend.dll"). As on
    // Windows, that flag deletes nothing while another installed driver
    // lists one of them (ERROR_PRINTER_DRIVER_IN_USE), and
    // DPD_DELETE_UNUSED_FILES leaves those the others list.
    std::vector<std::string> files;
    bool refuseDeleteAllFiles = false; // DPD_DELETE_ALL_FILES fails with ERROR_INVALID_PARAMETER
    // The language monitor the driver's printers print through; empty for none.
    std::string monitorName = "";
};

struct MonitorSetup {
    std::string name;
    bool inUse = false; // DeleteMonitorA fails with ERROR_PRINT_MONITOR_IN_USE
};

// Where a printer's WritePrinter bytes go.
enum class SinkKind { Memory, Null, File };

// A fault a sink shows when a write reaches byte `atByte` of the printer's
// output: Fail makes that WritePrinter (and every later one) return FALSE
// having written nothing; Short writes the bytes before `atByte`, reports
// that smaller count with TRUE, and fails every later write.
struct WriteFault {
    enum Kind { None, Fail, Short } kind = None;
    uint64_t atByte = 0;
};

// Spooler contents.
void SpoolerReset();
bool SpoolerAddPrinter(const PrinterSetup& printer); // false when the name is taken
bool SpoolerAddDriver(const DriverSetup& driver);
bool SpoolerAddMonitor(const MonitorSetup& monitor);
std::vector<PrinterSetup> SpoolerPrinters();
std::vector<DriverSetup> SpoolerDrivers();
std::vector<MonitorSetup> SpoolerMonitors();
std::optional<PrinterSetup> SpoolerPrinter(const std::string& name);

// Output of a printer. A new sink starts empty; a file sink truncates its
// file. Each returns false for an unknown printer or an unopenable file.
bool SpoolerSetSink(const std::string& printer, SinkKind kind, const std::string& filePath = {});
bool SpoolerSetWriteFault(const std::string& printer, WriteFault fault);
std::vector<BYTE> SpoolerWritten(const std::string& printer); // the memory sink's bytes
uint64_t SpoolerBytesWritten(const std::string& printer);     // accepted bytes, any sink
uint64_t SpoolerWriteCalls(const std::string& printer);       // WritePrinter calls, any result
// Puts what a file sink holds back into its file (false when that failed,
// with SpoolerSinkError): the bytes written so far can be read there.
bool SpoolerFlushSink(const std::string& printer);
// Why the printer's file sink failed (a write, a flush or closing it), in the
// system's words; empty when it has not. Kept after the sink is replaced,
// until a new file sink is set.
std::string SpoolerSinkError(const std::string& printer);
size_t SpoolerOpenHandles(); // handles not yet closed

} // namespace hosted
