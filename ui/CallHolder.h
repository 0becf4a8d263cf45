// The settings holder of one export call, for the printer the caller names.
#pragma once

#include <windows.h>

#include "DevModeHolder.h"

#include <optional>

// Builds the call's holder in slot: on the caller's printer handle (borrowed)
// when there is one, else on the printer name (opened and closed by the
// holder). Some spoolers call DrvDeviceCapabilities and DocumentProperties
// without a handle, naming only the printer; without this fallback those
// callers would get no model and no settings of the printer at all.
inline DevModeHolder& HolderForCall(std::optional<DevModeHolder>& slot, HMODULE module,
                                    HANDLE printer, LPCWSTR printerName) {
    if (printer == nullptr && printerName != nullptr)
        slot.emplace(module, printerName);
    else
        slot.emplace(module, printer);
    return *slot;
}
