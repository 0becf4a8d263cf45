// The records and exports of a printer interface DLL that the toolchain's
// winddiui.h does not declare: one set of declarations, included by the
// windows build's winddiui.h (beside mingw's own) and by the hosted build's.
// The names, layouts and values are the published ones; the driver is a
// Unicode driver, so the text types are the wide ones.
#pragma once

#include <windows.h>
#include <winspool.h>

// fMode of DrvConvertDevMode.
#ifndef CDM_CONVERT
#define CDM_CONVERT 0x01
#define CDM_CONVERT351 0x02
#define CDM_DRIVER_DEFAULT 0x04
#endif

// fMode bits of DOCUMENTPROPERTYHEADER beyond the DM_* bits of wingdi.h.
#ifndef DM_ADVANCED
#define DM_ADVANCED 0x10
#define DM_NOPERMISSION 0x20
#define DM_USER_DEFAULT 0x40
#endif

// Flags of DEVICEPROPERTYHEADER.
#ifndef DPS_NOPERMISSION
#define DPS_NOPERMISSION 0x0001
#endif

#ifdef __cplusplus
extern "C" {
#endif

// lParam of DrvDocumentPropertySheets without a sheet, and lParamInit of the
// document sheet.
typedef struct _DOCUMENTPROPERTYHEADER {
    WORD cbSize;
    WORD Reserved;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
    PDEVMODEW pdmIn;
    PDEVMODEW pdmOut;
    DWORD cbOut;
    DWORD fMode;
} DOCUMENTPROPERTYHEADER, *PDOCUMENTPROPERTYHEADER;

// lParamInit of the printer (device) sheet.
typedef struct _DEVICEPROPERTYHEADER {
    WORD cbSize;
    WORD Flags;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
} DEVICEPROPERTYHEADER, *PDEVICEPROPERTYHEADER;

// What DevQueryPrintEx is asked about one job; the driver answers through
// the error text and its length.
typedef struct _DEVQUERYPRINT_INFO {
    WORD cbSize;
    WORD Level;
    HANDLE hPrinter;
    DEVMODEW* pDevMode;
    LPWSTR pszErrorStr;
    DWORD cchErrorStr;
    DWORD cchNeeded;
} DEVQUERYPRINT_INFO, *PDEVQUERYPRINT_INFO;

BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo);
DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap,
                                   PVOID pvOutput, PDEVMODEW pDevMode);
BOOL WINAPI DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut,
                              PLONG pcbNeeded, DWORD fMode);
LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);

#ifdef __cplusplus
}
#endif

// The 32-bit layouts the spooler hands over (the w32x86 build).
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(DOCUMENTPROPERTYHEADER) == 28, "DOCUMENTPROPERTYHEADER is 28 bytes");
static_assert(sizeof(DEVICEPROPERTYHEADER) == 12, "DEVICEPROPERTYHEADER is 12 bytes");
static_assert(sizeof(DEVQUERYPRINT_INFO) == 24, "DEVQUERYPRINT_INFO is 24 bytes");
#endif
