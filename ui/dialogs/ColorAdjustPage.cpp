#include "ColorAdjustPage.h"
#include "ColorAdjustPageIds.h"

#include "ColorAdjustFile.h"
#include "DevModeHolder.h"
#include "DocumentSheet.h"
#include "FineAdjustDialog.h"
#include "ResourceModule.h"

#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <vector>

namespace {

enum Group { Gamma, Brightness, Contrast };

struct GroupInfo {
    int sameBox;
    int low;
    int high;
    int tickFrequency;
    int editLimit;
};

constexpr GroupInfo kGroups[] = {
    {IDC_COLOR_GAMMA_SAME, -5, 5, 1, 2},
    {IDC_COLOR_BRIGHTNESS_SAME, -128, 128, 32, 4},
    {IDC_COLOR_CONTRAST_SAME, -128, 128, 32, 4},
};

struct ValueRow {
    Group group;
    int channel; // 0 red, 1 green, 2 blue
    int label;
    int trackBar;
    int edit;
    int upDown;
};

// In the order the page checks them when it is left.
constexpr ValueRow kRows[] = {
    {Gamma, 0, IDC_COLOR_GAMMA_R_LABEL, IDC_COLOR_GAMMA_R_TRACK, IDC_COLOR_GAMMA_R_EDIT,
     IDC_COLOR_GAMMA_R_SPIN},
    {Gamma, 1, IDC_COLOR_GAMMA_G_LABEL, IDC_COLOR_GAMMA_G_TRACK, IDC_COLOR_GAMMA_G_EDIT,
     IDC_COLOR_GAMMA_G_SPIN},
    {Gamma, 2, IDC_COLOR_GAMMA_B_LABEL, IDC_COLOR_GAMMA_B_TRACK, IDC_COLOR_GAMMA_B_EDIT,
     IDC_COLOR_GAMMA_B_SPIN},
    {Brightness, 0, IDC_COLOR_BRIGHTNESS_R_LABEL, IDC_COLOR_BRIGHTNESS_R_TRACK,
     IDC_COLOR_BRIGHTNESS_R_EDIT, IDC_COLOR_BRIGHTNESS_R_SPIN},
    {Brightness, 1, IDC_COLOR_BRIGHTNESS_G_LABEL, IDC_COLOR_BRIGHTNESS_G_TRACK,
     IDC_COLOR_BRIGHTNESS_G_EDIT, IDC_COLOR_BRIGHTNESS_G_SPIN},
    {Brightness, 2, IDC_COLOR_BRIGHTNESS_B_LABEL, IDC_COLOR_BRIGHTNESS_B_TRACK,
     IDC_COLOR_BRIGHTNESS_B_EDIT, IDC_COLOR_BRIGHTNESS_B_SPIN},
    {Contrast, 0, IDC_COLOR_CONTRAST_R_LABEL, IDC_COLOR_CONTRAST_R_TRACK, IDC_COLOR_CONTRAST_R_EDIT,
     IDC_COLOR_CONTRAST_R_SPIN},
    {Contrast, 1, IDC_COLOR_CONTRAST_G_LABEL, IDC_COLOR_CONTRAST_G_TRACK, IDC_COLOR_CONTRAST_G_EDIT,
     IDC_COLOR_CONTRAST_G_SPIN},
    {Contrast, 2, IDC_COLOR_CONTRAST_B_LABEL, IDC_COLOR_CONTRAST_B_TRACK, IDC_COLOR_CONTRAST_B_EDIT,
     IDC_COLOR_CONTRAST_B_SPIN},
};

// Every control of the template but the rows and the four ramp places.
constexpr int kOtherControls[] = {
    IDC_COLOR_ADJUST,
    IDC_COLOR_GAMMA_GROUP,
    IDC_COLOR_GAMMA_LOW,
    IDC_COLOR_GAMMA_HIGH,
    IDC_COLOR_GAMMA_SAME,
    IDC_COLOR_BRIGHTNESS_GROUP,
    IDC_COLOR_BRIGHTNESS_LOW,
    IDC_COLOR_BRIGHTNESS_HIGH,
    IDC_COLOR_BRIGHTNESS_SAME,
    IDC_COLOR_CONTRAST_GROUP,
    IDC_COLOR_CONTRAST_LOW,
    IDC_COLOR_CONTRAST_HIGH,
    IDC_COLOR_CONTRAST_SAME,
    IDC_COLOR_FINE_ADJUST,
    IDC_COLOR_DEFAULTS,
    IDC_COLOR_LOAD,
    IDC_COLOR_SAVE,
};

// These stay usable while Adjust is clear: the fine adjustment and the file
// are not switched by the Adjust box.
constexpr int kAlwaysEnabled[] = {IDC_COLOR_ADJUST, IDC_COLOR_FINE_ADJUST, IDC_COLOR_LOAD,
                                  IDC_COLOR_SAVE};

struct Ramp {
    WORD resourceId;
    int placeId;
};

constexpr WORD kRampType = 2000;
constexpr Ramp kRamps[] = {{143, IDC_COLOR_RAMP_RED},
                           {144, IDC_COLOR_RAMP_GREEN},
                           {145, IDC_COLOR_RAMP_BLUE},
                           {146, IDC_COLOR_RAMP_GREY}};

SHORT& Value(BasicAdjustSettings& basic, const ValueRow& row) {
    switch (row.group) {
    case Gamma:
        return basic.gamma[row.channel];
    case Brightness:
        return basic.brightness[row.channel];
    default:
        return basic.contrast[row.channel];
    }
}

BYTE& SameFlag(BasicAdjustSettings& basic, Group group) {
    switch (group) {
    case Gamma:
        return basic.gammaSame;
    case Brightness:
        return basic.brightnessSame;
    default:
        return basic.contrastSame;
    }
}

const ValueRow* RowOfEdit(int id) {
    for (const ValueRow& row : kRows) {
        if (row.edit == id)
            return &row;
    }
    return nullptr;
}

const ValueRow* RowOfTrackBar(int id) {
    for (const ValueRow& row : kRows) {
        if (row.trackBar == id)
            return &row;
    }
    return nullptr;
}

const ValueRow& RowOf(Group group, int channel) {
    return kRows[group * 3 + channel];
}

int Clamp(int value, const GroupInfo& info) {
    return std::clamp(value, info.low, info.high);
}

bool Contains(const int* first, const int* last, int id) {
    return std::find(first, last, id) != last;
}

// A 24-bit ramp as a whole BMP file, checked against its own headers so a
// damaged resource is skipped instead of read past its end.
const BITMAPINFOHEADER* RampHeader(std::vector<BYTE>& bitmap) {
    constexpr size_t kFileHeaderSize = 14;
    if (bitmap.size() < kFileHeaderSize + sizeof(BITMAPINFOHEADER))
        return nullptr;
    auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bitmap.data() + kFileHeaderSize);
    if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biBitCount != 24 ||
        header->biWidth <= 0 || header->biHeight <= 0)
        return nullptr;
    const size_t stride = (static_cast<size_t>(header->biWidth) * 3 + 3) & ~size_t{3};
    const size_t pixels = kFileHeaderSize + header->biSize;
    if (pixels > bitmap.size() ||
        (bitmap.size() - pixels) / stride < static_cast<size_t>(header->biHeight))
        return nullptr;
    return header;
}

} // namespace

