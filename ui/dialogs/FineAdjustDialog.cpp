#include "FineAdjustDialog.h"
#include "FineAdjustDialogIds.h"

#include "CurveOperations.h"
#include "ResourceModule.h"

namespace {

constexpr int kFirstCurveName = 128; // Red, Green, Blue, All Color
constexpr int kGraphSize = 256;

// The ramps are whole BMP files among the DLL's resources.
constexpr WORD kRampType = 2000;
constexpr WORD kFirstRampBitmap = 143; // in the order of their places
constexpr DWORD kBmpFileHeader = 14;

// A press may land this far beside the graph and still reach the end levels,
// so the end points are easy to catch.
constexpr int kPressSlack = 10;

constexpr COLORREF kFullColour[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
constexpr COLORREF kLightColour[3] = {RGB(255, 200, 200), RGB(125, 255, 200), RGB(100, 160, 255)};

int Clamp(int v, int low, int high) {
    return v < low ? low : (v > high ? high : v);
}

// Draws one ramp resource, mapped through the editor's curves, onto place.
void DrawRamp(HDC dc, WORD rampId, const RECT& place, const ToneCurveBuilder& builder) {
    HMODULE module = ResourceModule::Get();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(rampId), MAKEINTRESOURCEW(kRampType));
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
    if (bytes == nullptr || size < kBmpFileHeader + sizeof(BITMAPINFOHEADER))
        return;
    // The curves map a copy: the resource itself is read-only.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    BYTE* copy = block != nullptr ? static_cast<BYTE*>(GlobalLock(block)) : nullptr;
    if (copy == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        return;
    }
    CopyMemory(copy, bytes, size);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(copy + kBmpFileHeader);
    // Only a 24-bit picture whose rows all lie inside the resource is drawn.
    DWORD stride = (static_cast<DWORD>(header->biWidth) * 3 + 3) & ~3u;
    bool sound = header->biSize >= sizeof(BITMAPINFOHEADER) && header->biBitCount == 24 &&
                 header->biWidth > 0 && header->biWidth < 65536 && header->biHeight > 0 &&
                 header->biHeight < 65536 && header->biSize <= size - kBmpFileHeader &&
                 static_cast<unsigned long long>(stride) * header->biHeight <=
                     size - kBmpFileHeader - header->biSize;
    if (sound) {
        builder.ApplyCurvesToBitmap(header, nullptr);
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, place.left, place.top, place.right - place.left, place.bottom - place.top,
                      0, 0, header->biWidth, header->biHeight,
                      copy + kBmpFileHeader + header->biSize,
                      reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
    }
    GlobalUnlock(block);
    GlobalFree(block);
}

} // namespace

FineAdjustDialog::FineAdjustDialog(HINSTANCE instance)
    : DialogBase(instance), builder(kGammaTablesIdUi) {
    templateId = IDD_FINE_ADJUST;
}

