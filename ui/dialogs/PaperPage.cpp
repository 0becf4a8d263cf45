#include "PaperPage.h"
#include "PaperPageIds.h"

#include "AboutDialog.h"
#include "DevModeHolder.h"
#include "DocumentSheet.h"
#include "ModelResource.h"
#include "PaperResource.h"
#include "StringResource.h"

#include <commctrl.h>
#include <prsht.h>

namespace {

// Four digits hold every accepted value and keep the beep for the rest.
constexpr WPARAM kEditDigits = 4;
constexpr int kFormatChars = 64;

PrivateDevMode& Settings(DevModeHolder* holder) {
    return *holder->DevMode();
}

} // namespace

PaperPage::PaperPage() {
    templateId = IDD_PAPER;
}

// Everything but the pictures, the frame and About, which stays usable in a
// read-only sheet.
void PaperPage::DisableControls() const {
    DisableIfReadOnly({IDC_PAPER_SIZE_LABEL, IDC_PAPER_LIST, IDC_PAPER_PIXELS_LABEL,
                       IDC_PAPER_PRINTABLE_SIZE, IDC_PAPER_RESOLUTION_LABEL, IDC_PAPER_RESOLUTION,
                       IDC_PAPER_ORIENTATION_LABEL, IDC_PAPER_PORTRAIT, IDC_PAPER_LANDSCAPE,
                       IDC_PAPER_COPIES_LABEL, IDC_PAPER_COPIES, IDC_PAPER_COPIES_SPIN,
                       IDC_PAPER_COPIES_RANGE, IDC_PAPER_SCALE_LABEL, IDC_PAPER_SCALE,
                       IDC_PAPER_SCALE_SPIN, IDC_PAPER_PERCENT, IDC_PAPER_SCALE_RANGE});
}

BOOL PaperPage::OnInitDialog() {
    SendDlgItemMessageW(hwnd, IDC_PAPER_SCALE, EM_LIMITTEXT, kEditDigits, 0);
    SendDlgItemMessageW(hwnd, IDC_PAPER_COPIES, EM_LIMITTEXT, kEditDigits, 0);
    const PrivateDevMode& dm = Settings(holder);
    ModelResource model(dm.modelIndex);

    FillPaperList();
    SendDlgItemMessageW(hwnd, IDC_PAPER_SCALE_SPIN, UDM_SETRANGE, 0,
                        MAKELPARAM(kMaxScale, kMinScale));
    scale = dm.dm.dmScale;
    landscape = dm.dm.dmOrientation == DMORIENT_LANDSCAPE ? 1 : 0;
    const int maxCopies = model.Record() != nullptr ? model.Record()->maxCopies : 1;
    SendDlgItemMessageW(hwnd, IDC_PAPER_COPIES_SPIN, UDM_SETRANGE, 0, MAKELPARAM(maxCopies, 1));
    FormatCopiesRange(maxCopies);
    copies = dm.dm.dmCopies;
    GetDlgItemTextW(hwnd, IDC_PAPER_PRINTABLE_SIZE, pixelsFormat, kFormatChars);

    DisableControls();
    return TRUE;
}

// A paper size that is none of the model's papers (a DEVMODE of another
// driver's era, say) shows and stores the model's first paper: an empty
// selection would leave nothing sensible to store on Apply.
void PaperPage::FillPaperList() {
    const PrivateDevMode& dm = Settings(holder);
    ModelResource model(dm.modelIndex);
    paperIndex = 0;
    for (int i = 0; i < model.PaperCount(); ++i) {
        const int paperId = model.PaperId(i);
        StringResource name;
        name.Load(paperId - kPaperNameIdOffset);
        SendDlgItemMessageW(hwnd, IDC_PAPER_LIST, CB_INSERTSTRING, i,
                            reinterpret_cast<LPARAM>(name.Text() != nullptr ? name.Text() : L""));
        if (dm.dm.dmPaperSize == paperId)
            paperIndex = static_cast<SHORT>(i);
    }
}

// The template's text is the format, so each language words the range itself.
void PaperPage::FormatCopiesRange(int maxCopies) {
    WCHAR format[kFormatChars] = {};
    WCHAR text[kFormatChars] = {};
    GetDlgItemTextW(hwnd, IDC_PAPER_COPIES_RANGE, format, kFormatChars);
    wsprintfW(text, format, maxCopies);
    SetDlgItemTextW(hwnd, IDC_PAPER_COPIES_RANGE, text);
}