// Without memory for the builder the page is not Ready and the sheet
// refuses it; nothing is thrown towards the common UI.
ColorAdjustPage::ColorAdjustPage()
    : builder(new (std::nothrow) ToneCurveBuilder(kGammaTablesIdUi)) {
    templateId = IDD_COLOR_ADJUST;
    ResetBasicAdjust(basic);
    ResetFineAdjust(fine);
}

ColorAdjustPage::~ColorAdjustPage() {
    delete builder;
}

bool ColorAdjustPage::CanChange() const {
    return sheet == nullptr || sheet->canChange;
}

void ColorAdjustPage::CopyBasicToBuilder() {
    if (BasicWork* work = builder->Basic())
        work->settings = basic;
}

BOOL ColorAdjustPage::OnInitDialog() {
    for (const ValueRow& row : kRows)
        SendDlgItemMessageW(hwnd, row.edit, EM_LIMITTEXT, kGroups[row.group].editLimit, 0);

    const PrivateDevMode* devMode = holder != nullptr ? holder->DevMode() : nullptr;
    if (devMode != nullptr) {
        basic = devMode->colorAdjust.basicAdjust;
        fine = devMode->colorAdjust.fineAdjust;
    }
    builder->SetBasic(basic, ResourceModule::Get());

    for (const ValueRow& row : kRows) {
        const GroupInfo& info = kGroups[row.group];
        SendDlgItemMessageW(hwnd, row.upDown, UDM_SETRANGE32, info.low, info.high);
        SendDlgItemMessageW(hwnd, row.trackBar, TBM_SETRANGE, TRUE, MAKELONG(info.low, info.high));
        SendDlgItemMessageW(hwnd, row.trackBar, TBM_SETTICFREQ, info.tickFrequency, 0);
        SendDlgItemMessageW(hwnd, row.trackBar, TBM_SETPAGESIZE, 0, 1);
    }

    RECT first;
    RECT last;
    ControlRect(kRamps[0].placeId, &first);
    ControlRect(kRamps[std::size(kRamps) - 1].placeId, &last);
    previewRect = {first.left, first.top, last.right, last.bottom};

    if (!CanChange()) {
        for (const ValueRow& row : kRows) {
            for (int id : {row.label, row.trackBar, row.edit, row.upDown})
                EnableWindow(GetDlgItem(hwnd, id), FALSE);
        }
        for (int id : kOtherControls)
            EnableWindow(GetDlgItem(hwnd, id), FALSE);
    }
    return TRUE;
}

