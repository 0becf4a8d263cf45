// zr80lm: the language monitor of the printer. The spooler opens a printer's
// port through it and it opens the same port of the port monitor below it;
// from then on every call is handed on unchanged. The printer command
// stream the rendering DLL writes is complete as it is, so the monitor adds
// nothing to it, takes nothing from it and keeps no state of its own beyond
// the port below: what the port monitor reports (written byte counts,
// failures and their last error) is what the spooler gets.
//
// A write is passed on once, as it came: a short write below comes back
// up as the same short count, so the spooler and the rendering DLL see
// exactly what reached the port and stop the job as they do for any
// short write.
#include <windows.h>
#include <winspool.h>
#include <winsplp.h>

#include <new>

namespace {

constexpr DWORD kPortMagic = 0x5A524C4D; // "ZRLM"

// The monitor table as Windows XP's spooler reads it. Built for Windows 2000,
// the headers' MONITOR2 ends at pfnShutdown; XP added the bidirectional call
// after it and tells the two tables apart by cbSize. Ours is the longer one
// (2000 reads no further than its own members), and a port monitor's table
// below may be either.
struct MonitorTable : MONITOR2 {
    DWORD(WINAPI* pfnSendRecvBidiDataFromPort)(HANDLE hPort, DWORD dwAccessBit, LPCWSTR pAction,
                                               PBIDI_REQUEST_CONTAINER pReqData,
                                               PBIDI_RESPONSE_CONTAINER* ppResData);
};
static_assert(sizeof(MonitorTable) == sizeof(MONITOR2) + sizeof(void*),
              "the bidirectional call follows the 2000 table directly");

// One port opened through the monitor: the handle and the table of the port
// monitor below. The spooler keeps that table alive while the port is open.
struct LanguagePort {
    DWORD magic = kPortMagic;
    HANDLE below = nullptr;
    LPMONITOR2 monitor = nullptr;
};

LanguagePort* PortOf(HANDLE handle) {
    auto* port = static_cast<LanguagePort*>(handle);
    if (port == nullptr || port->magic != kPortMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return port;
}

// Whether the port monitor's table is long enough to hold `field` and has
// it filled in. A table from an older system is shorter than ours.
template <typename Field>
bool Has(const LanguagePort* port, Field MONITOR2::*field) {
    static const MONITOR2 layout = {};
    size_t end = static_cast<size_t>(reinterpret_cast<const char*>(&(layout.*field)) -
                                     reinterpret_cast<const char*>(&layout)) +
                 sizeof(Field);
    const MONITOR2* m = port->monitor;
    return m->cbSize >= end && m->*field != nullptr;
}

BOOL NotSupported() {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

BOOL WINAPI OpenPortEx(HANDLE, HANDLE hMonitorPort, LPWSTR pPortName, LPWSTR, PHANDLE pHandle,
                       LPMONITOR2 pMonitor2) {
    if (pHandle == nullptr || pMonitor2 == nullptr || pMonitor2->pfnOpenPort == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pHandle = nullptr;
    auto* port = new (std::nothrow) LanguagePort;
    if (port == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    port->monitor = pMonitor2;
    if (!pMonitor2->pfnOpenPort(hMonitorPort, pPortName, &port->below)) {
        DWORD error = GetLastError();
        delete port;
        SetLastError(error);
        return FALSE;
    }
    *pHandle = port;
    return TRUE;
}

BOOL WINAPI StartDocPort(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level,
                         LPBYTE pDocInfo) {
    LanguagePort* port = PortOf(hPort);
    if (port == nullptr) {
        return FALSE;
    }
    if (!Has(port, &MONITOR2::pfnStartDocPort)) {
        return NotSupported();
    }
    return port->monitor->pfnStartDocPort(port->below, pPrinterName, JobId, Level, pDocInfo);
}

BOOL WINAPI WritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
    LanguagePort* port = PortOf(hPort);
    if (port == nullptr) {
        return FALSE;
    }
    if (!Has(port, &MONITOR2::pfnWritePort)) {
        return NotSupported();
    }
    return port->monitor->pfnWritePort(port->below, pBuffer, cbBuf, pcbWritten);
}

BOOL WINAPI ReadPort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead) {
    LanguagePort* port = PortOf(hPort);
    if (port == nullptr) {
        return FALSE;
    }
    if (!Has(port, &MONITOR2::pfnReadPort)) {
        return NotSupported();
    }
    return port->monitor->pfnReadPort(port->below, pBuffer, cbBuffer, pcbRead);
}

BOOL WINAPI EndDocPort(HANDLE hPort) {
    LanguagePort* port = PortOf(hPort);
    if (port == nullptr) {
        return FALSE;
    }
    if (!Has(port, &MONITOR2::pfnEndDocPort)) {
        return NotSupported();
    }
    return port->monitor->pfnEndDocPort(port->below);
}

// The port below is closed and our record freed whatever the port monitor
// answers: the spooler does not use the handle again either way.
BOOL WINAPI ClosePort(HANDLE hPort) {
    LanguagePort* port = PortOf(hPort);
    if (port == nullptr) {
        return FALSE;
    }
    BOOL closed = Has(port, &MONITOR2::pfnClosePort) ? port->monitor->pfnClosePort(port->below)
                                                     : TRUE;
    DWORD error = GetLastError();
    port->magic = 0;
    delete port;
    SetLastError(error);
    return closed;
}

BOOL WINAPI GetPrinterDataFromPort(HANDLE hPort, DWORD ControlID, LPWSTR pValueName,
                                   LPWSTR lpInBuffer, DWORD cbInBuffer, LPWSTR lpOutBuffer,
                                   DWORD cbOutBuffer, LPDWORD lpcbReturned) {
    LanguagePort* port = PortOf(hPort);
    if (port == nullptr) {
        return FALSE;
    }
    if (!Has(port, &MONITOR2::pfnGetPrinterDataFromPort)) {
        return NotSupported();
    }
    return port->monitor->pfnGetPrinterDataFromPort(port->below, ControlID, pValueName,
                                                     lpInBuffer, cbInBuffer, lpOutBuffer,
                                                     cbOutBuffer, lpcbReturned);
}

BOOL WINAPI SetPortTimeOuts(HANDLE hPort, LPCOMMTIMEOUTS lpCTO, DWORD reserved) {
    LanguagePort* port = PortOf(hPort);
    if (port == nullptr) {
        return FALSE;
    }
    if (!Has(port, &MONITOR2::pfnSetPortTimeOuts)) {
        return NotSupported();
    }
    return port->monitor->pfnSetPortTimeOuts(port->below, lpCTO, reserved);
}

DWORD WINAPI SendRecvBidiDataFromPort(HANDLE hPort, DWORD dwAccessBit, LPCWSTR pAction,
                                      PBIDI_REQUEST_CONTAINER pReqData,
                                      PBIDI_RESPONSE_CONTAINER* ppResData) {
    LanguagePort* port = PortOf(hPort);
    if (port == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    const auto* below = static_cast<const MonitorTable*>(port->monitor);
    if (below->cbSize < sizeof(MonitorTable) || below->pfnSendRecvBidiDataFromPort == nullptr) {
        return ERROR_NOT_SUPPORTED;
    }
    return below->pfnSendRecvBidiDataFromPort(port->below, dwAccessBit, pAction, pReqData,
                                              ppResData);
}

void WINAPI Shutdown(HANDLE) {}

// Only the port calls: a language monitor owns no ports to list, add,
// configure or delete, and OpenPort is the port monitor's (the spooler
// opens a language monitor's ports with OpenPortEx).
MonitorTable MakeTable() {
    MonitorTable table = {};
    table.cbSize = sizeof(MonitorTable);
    table.pfnOpenPortEx = OpenPortEx;
    table.pfnStartDocPort = StartDocPort;
    table.pfnWritePort = WritePort;
    table.pfnReadPort = ReadPort;
    table.pfnEndDocPort = EndDocPort;
    table.pfnClosePort = ClosePort;
    table.pfnGetPrinterDataFromPort = GetPrinterDataFromPort;
    table.pfnSetPortTimeOuts = SetPortTimeOuts;
    table.pfnShutdown = Shutdown;
    table.pfnSendRecvBidiDataFromPort = SendRecvBidiDataFromPort;
    return table;
}

MonitorTable monitorTable = MakeTable();

// The monitor keeps nothing per initialisation; its handle only has to be
// one the spooler can hand back to Shutdown.
DWORD monitorHandle = kPortMagic;

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT pMonitorInit,
                                                     PHANDLE phMonitor) {
    if (pMonitorInit == nullptr || phMonitor == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *phMonitor = &monitorHandle;
    return &monitorTable;
}
