// Front door of the rendering DLL: the exported entry points and the hook
// table GDI reaches everything else through.
#include "DriverInstance.h"
#include "Hooks.h"
#include "Trace.h"

namespace {

// A table row holds every hook as the generic PFN; going through void (*)()
// says the cast is deliberate.
template <typename Hook> PFN Row(Hook hook) {
    return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(hook));
}

// Only stretching passes through the driver; GDI draws everything else into
// the engine-managed band bitmap itself.
DRVFN hookTable[] = {
    {INDEX_DrvEnablePDEV, Row(DrvEnablePDEV)},
    {INDEX_DrvResetPDEV, Row(DrvResetPDEV)},
    {INDEX_DrvCompletePDEV, Row(DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, Row(DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, Row(DrvEnableSurface)},
    {INDEX_DrvDisableSurface, Row(DrvDisableSurface)},
    {INDEX_DrvSendPage, Row(DrvSendPage)},
    {INDEX_DrvStartPage, Row(DrvStartPage)},
    {INDEX_DrvStartDoc, Row(DrvStartDoc)},
    {INDEX_DrvEndDoc, Row(DrvEndDoc)},
    {INDEX_DrvNextBand, Row(DrvNextBand)},
    {INDEX_DrvStartBanding, Row(DrvStartBanding)},
    {INDEX_DrvStretchBlt, Row(DrvStretchBlt)},
};

constexpr ULONG kHookCount = sizeof(hookTable) / sizeof(hookTable[0]);
static_assert(kHookCount == 13, "the hook table has thirteen rows");

// The oldest engine the driver speaks to and the version it reports.
constexpr ULONG kDriverVersion = DDI_DRIVER_VERSION_NT4;

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        SetDriverInstance(hinstance);
    return TRUE;
}

extern "C" BOOL APIENTRY DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf,
                                            PDWORD pcbNeeded) {
    if (dwMode != DRVQUERY_USERMODE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        TraceFailure("DrvQueryDriverInfo", "asked for something other than DRVQUERY_USERMODE");
        return FALSE;
    }
    // A null pcbNeeded is the caller's fault, but must not crash the spooler.
    if (pcbNeeded != nullptr)
        *pcbNeeded = sizeof(DWORD);
    if (pBuffer != nullptr && cbBuf >= sizeof(DWORD)) {
        const DWORD userMode = 1; // the driver runs in user mode
        CopyMemory(pBuffer, &userMode, sizeof userMode);
        return TRUE;
    }
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    TraceFailure("DrvQueryDriverInfo", "no buffer, or one too small for a DWORD");
    return FALSE;
}

// The record must hold all of DRVENABLEDATA: 12 bytes on the 32-bit driver,
// more where a pointer is wider, so that writing the table pointer never runs
// past the caller's record.
extern "C" BOOL APIENTRY DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    if (iEngineVersion < kDriverVersion || cj < sizeof(DRVENABLEDATA)) {
        SetLastError(ERROR_BAD_DRIVER_LEVEL);
        TraceFailure("DrvEnableDriver", "an engine older than the driver, or a short DRVENABLEDATA");
        return FALSE;
    }
    if (pded == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        TraceFailure("DrvEnableDriver", "no DRVENABLEDATA");
        return FALSE;
    }
    pded->iDriverVersion = kDriverVersion;
    pded->c = kHookCount;
    pded->pdrvfn = hookTable;
    return TRUE;
}

// Every resource belongs to a device instance, so nothing is left to free.
extern "C" VOID APIENTRY DrvDisableDriver(VOID) {}
