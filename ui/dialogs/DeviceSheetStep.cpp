// The printer (device) property sheet: INIT adds one page without settings,
// SET_RESULT passes the result on, DESTROY frees the page. It carries no
// DEVMODE: it changes nothing.

#include "DeviceSheetStep.h"

#include "DevicePage.h"
#include "DeviceSheet.h"
#include "UiModule.h"

#include <prsht.h>

#include <new>

namespace {

// Nothing may throw out of the export: without memory for the sheet the
// common UI is told the sheet failed and gets no page.
LONG InitSheet(PPROPSHEETUI_INFO info) {
    auto* record = new (std::nothrow) DeviceSheet;
    DevicePage* devicePage = record != nullptr ? new (std::nothrow) DevicePage : nullptr;
    if (devicePage == nullptr) {
        delete record;
        return 0;
    }
    record->header = reinterpret_cast<PDEVICEPROPERTYHEADER>(info->lParamInit);
    record->hComPropSheet = info->hComPropSheet;
    record->pfnComPropSheet = info->pfnComPropSheet;
    record->page = devicePage;

    HPROPSHEETPAGE handle = record->page->CreateHandle(UiModule());
    // What adding returns is of no use: the page never reports a result.
    if (handle != nullptr && record->pfnComPropSheet != nullptr)
        record->pfnComPropSheet(record->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                reinterpret_cast<LPARAM>(handle), 0);

    info->Result = 0;
    info->UserData = reinterpret_cast<ULONG_PTR>(record);
    return 1;
}

} // namespace

LONG DeviceSheetStep(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
    if (pPSUIInfo == nullptr || pPSUIInfo->lParamInit == 0)
        return 0;
    if (pPSUIInfo->Reason == PROPSHEETUI_REASON_INIT)
        return InitSheet(pPSUIInfo);

    auto* record = reinterpret_cast<DeviceSheet*>(pPSUIInfo->UserData);
    switch (pPSUIInfo->Reason) {
    case PROPSHEETUI_REASON_SET_RESULT:
        if (lParam != 0)
            pPSUIInfo->Result = reinterpret_cast<const SETRESULT_INFO*>(lParam)->Result;
        return 1;
    case PROPSHEETUI_REASON_DESTROY:
        if (record != nullptr) {
            delete record->page;
            delete record;
            pPSUIInfo->UserData = 0;
        }
        return 1;
    default:
        return 1;
    }
}
