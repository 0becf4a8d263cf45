// DrvPrinterEvent: the spooler tells the driver about a printer's life.
//
// The driver keeps nothing per printer (no registry values, no files, no
// cache), so there is nothing to create, refresh or remove: the events of a
// printer's life are acknowledged and nothing else happens.

#include <windows.h>
#include <winddiui.h>

namespace {

bool IsLifeEvent(INT event) {
    switch (event) {
    case PRINTER_EVENT_ADD_CONNECTION:
    case PRINTER_EVENT_DELETE_CONNECTION:
    case PRINTER_EVENT_INITIALIZE:
    case PRINTER_EVENT_DELETE:
    case PRINTER_EVENT_CACHE_REFRESH:
    case PRINTER_EVENT_CACHE_DELETE:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- DrvPrinterEvent ----------------------------------------------------

extern "C" BOOL WINAPI DrvPrinterEvent(LPWSTR /*pPrinterName*/, INT DriverEvent, DWORD /*Flags*/,
                                       LPARAM /*lParam*/) {
    // Anything else (configuration and attribute changes, events of later
    // systems) is not ours to answer; the last error is left as it was.
    if (!IsLifeEvent(DriverEvent))
        return FALSE;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
