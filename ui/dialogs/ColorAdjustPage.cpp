#include "ColorAdjustPage.h"

ColorAdjustPage::ColorAdjustPage() : builder(new ToneCurveBuilder(kGammaTablesIdUi)) {
    templateId = 127;
    ResetBasicAdjust(basic);
    ResetFineAdjust(fine);
}

ColorAdjustPage::~ColorAdjustPage() {
    delete builder;
}

BOOL ColorAdjustPage::ExchangeData(bool fromControls) {
    return DialogBase::ExchangeData(fromControls);
}

BOOL ColorAdjustPage::OnInitDialog() {
    return DialogBase::OnInitDialog();
}

void ColorAdjustPage::OnPaint() {
    DialogBase::OnPaint();
}

BOOL ColorAdjustPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    return DialogBase::OnCommand(wParam, lParam);
}

LRESULT ColorAdjustPage::OnKillActive() {
    return DialogBase::OnKillActive();
}

LRESULT ColorAdjustPage::OnApply() {
    return DialogBase::OnApply();
}

BOOL ColorAdjustPage::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DialogBase::DialogProc(window, message, wParam, lParam);
}

void ColorAdjustPage::SetDefaults() {}

void ColorAdjustPage::SaveToFile() {}

BOOL ColorAdjustPage::LoadFromFile() {
    return FALSE;
}