// The figures are those of the portrait sheet whatever the orientation:
// the printer always prints the sheet the same way round.
void PaperPage::ShowPrintableSize() {
    ModelResource model(Settings(holder).modelIndex);
    PaperResource paper(model.PaperId(paperIndex));
    const ResolutionEntry* entry = paper.Resolution(0);
    if (entry == nullptr)
        return;
    WCHAR text[kFormatChars] = {};
    wsprintfW(text, pixelsFormat, static_cast<int>(entry->printableWidth),
              static_cast<int>(entry->printableHeight));
    SetDlgItemTextW(hwnd, IDC_PAPER_PRINTABLE_SIZE, text);
}

BOOL PaperPage::ExchangeData(bool fromControls) {
    if (fromControls) {
        const LRESULT selected = SendDlgItemMessageW(hwnd, IDC_PAPER_LIST, CB_GETCURSEL, 0, 0);
        // An empty list (a model without papers) has no selection to take.
        if (selected != CB_ERR)
            paperIndex = static_cast<SHORT>(selected);
        scale = static_cast<SHORT>(GetDlgItemInt(hwnd, IDC_PAPER_SCALE, nullptr, TRUE));
        landscape = IsDlgButtonChecked(hwnd, IDC_PAPER_PORTRAIT) ? 0 : 1;
        copies = static_cast<SHORT>(GetDlgItemInt(hwnd, IDC_PAPER_COPIES, nullptr, TRUE));
    } else {
        settingControls = true;
        SendDlgItemMessageW(hwnd, IDC_PAPER_LIST, CB_SETCURSEL, paperIndex, 0);
        SendDlgItemMessageW(hwnd, IDC_PAPER_SCALE_SPIN, UDM_SETPOS, 0, MAKELPARAM(scale, 0));
        CheckRadioButton(hwnd, IDC_PAPER_PORTRAIT, IDC_PAPER_LANDSCAPE,
                         landscape ? IDC_PAPER_LANDSCAPE : IDC_PAPER_PORTRAIT);
        SendDlgItemMessageW(hwnd, IDC_PAPER_COPIES_SPIN, UDM_SETPOS, 0, MAKELPARAM(copies, 0));
        settingControls = false;
    }
    ShowPrintableSize();
    DisableControls();
    return TRUE;
}

BOOL PaperPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id) {
    case IDC_PAPER_LIST:
        if (code != CBN_SELCHANGE)
            break;
        ExchangeData(true);
        NotifyChanged();
        return TRUE;
    case IDC_PAPER_PORTRAIT:
    case IDC_PAPER_LANDSCAPE:
        if (code != BN_CLICKED)
            break;
        NotifyChanged();
        return TRUE;
    case IDC_PAPER_COPIES:
    case IDC_PAPER_SCALE:
        if (code != EN_CHANGE)
            break;
        if (!settingControls)
            NotifyChanged();
        return TRUE;
    case IDC_PAPER_ABOUT: {
        AboutDialog about;
        about.DoModal(hwnd);
        return TRUE;
    }
    default:
        break;
    }
    return PropertyPage::OnCommand(wParam, lParam);
}

// Reads the edit as the members were read and compares it unsigned, so an
// empty field, a negative number and text that is no number all fail.
bool PaperPage::RejectIfOutside(int controlId, UINT low, UINT high) {
    const UINT value = GetDlgItemInt(hwnd, controlId, nullptr, TRUE);
    if (value >= low && value <= high)
        return false;
    HWND edit = GetDlgItem(hwnd, controlId);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return true;
}

// When both fields fail the focus ends in the scaling edit, checked last.
LRESULT PaperPage::OnKillActive() {
    ModelResource model(Settings(holder).modelIndex);
    const UINT maxCopies = model.Record() != nullptr ? model.Record()->maxCopies : 1;
    const bool badCopies = RejectIfOutside(IDC_PAPER_COPIES, 1, maxCopies);
    const bool badScale = RejectIfOutside(IDC_PAPER_SCALE, kMinScale, kMaxScale);
    if (!badCopies && !badScale)
        return FALSE;
    MessageBeep(MB_ICONQUESTION);
    return TRUE;
}

// dmFields and the derived fields stay as they are: every later merge of
// this DEVMODE recomputes what follows from paper and orientation.
LRESULT PaperPage::OnApply() {
    PrivateDevMode& dm = Settings(holder);
    ModelResource model(dm.modelIndex);
    dm.dm.dmScale = scale;
    dm.dm.dmCopies = copies;
    const int paperId = model.PaperId(paperIndex);
    PaperResource paper(paperId);
    if (paper.Record() != nullptr) {
        dm.paperId = static_cast<SHORT>(paperId);
        dm.dm.dmPaperSize = paper.Record()->paperSize;
    }
    dm.dm.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    if (sheet != nullptr)
        SetSheetResult(sheet->pageHandles[0]);
    return PSNRET_NOERROR;
}
