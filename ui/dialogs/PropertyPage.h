// PropertyPage: a page of the common property-sheet UI. It edits the
// PrivateDevMode of the sheet's holder and reports OK through the sheet.
#pragma once

#include "DialogBase.h"

#include <prsht.h>

#include <initializer_list>

class DevModeHolder;
struct DocumentSheet;

class PropertyPage : public DialogBase {
public:
    PropertyPage();

    // Set by the sheet: the holder before the page is created, the sheet
    // once the page has been added.
    void SetHolder(DevModeHolder* value) { holder = value; }
    void SetSheet(DocumentSheet* value) { sheet = value; }
    DevModeHolder* Holder() const { return holder; }
    DocumentSheet* Sheet() const { return sheet; }

    // The page's handle for a sheet, from the page's template in module;
    // null when it cannot be created.
    HPROPSHEETPAGE CreateHandle(HINSTANCE module);

protected:
    // Tells the sheet that the page changed, which enables Apply.
    void NotifyChanged() const;
    // Reports OK for the page added as pageHandle, so the sheet's caller
    // receives the edited settings.
    void SetSheetResult(HANDLE pageHandle) const;
    // Disables the listed controls when the sheet was opened read-only.
    void DisableIfReadOnly(std::initializer_list<int> controlIds) const;

    DevModeHolder* holder = nullptr;
    DocumentSheet* sheet = nullptr;
};
