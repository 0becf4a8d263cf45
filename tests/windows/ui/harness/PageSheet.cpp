/*
 * Hosts the given pages through the same callback protocol a driver's sheet function answers.
 * Opening the host calls Function with the INIT reason, which adds each page through the host's
 * callback and fills the shared record. Pages and record are held as plain pointers, so they must
 * outlive this object.
 */
#include "PageSheet.h"

#include <prsht.h>

// The host is declared last, so it is destroyed first, and the closing call it makes into Function
// still finds the other members alive.
PageSheet::PageSheet(HINSTANCE module, std::vector<PropertyPage*> shown, DocumentSheet* shared)
    : templates(module), pages(std::move(shown)), record(shared),
      host(std::make_unique<SheetHost>(&PageSheet::Function, reinterpret_cast<LPARAM>(this))) {}

LONG APIENTRY PageSheet::Function(PPROPSHEETUI_INFO info, LPARAM) {
    auto* self = reinterpret_cast<PageSheet*>(info->lParamInit);
    switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
        self->AddPages(info);
        info->UserData = reinterpret_cast<ULONG_PTR>(self->record);
        return 1;
    case PROPSHEETUI_REASON_SET_RESULT:
        ++self->setResults;
        return 1;
    default:
        return 1;
    }
}

void PageSheet::AddPages(PPROPSHEETUI_INFO info) {
    record->hComPropSheet = info->hComPropSheet;
    record->pfnComPropSheet = info->pfnComPropSheet;
    for (size_t i = 0; i < pages.size(); ++i) {
        PROPSHEETPAGEW_V2 page = {};
        page.dwSize = sizeof(page);
        page.hInstance = templates;
        page.pszTemplate = MAKEINTRESOURCEW(pages[i]->TemplateId());
        page.pfnDlgProc = &DialogBase::PageProc;
        page.lParam = reinterpret_cast<LPARAM>(pages[i]);
        HPROPSHEETPAGE handle = CreatePropertySheetPageW(reinterpret_cast<PROPSHEETPAGEW*>(&page));
        LONG_PTR added = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                               reinterpret_cast<LPARAM>(handle), 0);
        // Zero means the host refused the page: the remaining pages are not offered, and those
        // already added stay.
        if (added == 0)
            break;
        if (i < 3)
            record->pageHandles[i] = reinterpret_cast<HANDLE>(added);
        pages[i]->SetSheet(record);
    }
}
