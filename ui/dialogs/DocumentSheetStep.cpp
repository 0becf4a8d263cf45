// The document property sheet: INIT builds the holder and adds the pages,
// SET_RESULT hands the edited settings to the caller, DESTROY frees it all.

#include "DocumentSheetStep.h"

#include "CallHolder.h"
#include "ColorAdjustPage.h"
#include "DevModeHolder.h"
#include "DocumentSheet.h"
#include "OptionsPage.h"
#include "PaperPage.h"
#include "ResourceModule.h"
#include "UiModule.h"

#include <prsht.h>
#include <winddiui.h>

#include <cstring>
#include <iterator>
#include <new>

namespace {

const DOCUMENTPROPERTYHEADER* HeaderOf(const PROPSHEETUI_INFO& info) {
    return reinterpret_cast<const DOCUMENTPROPERTYHEADER*>(info.lParamInit);
}

void DeleteSheet(DocumentSheet* record) {
    delete record->pages.paper;
    delete record->pages.options;
    delete record->pages.colorAdjust;
    delete record->holder;
    delete record;
}

// Creates the page's handle and gives it to the common UI; 0 when either
// fails. A handle the UI did not take is ours to destroy.
HANDLE AddPage(DocumentSheet& record, PropertyPage& page) {
    HPROPSHEETPAGE handle = page.CreateHandle(UiModule());
    if (handle == nullptr || record.pfnComPropSheet == nullptr) {
        if (handle != nullptr)
            DestroyPropertySheetPage(handle);
        return nullptr;
    }
    const LONG_PTR added = record.pfnComPropSheet(record.hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                                  reinterpret_cast<LPARAM>(handle), 0);
    if (added == 0) {
        DestroyPropertySheetPage(handle);
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(added);
}

LONG InitSheet(PPROPSHEETUI_INFO info, const DOCUMENTPROPERTYHEADER& header) {
    // The pages load their records and strings from ResourceModule; a holder
    // that finds the printer's stored settings never names the module.
    ResourceModule::Set(UiModule());
    auto* record = new (std::nothrow) DocumentSheet;
    if (record == nullptr)
        return 0;
    record->holder = NewHolderForCall(UiModule(), header.hPrinter, header.pszPrinterName);
    if (record->holder != nullptr)
        record->holder->BuildDefaults();
    // Without its own DEVMODE the holder has nothing the pages could edit.
    if (record->holder == nullptr || record->holder->DevMode() == nullptr) {
        DeleteSheet(record);
        return 0;
    }
    if ((header.fMode & DM_IN_BUFFER) != 0 && header.pdmIn != nullptr)
        record->holder->Merge(header.pdmIn);
    record->canChange = (header.fMode & DM_NOPERMISSION) == 0;
    record->hComPropSheet = info->hComPropSheet;
    record->pfnComPropSheet = info->pfnComPropSheet;
    // A sheet short of a page for want of memory would look like a driver
    // without that feature; the user is better told that it failed.
    record->pages.paper = new (std::nothrow) PaperPage;
    record->pages.options = new (std::nothrow) OptionsPage;
    record->pages.colorAdjust = new (std::nothrow) ColorAdjustPage;
    if (record->pages.paper == nullptr || record->pages.options == nullptr ||
        record->pages.colorAdjust == nullptr || !record->pages.colorAdjust->Ready()) {
        DeleteSheet(record);
        return 0;
    }

    PropertyPage* pages[] = {record->pages.paper, record->pages.options, record->pages.colorAdjust};
    for (int i = 0; i < static_cast<int>(std::size(pages)); ++i) {
        pages[i]->SetHolder(record->holder);
        HANDLE handle = AddPage(*record, *pages[i]);
        // The sheet goes on with the pages it has: the user can still edit
        // those, so the sheet as a whole has not failed.
        if (handle == nullptr)
            break;
        pages[i]->SetSheet(record);
        record->pageHandles[i] = handle;
    }

    info->Result = 0;
    info->UserData = reinterpret_cast<ULONG_PTR>(record);
    return 1;
}

// The whole record as the pages left it; its derived fields are recomputed
// by every later merge, as the renderer does for each job.
void TakeResult(PPROPSHEETUI_INFO info, const DOCUMENTPROPERTYHEADER& header,
                const DocumentSheet& record, LPARAM lParam) {
    if ((header.fMode & (DM_UPDATE | DM_COPY)) != 0 && header.pdmOut != nullptr)
        std::memcpy(header.pdmOut, record.holder->DevMode(), kPrivateDevModeSize);
    // The common UI returns this to DocumentProperties: without it an OK
    // would reach the application as a cancel and its settings be dropped.
    if (lParam != 0)
        info->Result = reinterpret_cast<const SETRESULT_INFO*>(lParam)->Result;
}

} // namespace

LONG DocumentSheetStep(PPROPSHEETUI_INFO info, LPARAM lParam) {
    const DOCUMENTPROPERTYHEADER* header = HeaderOf(*info);
    if (header == nullptr)
        return 0;
    if (info->Reason == PROPSHEETUI_REASON_INIT)
        return InitSheet(info, *header);

    auto* record = reinterpret_cast<DocumentSheet*>(info->UserData);
    switch (info->Reason) {
    case PROPSHEETUI_REASON_SET_RESULT:
        if (record != nullptr)
            TakeResult(info, *header, *record, lParam);
        return 1;
    case PROPSHEETUI_REASON_DESTROY:
        if (record != nullptr) {
            DeleteSheet(record);
            info->UserData = 0;
        }
        return 1;
    default:
        return 1;
    }
}
