// The print spooler API of the hosted build: the printer records, access
// rights, flags and calls the driver package uses, with the layouts of the
// system's own header (pointer-sized fields, so the records are 84 bytes on
// 32-bit Windows and 136 bytes on the 64-bit hosted build).
#pragma once

#include <windows.h>

#ifndef ZR80_PSECURITY_DESCRIPTOR_DEFINED
#define ZR80_PSECURITY_DESCRIPTOR_DEFINED
// The guard lets another header declare this name first without a clash. The type is an untyped
// pointer, so code here can carry a descriptor but not look inside it.
typedef PVOID PSECURITY_DESCRIPTOR;
#endif

// The ANSI DEVMODE is only met in the records of the ANSI enumeration.
typedef struct _devicemodeA {
    BYTE dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    // By the Win32 convention this counts the public part only, while dmDriverExtra counts the
    // private driver bytes that follow it, so a full copy takes dmSize + dmDriverExtra bytes.
    WORD dmSize;
    WORD dmDriverExtra;
    // Bit mask of the members that hold meaningful values; check the matching bit before relying
    // on a member below.
    DWORD dmFields;
    short dmOrientation;
    short dmPaperSize;
    short dmPaperLength;
    short dmPaperWidth;
    short dmScale;
    short dmCopies;
    short dmDefaultSource;
    short dmPrintQuality;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    BYTE dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    // Both names share the same four bytes, so writing one overwrites the other.
    union {
        DWORD dmDisplayFlags;
        DWORD dmNup;
    };
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
} DEVMODEA, *PDEVMODEA, *LPDEVMODEA;
// Pins the field order and widths: 40 bytes up to dmDriverExtra, 4 for dmFields, 26 for thirteen
// shorts, 32 for the form name, 2 for dmLogPixels and 52 for thirteen DWORD slots make 156.
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA is 156 bytes");

typedef struct _PRINTER_INFO_2A {
    LPSTR pServerName;
    LPSTR pPrinterName;
    LPSTR pShareName;
    LPSTR pPortName;
    LPSTR pDriverName;
    LPSTR pComment;
    LPSTR pLocation;
    LPDEVMODEA pDevMode;
    LPSTR pSepFile;
    LPSTR pPrintProcessor;
    LPSTR pDatatype;
    LPSTR pParameters;
    PSECURITY_DESCRIPTOR pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
} PRINTER_INFO_2A, *PPRINTER_INFO_2A, *LPPRINTER_INFO_2A;

// Keep the field order in step with the A form: the size comparison below would still pass if two
// pointers were swapped in only one of them.
typedef struct _PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    LPDEVMODEW pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    PSECURITY_DESCRIPTOR pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W, *LPPRINTER_INFO_2W;

// Pointers come first and the DWORD count is even, so no padding appears: 13 * 8 + 8 * 4 = 136 on
// a 64-bit build. A ninth DWORD would give 140, padded to 144.
static_assert(sizeof(PRINTER_INFO_2W) == 13 * sizeof(void*) + 8 * sizeof(DWORD),
              "PRINTER_INFO_2W: thirteen pointers and eight DWORDs");
static_assert(offsetof(PRINTER_INFO_2W, pDevMode) == 7 * sizeof(void*),
              "PRINTER_INFO_2W.pDevMode is the eighth pointer");
static_assert(offsetof(PRINTER_INFO_2W, Attributes) == 13 * sizeof(void*),
              "PRINTER_INFO_2W.Attributes follows the pointers");
static_assert(sizeof(PRINTER_INFO_2A) == sizeof(PRINTER_INFO_2W), "A and W forms match");

// The leading DWORD is followed by four bytes of padding where pointers are 8 bytes, so the record
// takes 4 + 4 + 9 * 8 = 80 bytes there and 40 with 4-byte pointers.
typedef struct _DRIVER_INFO_3A {
    DWORD cVersion;
    LPSTR pName;
    LPSTR pEnvironment;
    LPSTR pDriverPath;
    LPSTR pDataFile;
    LPSTR pConfigFile;
    LPSTR pHelpFile;
    LPSTR pDependentFiles; // NUL-separated, ended by an empty one
    LPSTR pMonitorName;
    LPSTR pDefaultDataType;
} DRIVER_INFO_3A, *PDRIVER_INFO_3A, *LPDRIVER_INFO_3A;

typedef struct _PRINTER_DEFAULTSA {
    LPSTR pDatatype;
    LPDEVMODEA pDevMode;
    DWORD DesiredAccess;
} PRINTER_DEFAULTSA, *PPRINTER_DEFAULTSA, *LPPRINTER_DEFAULTSA;

typedef struct _PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    LPDEVMODEW pDevMode;
    // Takes the access rights defined below, which the opened handle then carries; deleting a
    // printer needs more than PRINTER_ACCESS_USE.
    DWORD DesiredAccess;
} PRINTER_DEFAULTSW, *PPRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

#ifndef STANDARD_RIGHTS_REQUIRED
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#endif
#define SERVER_ACCESS_ADMINISTER 0x00000001
#define SERVER_ACCESS_ENUMERATE 0x00000002
#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
// Works out to 0x000F000C; the two SERVER_ACCESS bits are not part of it.
#define PRINTER_ALL_ACCESS                                                                         \
    (STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE)

// These are bits for the Flags argument of EnumPrintersA and can be combined: local printers plus
// connections is 0x2 | 0x4 = 0x6.
#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PRINTER_ENUM_NAME 0x00000008

// Bits of the Attributes member, to be tested with a mask since several can be set at once: a
// shared local printer has 0x08 | 0x40 = 0x48.
#define PRINTER_ATTRIBUTE_QUEUED 0x00000001
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_HIDDEN 0x00000020
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040

#define PRINTER_STATUS_PAUSED 0x00000001
#define PRINTER_STATUS_ERROR 0x00000002
#define PRINTER_STATUS_PENDING_DELETION 0x00000004

// Values for dwDeleteFlag of DeletePrinterDriverExA; dwVersionFlag matters only together with
// DPD_DELETE_SPECIFIC_VERSION.
#define DPD_DELETE_UNUSED_FILES 0x00000001
#define DPD_DELETE_SPECIFIC_VERSION 0x00000002
#define DPD_DELETE_ALL_FILES 0x00000004

#ifdef __cplusplus
extern "C" {
#endif

BOOL WINAPI OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault);
BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
BOOL WINAPI ClosePrinter(HANDLE hPrinter);
// Follows the Win32 size protocol: a buffer that is too small makes the call fail and pcbNeeded
// receives the size to allocate for the retry. The strings lie in the same buffer as the record,
// so its pointers die with it.
BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf,
                        LPDWORD pcbNeeded);
BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
BOOL WINAPI EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL WINAPI EnumPrinterDriversA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
// Deleting does not close the handle, so ClosePrinter is still due afterwards.
BOOL WINAPI DeletePrinter(HANDLE hPrinter);
// Windows refuses to remove a driver that a printer still uses, so the printers go first, then the
// driver, then its monitor.
BOOL WINAPI DeletePrinterDriverExA(LPSTR pName, LPSTR pEnvironment, LPSTR pDriverName,
                                   DWORD dwDeleteFlag, DWORD dwVersionFlag);
BOOL WINAPI DeleteMonitorA(LPSTR pName, LPSTR pEnvironment, LPSTR pMonitorName);

#ifdef __cplusplus
}
#endif
