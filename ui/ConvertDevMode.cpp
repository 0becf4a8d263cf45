// DrvConvertDevMode: the spooler turns any DEVMODE (an application's, an
// older driver's, a blank buffer) into a complete DEVMODE of ours.

#include <windows.h>
#include <winddiui.h>

#include "DevModeHolder.h"
#include "PrivateDevMode.h"
#include "UiModule.h"

namespace {

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// Runs one conversion in the holder; false with the last error set when a
// buffer the mode needs is missing.
bool Convert(DevModeHolder& holder, const DEVMODEW* in, DEVMODEW* out, DWORD mode) {
    auto* outBuffer = reinterpret_cast<PrivateDevMode*>(out);
    switch (mode) {
    case CDM_CONVERT:
        if (in == nullptr || out == nullptr)
            return Fail(ERROR_INVALID_PARAMETER);
        // What the output buffer held is merged first, then the input.
        holder.AttachBuffer(outBuffer);
        holder.Merge(in);
        return true;
    case CDM_CONVERT351:
    case CDM_DRIVER_DEFAULT:
        if (out == nullptr)
            return Fail(ERROR_INVALID_PARAMETER);
        holder.AttachBuffer(outBuffer);
        return true;
    default:
        // Modes we do not know convert nothing, and that is not an error.
        return true;
    }
}

} // namespace

// ---- DrvConvertDevMode --------------------------------------------------

extern "C" BOOL WINAPI DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut,
                                         PLONG pcbNeeded, DWORD fMode) {
    if (pcbNeeded == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    // The size is the caller's count of bytes at pdmOut, read as unsigned.
    if (static_cast<DWORD>(*pcbNeeded) < kPrivateDevModeSize) {
        *pcbNeeded = static_cast<LONG>(kPrivateDevModeSize);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    DevModeHolder holder(UiModule(), pPrinterName);
    holder.BuildDefaults();
    return Convert(holder, pdmIn, pdmOut, fMode);
}