BOOL ColorAdjustPage::ExchangeData(bool fromControls) {
    if (fromControls) {
        basic.enabled = IsDlgButtonChecked(hwnd, IDC_COLOR_ADJUST) == BST_CHECKED;
        for (Group group : {Gamma, Brightness, Contrast})
            SameFlag(basic, group) =
                IsDlgButtonChecked(hwnd, kGroups[group].sameBox) == BST_CHECKED;
        // Clamped as typing clamps the track bars: a value the page keeps
        // is always one its controls can show, so a file saved before the
        // page was left never holds a stray typed number.
        for (const ValueRow& row : kRows) {
            const int typed = static_cast<SHORT>(GetDlgItemInt(hwnd, row.edit, nullptr, TRUE));
            Value(basic, row) = static_cast<SHORT>(Clamp(typed, kGroups[row.group]));
        }
    } else {
        // The controls only echo the page's own values here; the change
        // notifications they send must not mark the page changed (opening
        // the page would enable Apply). Callers that do change the values
        // notify the sheet themselves.
        refreshing = true;
        CheckDlgButton(hwnd, IDC_COLOR_ADJUST, basic.enabled ? BST_CHECKED : BST_UNCHECKED);
        for (Group group : {Gamma, Brightness, Contrast})
            CheckDlgButton(hwnd, kGroups[group].sameBox,
                           SameFlag(basic, group) ? BST_CHECKED : BST_UNCHECKED);
        // Each value is read again as its row comes up: the red row's Same
        // rule may just have set the green and blue ones.
        for (const ValueRow& row : kRows) {
            const SHORT value = Value(basic, row);
            SendDlgItemMessageW(hwnd, row.trackBar, TBM_SETPOS, TRUE, value);
            SendDlgItemMessageW(hwnd, row.upDown, UDM_SETPOS32, 0, value);
        }
        refreshing = false;
    }
    CopyBasicToBuilder();
    ApplyEnablingRules();
    return TRUE;
}

void ColorAdjustPage::ApplyEnablingRules() {
    if (!CanChange())
        return;
    const bool adjust = IsDlgButtonChecked(hwnd, IDC_COLOR_ADJUST) == BST_CHECKED;
    const int* always = std::begin(kAlwaysEnabled);
    const int* alwaysEnd = std::end(kAlwaysEnabled);
    for (int id : kOtherControls) {
        if (!Contains(always, alwaysEnd, id))
            EnableWindow(GetDlgItem(hwnd, id), adjust);
    }
    for (const ValueRow& row : kRows) {
        bool enable = adjust;
        if (adjust && row.channel != 0)
            enable = IsDlgButtonChecked(hwnd, kGroups[row.group].sameBox) != BST_CHECKED;
        EnableWindow(GetDlgItem(hwnd, row.label), adjust);
        for (int id : {row.trackBar, row.edit, row.upDown})
            EnableWindow(GetDlgItem(hwnd, id), enable);
    }
}

