/*
 * Each action looks up its control, sends or posts it messages, and then drains the thread's queue
 * so that the effects are complete on return. Where Windows sends no notification for a change
 * made by message, as with list selections and track bars, the parent is notified here by hand.
 * Pump is the shared last step, and it routes each message through the dialog manager of the
 * top-level window it belongs to. Read-only queries skip both the usability check and the pumping.
 */
#include "UserActions.h"

#include <commctrl.h>
#include <prsht.h>

#include <vector>

namespace user {
namespace {

// IsWindowVisible also looks at the ancestors, so a control on a property page that is not the
// selected one is refused too.
HWND UsableControl(HWND dialog, int controlId) {
    HWND control = GetDlgItem(dialog, controlId);
    if (control == nullptr || !IsWindowEnabled(control) || !IsWindowVisible(control))
        return nullptr;
    return control;
}

bool HasClass(HWND window, const wchar_t* name) {
    wchar_t found[64] = {};
    GetClassNameW(window, found, 64);
    return lstrcmpiW(found, name) == 0;
}

// Plain dialogs share the class #32770, so only the tab control tells a sheet from them.
bool IsPropertySheet(HWND window) {
    // A sheet answers PSM_GETCURRENTPAGEHWND; its tab control is its child.
    return window != nullptr && HasClass(window, L"#32770") &&
           GetDlgItem(window, 0x3020) != nullptr; // the sheet's tab control
}

// CB_SETCURSEL and LB_SETCURSEL change the selection without telling the parent, so a page would
// miss the pick without this WM_COMMAND.
void Notify(HWND control, int code) {
    HWND parent = GetParent(control);
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                 reinterpret_cast<LPARAM>(control));
}

bool PressSheetButton(HWND sheet, int id) {
    bool pressed = Click(sheet, id);
    // Click returns before its own Pump when the button is unusable; this one runs the waiting
    // messages in that case too.
    Pump();
    return pressed;
}

} // namespace

