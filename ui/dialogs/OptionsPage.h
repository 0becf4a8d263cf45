// OptionsPage: the second page of the document sheet. The density mode and
// the sharpness level, both kept as list indices in the PrivateDevMode.
#pragma once

#include "PropertyPage.h"

class OptionsPage : public PropertyPage {
public:
    OptionsPage();

    BOOL ExchangeData(bool fromControls) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnApply() override;
    LRESULT OnSetActive() override;

private:
    void DisableControls() const;

    SHORT density = 0;
    SHORT sharpness = 0;
};