void ColorAdjustPage::OnEditChanged(int editId) {
    const ValueRow* row = RowOfEdit(editId);
    if (row == nullptr)
        return;
    // The edit keeps what was typed; the track bar and the member take the
    // nearest value in range ("-" alone reads as 0).
    const int typed = static_cast<SHORT>(GetDlgItemInt(hwnd, row->edit, nullptr, TRUE));
    const SHORT value = static_cast<SHORT>(Clamp(typed, kGroups[row->group]));
    SendDlgItemMessageW(hwnd, row->trackBar, TBM_SETPOS, TRUE, value);
    InvalidatePreview();
    Value(basic, *row) = value;
    if (row->channel == 0)
        ApplySameRule(row->group);
}

// The curves never look at the Same flags: green and blue follow red only
// because the page copies red into them.
void ColorAdjustPage::ApplySameRule(int group) {
    if (IsDlgButtonChecked(hwnd, kGroups[group].sameBox) != BST_CHECKED)
        return;
    const Group g = static_cast<Group>(group);
    const int red = static_cast<int>(GetDlgItemInt(hwnd, RowOf(g, 0).edit, nullptr, TRUE));
    for (int channel : {1, 2})
        SendDlgItemMessageW(hwnd, RowOf(g, channel).upDown, UDM_SETPOS32, 0, red);
}

BOOL ColorAdjustPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code == EN_CHANGE && RowOfEdit(id) != nullptr) {
        OnEditChanged(id);
    } else if (code != BN_CLICKED) {
        return PropertyPage::OnCommand(wParam, lParam);
    } else if (id == kGroups[Gamma].sameBox || id == kGroups[Brightness].sameBox ||
               id == kGroups[Contrast].sameBox) {
        const int group = id == kGroups[Gamma].sameBox        ? Gamma
                          : id == kGroups[Brightness].sameBox ? Brightness
                                                              : Contrast;
        ApplySameRule(group);
        ApplyEnablingRules();
    } else if (id == IDC_COLOR_ADJUST) {
        basic.enabled = IsDlgButtonChecked(hwnd, IDC_COLOR_ADJUST) == BST_CHECKED;
        ApplyEnablingRules();
        InvalidatePreview();
    } else if (id == IDC_COLOR_FINE_ADJUST) {
        RunFineAdjust();
    } else if (id == IDC_COLOR_DEFAULTS) {
        SetDefaults();
    } else if (id == IDC_COLOR_LOAD) {
        if (LoadFromFile())
            NotifyChanged();
        return TRUE;
    } else if (id == IDC_COLOR_SAVE) {
        SaveToFile();
        return TRUE;
    } else {
        return PropertyPage::OnCommand(wParam, lParam);
    }
    if (!refreshing)
        NotifyChanged();
    return TRUE;
}

BOOL ColorAdjustPage::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_HSCROLL && lParam != 0) {
        const ValueRow* row = RowOfTrackBar(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
        if (row != nullptr) {
            // The up-down rewrites its edit, whose EN_CHANGE does the rest.
            const LRESULT position = SendDlgItemMessageW(hwnd, row->trackBar, TBM_GETPOS, 0, 0);
            SendDlgItemMessageW(hwnd, row->upDown, UDM_SETPOS32, 0, position);
            NotifyChanged();
            return TRUE;
        }
    }
    return PropertyPage::DialogProc(window, message, wParam, lParam);
}

// The editor works on a copy; only OK brings its curves back. The preview
// shows the basic adjustment alone, so it stays as it is.
void ColorAdjustPage::RunFineAdjust() {
    FineAdjustDialog editor(nullptr);
    editor.Settings() = fine;
    if (editor.Run(hwnd))
        fine = editor.Settings();
}

void ColorAdjustPage::SetDefaults() {
    basic.gammaSame = 1;
    basic.brightnessSame = 1;
    basic.contrastSame = 1;
    for (const ValueRow& row : kRows)
        Value(basic, row) = 0;
    ExchangeData(false);
    InvalidatePreview();
}

