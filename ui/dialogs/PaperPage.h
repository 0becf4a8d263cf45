// PaperPage: the first page of the document sheet. Paper size, orientation,
// copies and scaling, with the printable size of the chosen paper in dots.
#pragma once

#include "PropertyPage.h"

class PaperPage : public PropertyPage {
public:
    PaperPage();

    BOOL ExchangeData(bool fromControls) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKillActive() override;
    LRESULT OnApply() override;

private:
    void FillPaperList();
    void FormatCopiesRange(int maxCopies);
    void ShowPrintableSize();
    void DisableControls() const;
    bool RejectIfOutside(int controlId, UINT low, UINT high);

    SHORT paperIndex = 0;
    SHORT scale = 0;
    SHORT copies = 0;
    WCHAR pixelsFormat[64] = {};
    LONG landscape = 0;
    // True while the page writes its own values into the controls, whose
    // echoes (EN_CHANGE of the up-down buddies) are no change by the user.
    bool settingControls = false;
};
