#include "OptionsPage.h"
#include "OptionsPageIds.h"

#include "DevModeHolder.h"
#include "DocumentSheet.h"
#include "DriverSettings.h"
#include "ModelResource.h"
#include "StringResource.h"

#include <prsht.h>

namespace {

constexpr SHORT kNoDensityChoice = -1;
constexpr SHORT kDefaultDensity = 0;   // "Photo"
// A model without a density choice shows the mode it always prints in.
constexpr WPARAM kFixedDensityEntry = 1;

void AddEntry(HWND dialog, int listId, int index, int stringId) {
    StringResource text;
    text.Load(stringId);
    SendDlgItemMessageW(dialog, listId, CB_INSERTSTRING, index,
                        reinterpret_cast<LPARAM>(text.Text() != nullptr ? text.Text() : L""));
}

} // namespace

OptionsPage::OptionsPage() {
    templateId = IDD_OPTIONS;
}

void OptionsPage::DisableControls() const {
    DisableIfReadOnly({IDC_OPTIONS_DENSITY_LABEL, IDC_OPTIONS_DENSITY, IDC_OPTIONS_SHARPNESS_LABEL,
                       IDC_OPTIONS_SHARPNESS, IDC_OPTIONS_DEFAULTS});
}

BOOL OptionsPage::OnInitDialog() {
    PrivateDevMode& dm = *holder->DevMode();
    ModelResource model(dm.modelIndex);
    const ModelRecord* record = model.Record();
    // Written at once, not on Apply: the renderer must never see a density
    // that this model has no command parameter for.
    if (record != nullptr && record->hasDensity == 0) {
        dm.density = kNoDensityChoice;
        EnableWindow(GetDlgItem(hwnd, IDC_OPTIONS_DENSITY), FALSE);
    }

    // The tables are in list order: an entry's value is its list index.
    for (const SettingChoice& choice : kDensityChoices)
        AddEntry(hwnd, IDC_OPTIONS_DENSITY, choice.value, choice.stringId);
    density = dm.density;

    for (const SettingChoice& choice : kSharpnessChoices)
        AddEntry(hwnd, IDC_OPTIONS_SHARPNESS, choice.value, choice.stringId);
    if (record != nullptr && record->extraSharpness != 0)
        AddEntry(hwnd, IDC_OPTIONS_SHARPNESS, kExtraSharpness.value, kExtraSharpness.stringId);
    sharpness = dm.sharpness;

    DisableControls();
    return TRUE;
}

// A list without a selection (CB_ERR) keeps the member: storing -1 would
// switch the density off or make the sharpness unreadable.
BOOL OptionsPage::ExchangeData(bool fromControls) {
    const PrivateDevMode& dm = *holder->DevMode();
    if (fromControls) {
        const LRESULT pickedDensity =
            SendDlgItemMessageW(hwnd, IDC_OPTIONS_DENSITY, CB_GETCURSEL, 0, 0);
        if (dm.density != kNoDensityChoice && pickedDensity != CB_ERR)
            density = static_cast<SHORT>(pickedDensity);
        const LRESULT pickedSharpness =
            SendDlgItemMessageW(hwnd, IDC_OPTIONS_SHARPNESS, CB_GETCURSEL, 0, 0);
        if (pickedSharpness != CB_ERR)
            sharpness = static_cast<SHORT>(pickedSharpness);
    } else {
        const WPARAM densityEntry =
            dm.density == kNoDensityChoice ? kFixedDensityEntry : static_cast<WPARAM>(density);
        SendDlgItemMessageW(hwnd, IDC_OPTIONS_DENSITY, CB_SETCURSEL, densityEntry, 0);
        SendDlgItemMessageW(hwnd, IDC_OPTIONS_SHARPNESS, CB_SETCURSEL, sharpness, 0);
    }
    DisableControls();
    return TRUE;
}

BOOL OptionsPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if ((id == IDC_OPTIONS_SHARPNESS || id == IDC_OPTIONS_DENSITY) && code == CBN_SELCHANGE) {
        NotifyChanged();
        return TRUE;
    }
    if (id == IDC_OPTIONS_DEFAULTS && code == BN_CLICKED) {
        // Shown now, stored only by Apply like any other change.
        density = kDefaultDensity;
        sharpness = static_cast<SHORT>(kDefaultSharpness);
        ExchangeData(false);
        NotifyChanged();
        return TRUE;
    }
    return PropertyPage::OnCommand(wParam, lParam);
}

// Each entry into a read-only sheet's page finds its controls disabled.
LRESULT OptionsPage::OnSetActive() {
    DisableControls();
    return 0;
}

LRESULT OptionsPage::OnApply() {
    PrivateDevMode& dm = *holder->DevMode();
    // -1 marks a model without a density choice and is never overwritten.
    if (dm.density != kNoDensityChoice)
        dm.density = density;
    dm.sharpness = sharpness;
    if (sheet != nullptr)
        SetSheetResult(sheet->pageHandles[1]);
    return PSNRET_NOERROR;
}