BOOL FineAdjustDialog::OnInitDialog() {
    // Without its work buffers the editor has nothing to edit; ending as
    // Cancel leaves the opener's settings as they were.
    if (!builder.IsValid()) {
        EndDialog(hwnd, 2);
        return TRUE;
    }
    builder.LoadCurves(fineSettings);
    adjust = fineSettings.enabled != 0;
    eachColor = fineSettings.eachColor != 0;
    // A colour beyond blue never comes from this editor; red stands in for
    // it rather than a curve that does not exist.
    selectedColor = fineSettings.selectedColor <= CurveBlue ? fineSettings.selectedColor : 0;
    builder.Fine()->selectedColor = selectedColor;

    HWND list = GetDlgItem(hwnd, IDC_FINE_CURVE_LIST);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    int entries = eachColor ? 3 : 4;
    for (int i = 0; i < entries; ++i) {
        WCHAR name[32];
        if (LoadStringW(ResourceModule::Get(), kFirstCurveName + i, name, 32) <= 0)
            name[0] = 0;
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    curveIndex = eachColor ? selectedColor : static_cast<BYTE>(CurveAll);
    pointMode = fineSettings.curves[curveIndex].mode == CurveModeMultiPoint ? 1 : 0;

    PlaceGraph();
    RECT first, last;
    ControlRect(IDC_FINE_RAMP_RED, &first);
    ControlRect(IDC_FINE_RAMP_RED + 3, &last);
    rampRect = {first.left, first.top, last.right, last.bottom};
    dragging = 0;
    return TRUE;
}

// The graph is 256 pixels square whatever the dialog's font, centred on the
// place the template gives it.
void FineAdjustDialog::PlaceGraph() {
    HWND place = GetDlgItem(hwnd, IDC_FINE_GRAPH);
    RECT screen;
    GetWindowRect(place, &screen);
    POINT corner = {(screen.left + screen.right - kGraphSize) / 2,
                    (screen.top + screen.bottom - kGraphSize) / 2};
    ScreenToClient(hwnd, &corner);
    SetWindowPos(place, nullptr, corner.x, corner.y, kGraphSize, kGraphSize,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    curveRect = {corner.x, corner.y, corner.x + kGraphSize, corner.y + kGraphSize};

    // The ramps preview the curves level for level under the graph, so they
    // take its left edge and its 256 pixels whatever the font made of their
    // places; their heights and rows stay the template's.
    for (int id = IDC_FINE_RAMP_RED; id <= IDC_FINE_RAMP_GREY; ++id) {
        RECT ramp;
        ControlRect(id, &ramp);
        SetWindowPos(GetDlgItem(hwnd, id), nullptr, curveRect.left, ramp.top, kGraphSize,
                     ramp.bottom - ramp.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
}

BOOL FineAdjustDialog::ExchangeData(bool fromControls) {
    HWND list = GetDlgItem(hwnd, IDC_FINE_CURVE_LIST);
    if (fromControls) {
        adjust = IsDlgButtonChecked(hwnd, IDC_FINE_ADJUST) == BST_CHECKED;
        eachColor = IsDlgButtonChecked(hwnd, IDC_FINE_EACH_COLOR) == BST_CHECKED;
        LRESULT selection = SendMessageW(list, CB_GETCURSEL, 0, 0);
        LRESULT entries = SendMessageW(list, CB_GETCOUNT, 0, 0);
        if (selection >= 0 && selection < entries && selection < CurveCount)
            curveIndex = static_cast<BYTE>(selection);
        // The hidden buttons always hold one check once the dialog is up;
        // with none the mirrored mode is kept.
        if (UINT checked = CheckedButton(IDC_FINE_MULTI_POINT, IDC_FINE_SINGLE_POINT))
            pointMode = static_cast<SHORT>(IDC_FINE_SINGLE_POINT - checked);
    } else {
        CheckDlgButton(hwnd, IDC_FINE_ADJUST, adjust ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(hwnd, IDC_FINE_EACH_COLOR, eachColor ? BST_CHECKED : BST_UNCHECKED);
        SendMessageW(list, CB_SETCURSEL, curveIndex, 0);
        CheckRadioButton(hwnd, IDC_FINE_MULTI_POINT, IDC_FINE_SINGLE_POINT,
                         pointMode == 1 ? IDC_FINE_MULTI_POINT : IDC_FINE_SINGLE_POINT);
    }
    if (FineWork* fine = builder.Fine()) {
        fine->enabled = adjust;
        fine->eachColor = eachColor;
    }
    ApplyEnabling();
    return TRUE;
}

// OK and Cancel stay usable whatever the switches say.
void FineAdjustDialog::ApplyEnabling() {
    EnableWindow(GetDlgItem(hwnd, IDC_FINE_EACH_COLOR), adjust);
    EnableWindow(GetDlgItem(hwnd, IDC_FINE_CURVE_LIST), adjust && eachColor);
    EnableWindow(GetDlgItem(hwnd, IDC_FINE_GRAPH), adjust);
    EnableWindow(GetDlgItem(hwnd, IDC_FINE_DEFAULTS), adjust);
}

BOOL FineAdjustDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam);
    int code = HIWORD(wParam);
    if (id == IDC_FINE_ADJUST && code == BN_CLICKED) {
        BYTE before = adjust;
        ExchangeData(true);
        if (adjust != before)
            InvalidatePreview();
        return TRUE;
    }
    if (id == IDC_FINE_EACH_COLOR && code == BN_CLICKED) {
        BYTE before = eachColor;
        ExchangeData(true);
        if (eachColor != before)
            RebuildList();
        return TRUE;
    }
    if (id == IDC_FINE_CURVE_LIST && code == CBN_SELCHANGE) {
        ChangeCurve();
        return TRUE;
    }
    if (id == IDC_FINE_DEFAULTS && code == BN_CLICKED) {
        RestoreDefaults();
        return TRUE;
    }
    return DialogBase::OnCommand(wParam, lParam);
}

// The All curve is offered only while one curve serves all colours.
void FineAdjustDialog::RebuildList() {
    HWND list = GetDlgItem(hwnd, IDC_FINE_CURVE_LIST);
    if (!eachColor) {
        if (SendMessageW(list, CB_GETCOUNT, 0, 0) == 3) {
            WCHAR name[32];
            if (LoadStringW(ResourceModule::Get(), kFirstCurveName + CurveAll, name, 32) <= 0)
                name[0] = 0;
            SendMessageW(list, CB_INSERTSTRING, CurveAll, reinterpret_cast<LPARAM>(name));
        }
        SendMessageW(list, CB_SETCURSEL, CurveAll, 0);
    } else {
        SendMessageW(list, CB_DELETESTRING, CurveAll, 0);
        SendMessageW(list, CB_SETCURSEL, selectedColor, 0);
    }
    // Posted, so the curve change runs after the click that caused it.
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_FINE_CURVE_LIST, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
}

void FineAdjustDialog::ChangeCurve() {
    ExchangeData(true);
    FineWork* fine = builder.Fine();
    if (fine == nullptr)
        return;
    if (eachColor && curveIndex <= CurveBlue) {
        selectedColor = curveIndex;
        fine->selectedColor = curveIndex;
    }
    pointMode = fine->curves[curveIndex].mode == CurveModeMultiPoint ? 1 : 0;
    ExchangeData(false);
    builder.RecomputeCurve(curveIndex);
    ResetReadouts();
    InvalidatePreview();
}

// Four identity curves with the adjustment on and the All curve shown;
// Cancel still discards them, since the opener reads nothing back then.
void FineAdjustDialog::RestoreDefaults() {
    fineSettings.eachColor = 0;
    fineSettings.selectedColor = 0;
    fineSettings.enabled = 1;
    for (CurveSettings& curve : fineSettings.curves)
        ResetCurve(curve);
    builder.LoadCurves(fineSettings);
    adjust = 1;
    eachColor = 0;
    selectedColor = 0;
    curveIndex = CurveAll;
    ResetReadouts();
    ExchangeData(false);
    RebuildList();
    InvalidatePreview();
}

void FineAdjustDialog::ResetReadouts() {
    SetDlgItemTextW(hwnd, IDC_FINE_INPUT_LEVEL, L"-");
    SetDlgItemTextW(hwnd, IDC_FINE_OUTPUT_LEVEL, L"-");
}

void FineAdjustDialog::InvalidatePreview() {
    InvalidateRect(hwnd, &curveRect, FALSE);
    InvalidateRect(hwnd, &rampRect, FALSE);
}

void FineAdjustDialog::OnOK() {
    // A drag still held (Enter pressed with the button down) ends here.
    if (dragging) {
        dragging = 0;
        ReleaseCapture();
    }
    builder.StoreCurves(fineSettings);
    EndDialog(hwnd, 1);
}

void FineAdjustDialog::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    DrawGraph(dc, true);
    DrawRamps(dc);
    EndPaint(hwnd, &paint);
}

BOOL FineAdjustDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    POINT position = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
    switch (message) {
    case WM_MOUSEMOVE:
        OnMouseMove(wParam, &position);
        return TRUE;
    case WM_LBUTTONDOWN:
        OnLButtonDown(wParam, &position);
        return TRUE;
    case WM_LBUTTONUP:
        OnLButtonUp(wParam, &position);
        return TRUE;
    case WM_CAPTURECHANGED:
        // Capture taken away mid-drag (another window, a key): the release
        // will never come, so the drag ends here rather than follow a
        // pointer whose button is up.
        if (reinterpret_cast<HWND>(lParam) != hwnd)
            dragging = 0;
        return FALSE;
    default:
        return DialogBase::DialogProc(window, message, wParam, lParam);
    }
}

void FineAdjustDialog::OnLButtonDown(WPARAM, const POINT* position) {
    if (!adjust || position == nullptr)
        return;
    dragging = Press(*position) ? 1 : 0;
    if (dragging)
        SetCapture(hwnd);
}

void FineAdjustDialog::OnMouseMove(WPARAM, const POINT* position) {
    if (dragging && position != nullptr)
        Drag(*position);
}

void FineAdjustDialog::OnLButtonUp(WPARAM, const POINT*) {
    if (!dragging)
        return;
    dragging = 0;
    ReleaseCapture();
}

bool FineAdjustDialog::Press(const POINT& position) {
    int x = position.x - curveRect.left;
    int y = curveRect.top - position.y + 255;
    if (x < -kPressSlack || x > 255 + kPressSlack || y < 0 || y > 256)
        return false;
    CurveWork* curve = builder.Curve(curveIndex);
    if (curve == nullptr)
        return false;
    x = Clamp(x, 0, 255);
    y = Clamp(y, 0, 255);
    HDC dc = GetDC(hwnd);
    EraseCurve(dc, curve->mode != 0);
    // A curve that already holds 255 points has no room for another: the
    // press is refused and the curve stays as drawn, with no drag.
    bool started = PressAt(builder, curveIndex, x, y);
    DrawGraph(dc, false);
    if (started)
        ShowLevels(curve->dragX, curve->dragY, false);
    ReleaseDC(hwnd, dc);
    return started;
}

void FineAdjustDialog::Drag(const POINT& position) {
    int x = Clamp(position.x - curveRect.left, 0, 255);
    int y = Clamp(curveRect.top - position.y + 255, 0, 255);
    CurveWork* curve = builder.Curve(curveIndex);
    if (curve == nullptr)
        return;
    HDC dc = GetDC(hwnd);
    EraseCurve(dc, true);
    DragTo(builder, curveIndex, x, y);
    DrawGraph(dc, false);
    DrawRamps(dc);
    ShowLevels(curve->dragX, curve->dragY, true);
    ReleaseDC(hwnd, dc);
}

void FineAdjustDialog::ShowLevels(int x, int y, bool asSigned) {
    WCHAR text[16];
    wsprintfW(text, asSigned ? L"%d" : L"%u", x);
    SetDlgItemTextW(hwnd, IDC_FINE_INPUT_LEVEL, text);
    wsprintfW(text, asSigned ? L"%d" : L"%u", y);
    SetDlgItemTextW(hwnd, IDC_FINE_OUTPUT_LEVEL, text);
}

POINT FineAdjustDialog::PixelOf(int x, int y) const {
    return {curveRect.left + x, curveRect.top + 255 - y};
}

// The white pen and brush paint the shown curve over; the graph drawn again
// without its background then restores whatever that took of the frame,
// the grid and the other curves.
void FineAdjustDialog::EraseCurve(HDC dc, bool markers) {
    int saved = SaveDC(dc);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DrawCurve(dc, curveIndex, markers);
    RestoreDC(dc, saved);
}

void FineAdjustDialog::DrawGraph(HDC dc, bool background) {
    int saved = SaveDC(dc);
    HPEN solid = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    const RECT& r = curveRect;

    // The frame lies just outside the graph, so every level has its pixel.
    SelectObject(dc, solid);
    SelectObject(dc, GetStockObject(background ? WHITE_BRUSH : NULL_BRUSH));
    Rectangle(dc, r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);

    SelectObject(dc, dotted);
    SetBkMode(dc, TRANSPARENT);
    for (int k = 1; k <= 3; ++k) {
        int x = r.left + k * (r.right - r.left) / 4;
        int y = r.top + k * (r.bottom - r.top) / 4;
        MoveToEx(dc, x, r.top, nullptr);
        LineTo(dc, x, r.bottom);
        MoveToEx(dc, r.left, y, nullptr);
        LineTo(dc, r.right, y);
    }

    FineWork* fine = builder.Fine();
    if (adjust && fine != nullptr) {
        bool markers = fine->curves[curveIndex].mode == CurveModeMultiPoint;
        if (!eachColor) {
            SelectObject(dc, solid);
            SelectObject(dc, GetStockObject(BLACK_BRUSH));
            DrawCurve(dc, curveIndex, markers);
        } else {
            for (int c = CurveRed; c <= CurveBlue; ++c) {
                if (c == selectedColor)
                    continue;
                HPEN light = CreatePen(PS_SOLID, 1, kLightColour[c]);
                SelectObject(dc, light);
                DrawCurve(dc, c, false);
                SelectObject(dc, solid);
                DeleteObject(light);
            }
            HPEN pen = CreatePen(PS_SOLID, 1, kFullColour[selectedColor]);
            HBRUSH brush = CreateSolidBrush(kFullColour[selectedColor]);
            SelectObject(dc, pen);
            SelectObject(dc, brush);
            DrawCurve(dc, selectedColor, markers);
            SelectObject(dc, solid);
            SelectObject(dc, GetStockObject(NULL_BRUSH));
            DeleteObject(pen);
            DeleteObject(brush);
        }
    }

    RestoreDC(dc, saved);
    DeleteObject(solid);
    DeleteObject(dotted);
}

void FineAdjustDialog::DrawCurve(HDC dc, int index, bool markers) {
    const CurveWork* curve = builder.Curve(index);
    if (curve == nullptr)
        return;
    HRGN clip = CreateRectRgnIndirect(&curveRect);
    SelectClipRgn(dc, clip);

    POINT at = PixelOf(0, curve->table[0]);
    MoveToEx(dc, at.x, at.y, nullptr);
    for (int i = 1; i < 256; ++i) {
        at = PixelOf(i, curve->table[i]);
        LineTo(dc, at.x, at.y);
    }
    // LineTo leaves out its end pixel; the last level gets its own.
    LineTo(dc, at.x + 1, at.y);

    if (markers) {
        const RECT& r = curveRect;
        int width = r.right - r.left;
        int height = r.bottom - r.top;
        for (int k = 0; k < curve->count; ++k) {
            int left = r.left + (curve->x[k] - 2) * width / 256;
            int right = r.left + (curve->x[k] + 3) * width / 256;
            int lower = r.top + (255 - (curve->y[k] - 3)) * height / 256;
            int upper = r.top + (255 - (curve->y[k] + 2)) * height / 256;
            Rectangle(dc, left, upper, right, lower);
        }
    }

    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
}

void FineAdjustDialog::DrawRamps(HDC dc) {
    for (int i = 0; i < 4; ++i) {
        RECT place;
        ControlRect(IDC_FINE_RAMP_RED + i, &place);
        DrawRamp(dc, static_cast<WORD>(kFirstRampBitmap + i), place, builder);
    }
}
