// The printer-interface DLL contract of the hosted build: the records the
// spooler and the print dialogs hand to a driver's user-interface DLL, the
// mode and event codes, and the exports such a DLL provides.
#pragma once

#include <windows.h>
#include <winspool.h>

// The property-sheet record belongs to the common property-sheet UI; the
// exports below only pass its pointer on.
typedef struct _PROPSHEETUI_INFO* PPROPSHEETUI_INFO;

// DriverEvent of DrvPrinterEvent.
#define PRINTER_EVENT_CONFIGURATION_CHANGE 0
#define PRINTER_EVENT_ADD_CONNECTION 1
#define PRINTER_EVENT_DELETE_CONNECTION 2
#define PRINTER_EVENT_INITIALIZE 3
#define PRINTER_EVENT_DELETE 4
#define PRINTER_EVENT_CACHE_REFRESH 5
#define PRINTER_EVENT_CACHE_DELETE 6
#define PRINTER_EVENT_ATTRIBUTES_CHANGED 7
#define PRINTER_EVENT_FLAG_NO_UI 0x00000001

// The records and most exports are the windows build's declarations too:
// the toolchain lacks them, so both builds read one header of ours.
#include "../windows/PrinterInterfaceRecords.h"

extern "C" {
BOOL WINAPI DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam);
}
