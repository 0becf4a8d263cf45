// DrvDocumentPropertySheets: printing preferences of a document or of the
// printer's defaults. Called without a sheet (DocumentProperties with no
// prompt), it only converts and returns a DEVMODE; that is how the spooler
// builds a new printer's default settings.

#include <windows.h>
#include <winddiui.h>

#include "CallHolder.h"
#include "DevModeHolder.h"
#include "DocumentSheetStep.h"
#include "PrivateDevMode.h"
#include "UiModule.h"

namespace {

constexpr LONG kFailed = -1;

LONG ConvertWithoutSheet(const DOCUMENTPROPERTYHEADER& header) {
    // fMode 0 asks for the size of our DEVMODE, and without an output buffer
    // that size is all we can give.
    if (header.fMode == 0 || header.pdmOut == nullptr)
        return static_cast<LONG>(kPrivateDevModeSize);

    // cbOut is not checked: the spooler of some systems passes 0 there with a
    // buffer it sized from our earlier answer, and refusing would leave the
    // printer without default settings.
    std::optional<DevModeHolder> slot;
    DevModeHolder& holder = HolderForCall(slot, UiModule(), header.hPrinter, header.pszPrinterName);
    holder.BuildDefaults();
    if ((header.fMode & (DM_UPDATE | DM_COPY)) != 0)
        holder.AttachBuffer(reinterpret_cast<PrivateDevMode*>(header.pdmOut));
    // Without DM_UPDATE or DM_COPY this lands only in the holder's own copy,
    // so pdmOut is left as the caller passed it.
    if (header.pdmIn != nullptr)
        holder.Merge(header.pdmIn);
    return 1;
}

} // namespace

// ---- DrvDocumentPropertySheets ------------------------------------------

extern "C" LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
    if (pPSUIInfo != nullptr)
        return DocumentSheetStep(pPSUIInfo, lParam);
    const auto* header = reinterpret_cast<const DOCUMENTPROPERTYHEADER*>(lParam);
    if (header == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kFailed;
    }
    return ConvertWithoutSheet(*header);
}