LRESULT ColorAdjustPage::OnKillActive() {
    for (const ValueRow& row : kRows) {
        const GroupInfo& info = kGroups[row.group];
        const int typed = static_cast<int>(GetDlgItemInt(hwnd, row.edit, nullptr, TRUE));
        if (typed >= info.low && typed <= info.high)
            continue;
        SendDlgItemMessageW(hwnd, row.upDown, UDM_SETPOS32, 0, Clamp(typed, info));
        HWND edit = GetDlgItem(hwnd, row.edit);
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        MessageBeep(MB_ICONQUESTION);
        return TRUE;
    }
    return FALSE;
}

LRESULT ColorAdjustPage::OnApply() {
    PrivateDevMode* devMode = holder != nullptr ? holder->DevMode() : nullptr;
    if (devMode != nullptr) {
        // The builder holds basic as the last ExchangeData left it; without
        // a working copy of its own the page's basic is the same thing.
        devMode->colorAdjust.basicAdjust = basic;
        builder->GetBasic(devMode->colorAdjust.basicAdjust);
        devMode->colorAdjust.fineAdjust = fine;
    }
    if (sheet != nullptr)
        SetSheetResult(sheet->pageHandles[2]);
    return PSNRET_NOERROR;
}

void ColorAdjustPage::InvalidatePreview() {
    InvalidateRect(hwnd, &previewRect, FALSE);
}

void ColorAdjustPage::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    const HMODULE module = ResourceModule::Get();
    CopyBasicToBuilder();
    builder->RecomputeBasic(module);
    for (const Ramp& ramp : kRamps)
        DrawRamp(dc, module, ramp.resourceId, ramp.placeId);
    EndPaint(hwnd, &paint);
}

// The ramp is copied before it is mapped: the resource itself is read-only.
// A ramp that is missing or damaged draws nothing.
void ColorAdjustPage::DrawRamp(HDC dc, HMODULE module, WORD rampId, int placeId) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(rampId), MAKEINTRESOURCEW(kRampType));
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const BYTE* bytes =
        loaded != nullptr ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    if (bytes == nullptr)
        return;
    // Without memory for the copy the ramp stays blank rather than an
    // exception leaving the window procedure.
    std::vector<BYTE> bitmap;
    try {
        bitmap.assign(bytes, bytes + SizeofResource(module, found));
    } catch (const std::bad_alloc&) {
        return;
    }
    const BITMAPINFOHEADER* header = RampHeader(bitmap);
    if (header == nullptr)
        return;
    BYTE* pixels = bitmap.data() + 14 + header->biSize;
    builder->ApplyBasicToBitmap(header, pixels);

    RECT place;
    ControlRect(placeId, &place);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, place.left, place.top, place.right - place.left, place.bottom - place.top, 0,
                  0, header->biWidth, header->biHeight, pixels,
                  reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
}

BOOL ColorAdjustPage::LoadFromFile() {
    const HMODULE module = ResourceModule::Get();
    WCHAR path[MAX_PATH];
    if (!AskColorAdjustFileName(hwnd, module, ColorAdjustFileDialog::Load, path))
        return FALSE;
    // Read into copies, so a bad file leaves the page as it was.
    BasicAdjustSettings loadedBasic = basic;
    FineAdjustSettings loadedFine = fine;
    switch (ReadColorAdjustFile(path, loadedBasic, loadedFine)) {
    case ColorAdjustReadResult::NotOpened:
        return FALSE;
    case ColorAdjustReadResult::NotRecord:
        ShowColorAdjustReadError(hwnd, module);
        return FALSE;
    case ColorAdjustReadResult::Loaded:
        break;
    }
    // Values are taken as the file holds them; showing them through the
    // controls brings them into the page's ranges, as typing would.
    basic = loadedBasic;
    fine = loadedFine;
    builder->SetBasic(basic, module);
    ExchangeData(false);
    InvalidatePreview();
    return TRUE;
}

void ColorAdjustPage::SaveToFile() {
    const HMODULE module = ResourceModule::Get();
    WCHAR path[MAX_PATH];
    if (!AskColorAdjustFileName(hwnd, module, ColorAdjustFileDialog::Save, path))
        return;
    ExchangeData(true);
    ColorAdjustRecord record;
    PackRecord(basic, fine, module, record);
    if (!WriteColorAdjustFile(path, record))
        ShowColorAdjustWriteError(hwnd, module);
}
