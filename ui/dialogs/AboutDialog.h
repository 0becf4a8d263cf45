// AboutDialog: the modal About box. It names the printer and the systems the
// driver serves, and the versions of the driver files actually installed.
#pragma once

#include "DialogBase.h"

class AboutDialog : public DialogBase {
public:
    explicit AboutDialog(HINSTANCE instance = nullptr);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void CentreOnParent();
    void FillVersionLine(int controlId, const WCHAR* directory, const WCHAR* fileName);
    void FormatHeading();
};
