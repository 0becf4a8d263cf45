#include "PropertyPage.h"

#include "DocumentSheet.h"

#include <prsht.h>

PropertyPage::PropertyPage() : DialogBase(nullptr) {
    dialogProc = &DialogBase::PageProc;
}

void PropertyPage::NotifyChanged() const {
    SendMessageW(GetParent(hwnd), PSM_CHANGED, reinterpret_cast<WPARAM>(hwnd), 0);
}

// A page that was never added has no sheet to report to.
void PropertyPage::SetSheetResult(HANDLE pageHandle) const {
    if (sheet == nullptr || sheet->pfnComPropSheet == nullptr)
        return;
    sheet->pfnComPropSheet(sheet->hComPropSheet, CPSFUNC_SET_RESULT,
                           reinterpret_cast<LPARAM>(pageHandle), CPSUI_OK);
}

void PropertyPage::DisableIfReadOnly(std::initializer_list<int> controlIds) const {
    // Without a sheet nothing says read-only, so the controls stay enabled.
    if (sheet == nullptr || sheet->canChange)
        return;
    for (int id : controlIds)
        EnableWindow(GetDlgItem(hwnd, id), FALSE);
}

HPROPSHEETPAGE PropertyPage::CreateHandle(HINSTANCE module) {
    // The record with header titles, for every page of both sheets.
    static_assert(sizeof(PROPSHEETPAGEW_V2) == (sizeof(void*) == 4 ? 48 : 88));
    PROPSHEETPAGEW_V2 sheetPage = {};
    sheetPage.dwSize = sizeof(sheetPage);
    sheetPage.hInstance = module;
    sheetPage.pszTemplate = MAKEINTRESOURCEW(TemplateId());
    sheetPage.pfnDlgProc = &DialogBase::PageProc;
    sheetPage.lParam = reinterpret_cast<LPARAM>(this);
    return CreatePropertySheetPageW(reinterpret_cast<PROPSHEETPAGEW*>(&sheetPage));
}