void Pump() {
    MSG message;
    // Bounded: a page that keeps posting to itself must not hang a test.
    for (int i = 0; i < 10000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
        // A page is a child dialog of its sheet, so the root is needed to find the window whose
        // dialog manager handles keys. Thread messages have no window and go straight to dispatch.
        HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        bool handled = false;
        if (IsPropertySheet(root))
            handled =
                SendMessageW(root, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&message)) != 0;
        else if (root != nullptr && HasClass(root, L"#32770"))
            handled = IsDialogMessageW(root, &message) != FALSE;
        // The dialog manager has already translated and dispatched what it handled; doing it again
        // would deliver the message twice.
        if (!handled) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

bool Click(HWND dialog, int controlId) {
    HWND button = UsableControl(dialog, controlId);
    if (button == nullptr)
        return false;
    SendMessageW(button, BM_CLICK, 0, 0);
    Pump();
    return true;
}

bool PickListEntry(HWND dialog, int controlId, int index) {
    HWND list = UsableControl(dialog, controlId);
    if (list == nullptr)
        return false;
    bool combo = HasClass(list, L"ComboBox");
    LRESULT count = SendMessageW(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    // An empty list counts 0 and an error gives -1, so either refuses index 0 here.
    if (index < 0 || index >= count)
        return false;
    SendMessageW(list, combo ? CB_SETCURSEL : LB_SETCURSEL, index, 0);
    Notify(list, combo ? CBN_SELCHANGE : LBN_SELCHANGE);
    Pump();
    return true;
}

bool PickListEntry(HWND dialog, int controlId, const std::string& text) {
    HWND list = GetDlgItem(dialog, controlId);
    if (list == nullptr)
        return false;
    bool combo = HasClass(list, L"ComboBox");
    std::wstring wide = Wide(text);
    // Starting at -1 searches from the first entry, ignoring case but matching the whole text. No
    // match gives a negative index; usability is left to the index overload.
    LRESULT index = SendMessageW(list, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT,
                                 static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wide.c_str()));
    return index >= 0 && PickListEntry(dialog, controlId, static_cast<int>(index));
}

bool TypeText(HWND dialog, int controlId, const std::string& text) {
    HWND edit = UsableControl(dialog, controlId);
    if (edit == nullptr)
        return false;
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    std::wstring wide = Wide(text);
    if (wide.empty()) {
        // Deleting the selection is what a user does to empty the field.
        SendMessageW(edit, WM_CHAR, VK_BACK, 1);
    }
    // Each UTF-16 unit goes separately, so a character outside the BMP takes two messages. The
    // first one replaces the selected text.
    for (wchar_t c : wide)
        SendMessageW(edit, WM_CHAR, c, 1);
    Pump();
    return true;
}

bool MoveTrackBar(HWND dialog, int controlId, int position) {
    HWND bar = UsableControl(dialog, controlId);
    if (bar == nullptr)
        return false;
    UINT scroll = (GetWindowLongW(bar, GWL_STYLE) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    HWND parent = GetParent(bar);
    auto lParam = reinterpret_cast<LPARAM>(bar);
    SendMessageW(bar, TBM_SETPOS, TRUE, position);
    // The bar may have clamped the position to its range.
    auto pos = static_cast<WORD>(SendMessageW(bar, TBM_GETPOS, 0, 0));
    // The bar has already moved, so a handler that reads TBM_GETPOS sees the new value. Only the
    // two thumb codes carry the position in the high word; TB_ENDTRACK carries 0.
    SendMessageW(parent, scroll, MAKEWPARAM(TB_THUMBTRACK, pos), lParam);
    SendMessageW(parent, scroll, MAKEWPARAM(TB_THUMBPOSITION, pos), lParam);
    SendMessageW(parent, scroll, MAKEWPARAM(TB_ENDTRACK, 0), lParam);
    Pump();
    return true;
}

bool ClickUpDown(HWND dialog, int upDownId, bool up) {
    HWND arrows = UsableControl(dialog, upDownId);
    if (arrows == nullptr)
        return false;
    RECT r;
    GetClientRect(arrows, &r);
    bool across = (GetWindowLongW(arrows, GWL_STYLE) & UDS_HORZ) != 0;
    // The middle of the chosen arrow: up is the upper half, or the right
    // half of a horizontal control.
    int x = across ? (up ? r.right * 3 / 4 : r.right / 4) : r.right / 2;
    // A vertical control 16 wide and 20 high gives (8, 5) for up and (8, 15) for down.
    int y = across ? r.bottom / 2 : (up ? r.bottom / 4 : r.bottom * 3 / 4);
    SendMessageW(arrows, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(arrows, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Pump();
    return true;
}

bool PressOK(HWND sheet) {
    return PressSheetButton(sheet, IDOK);
}
bool PressApply(HWND sheet) {
    return PressSheetButton(sheet, 0x3021);
} // the sheet's Apply
bool PressCancel(HWND sheet) {
    return PressSheetButton(sheet, IDCANCEL);
}

void PressKey(HWND window, UINT virtualKey) {
    HWND focus = GetFocus();
    HWND target = focus != nullptr && (focus == window || IsChild(window, focus)) ? focus : window;
    UINT scan = MapVirtualKeyW(virtualKey, 0);
    // Posted because sent messages bypass the queue and so Pump's dialog handling. The low word is
    // a repeat count of 1, with the scan code from bit 16; the key-up adds the previous-down and
    // release bits. Escape, scan code 1, gives 0x00010001 and then 0xC0010001.
    PostMessageW(target, WM_KEYDOWN, virtualKey, 1 | (scan << 16));
    PostMessageW(target, WM_KEYUP, virtualKey, 1 | (scan << 16) | 0xC0000000u);
    Pump();
}

void PressEscape(HWND window) {
    PressKey(window, VK_ESCAPE);
}
void PressEnter(HWND window) {
    PressKey(window, VK_RETURN);
}

bool IsChecked(HWND dialog, int controlId) {
    // The indeterminate state of a three-state box counts as not checked.
    return IsDlgButtonChecked(dialog, controlId) == BST_CHECKED;
}

bool IsEnabled(HWND dialog, int controlId) {
    HWND control = GetDlgItem(dialog, controlId);
    return control != nullptr && IsWindowEnabled(control);
}

std::string Selection(HWND dialog, int controlId) {
    HWND list = GetDlgItem(dialog, controlId);
    if (list == nullptr)
        return {};
    bool combo = HasClass(list, L"ComboBox");
    LRESULT index = SendMessageW(list, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
    if (index < 0)
        return {};
    LRESULT length = SendMessageW(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, index, 0);
    // The reported length leaves out the terminator, which the list writes as well.
    std::vector<wchar_t> text(length + 1);
    SendMessageW(list, combo ? CB_GETLBTEXT : LB_GETTEXT, index,
                 reinterpret_cast<LPARAM>(text.data()));
    return Utf8(text.data());
}

int TrackBarPosition(HWND dialog, int controlId) {
    return static_cast<int>(SendDlgItemMessageW(dialog, controlId, TBM_GETPOS, 0, 0));
}

std::wstring Wide(const std::string& utf8) {
    // The first call only measures. With an explicit length no terminator is counted, so the
    // string gets exactly n units; empty input gives 0 and an empty result.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8(const wchar_t* wide, int length) {
    // A negative length means null-terminated text; an explicit one is converted in full, even
    // past a null.
    if (length < 0)
        length = lstrlenW(wide);
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, out.data(), n, nullptr, nullptr);
    return out;
}

std::string Text(HWND window) {
    int length = GetWindowTextLengthW(window);
    std::vector<wchar_t> buffer(length + 1);
    // The length asked for beforehand may be larger than the real one, so the count actually
    // copied replaces it.
    length = GetWindowTextW(window, buffer.data(), length + 1);
    return Utf8(buffer.data(), length);
}

std::string Text(HWND dialog, int controlId) {
    return Text(GetDlgItem(dialog, controlId));
}

} // namespace user
