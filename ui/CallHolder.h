// The settings holder of one export call, for the printer the caller names.
#pragma once

#include <windows.h>

#include "DevModeHolder.h"

#include <optional>

#include <new>

// A call's holder is built on the caller's printer handle (borrowed) when
// there is one, else on the printer name (opened and closed by the holder).
// Some spoolers call DrvDeviceCapabilities, DocumentProperties and the
// document sheet without a handle, naming only the printer; without this
// fallback those callers would get no model and no settings of the printer.
inline bool HolderOnName(HANDLE printer, LPCWSTR printerName) {
    return printer == nullptr && printerName != nullptr;
}

// The call's holder in slot, for the length of one call.
inline DevModeHolder& HolderForCall(std::optional<DevModeHolder>& slot, HMODULE module,
                                    HANDLE printer, LPCWSTR printerName) {
    if (HolderOnName(printer, printerName))
        slot.emplace(module, printerName);
    else
        slot.emplace(module, printer);
    return *slot;
}

// A holder that outlives the call (a sheet's); null without memory, since
// nothing of ours may throw into the spooler or the common UI.
inline DevModeHolder* NewHolderForCall(HMODULE module, HANDLE printer, LPCWSTR printerName) {
    if (HolderOnName(printer, printerName))
        return new (std::nothrow) DevModeHolder(module, printerName);
    return new (std::nothrow) DevModeHolder(module, printer);
}
