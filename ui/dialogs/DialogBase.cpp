#include "DialogBase.h"

#include "ResourceModule.h"

#include <prsht.h>

DialogBase::DialogBase(HINSTANCE instance) : dialogProc(&DialogBase::ModalProc) {
    if (instance != nullptr)
        ResourceModule::Set(instance);
}

BOOL DialogBase::ExchangeData(bool) {
    return TRUE;
}

// TRUE lets the dialog manager put the focus on the first control.
BOOL DialogBase::OnInitDialog() {
    return TRUE;
}

void DialogBase::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    OnDraw(dc);
    EndPaint(hwnd, &paint);
}

void DialogBase::OnDraw(HDC) {}

// Only a plain click (or Enter/Escape, which arrive as code 0) ends the
// dialog; focus and other notifications of the two buttons pass.
BOOL DialogBase::OnCommand(WPARAM wParam, LPARAM) {
    if (HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK:
        OnOK();
        return TRUE;
    case IDCANCEL:
        OnCancel();
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL DialogBase::OnNotify(WPARAM, NMHDR* header, LRESULT* result) {
    *result = 0;
    if (header == nullptr)
        return FALSE;
    switch (header->code) {
    case PSN_SETACTIVE:
        // Entering the page: the members follow what the controls show.
        // The page has no say in whether it may be entered.
        ExchangeData(true);
        OnSetActive();
        return TRUE;
    case PSN_KILLACTIVE:
        ExchangeData(true);
        *result = OnKillActive();
        return TRUE;
    case PSN_APPLY:
        *result = OnApply();
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT DialogBase::OnKillActive() {
    return 0;
}

LRESULT DialogBase::OnApply() {
    return PSNRET_NOERROR;
}

void DialogBase::OnOK() {
    EndDialog(hwnd, 1);
}

void DialogBase::OnCancel() {
    EndDialog(hwnd, 2);
}

LRESULT DialogBase::OnSetActive() {
    return 0;
}

INT_PTR DialogBase::DoModal(HWND parent) {
    return DialogBoxParamW(ResourceModule::Get(), MAKEINTRESOURCEW(LOWORD(templateId)), parent,
                           dialogProc, reinterpret_cast<LPARAM>(this));
}

BOOL DialogBase::DialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        BOOL result = OnInitDialog();
        ExchangeData(false);
        return result;
    }
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    case WM_NOTIFY: {
        LRESULT result = 0;
        BOOL handled = OnNotify(wParam, reinterpret_cast<NMHDR*>(lParam), &result);
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return handled;
    }
    case WM_PAINT:
        OnPaint();
        return TRUE;
    default:
        return FALSE;
    }
}

// The dialog procedures are called from user32's frames, which an exception
// cannot unwind: whatever a handler throws (memory, in practice) ends here
// and the message counts as not handled.
static INT_PTR Dispatch(DialogBase* object, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
    try {
        return object->DialogProc(window, message, wParam, lParam);
    } catch (...) {
        return FALSE;
    }
}

INT_PTR DialogBase::Bind(HWND window, DialogBase* object, UINT message, WPARAM wParam,
                         LPARAM lParam) {
    if (object == nullptr)
        return FALSE;
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(object));
    object->hwnd = window;
    return Dispatch(object, window, message, wParam, lParam);
}

// Messages that arrive before WM_INITDIALOG (WM_SETFONT among them) find no
// object yet and are left to the dialog manager.
static DialogBase* ObjectOf(HWND window) {
    return reinterpret_cast<DialogBase*>(GetWindowLongPtrW(window, DWLP_USER));
}

INT_PTR CALLBACK DialogBase::ModalProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG)
        return Bind(window, reinterpret_cast<DialogBase*>(lParam), message, wParam, lParam);
    DialogBase* object = ObjectOf(window);
    return object != nullptr ? Dispatch(object, window, message, wParam, lParam) : FALSE;
}

// A page's WM_INITDIALOG carries the page's PROPSHEETPAGEW, whose lParam is
// the page object.
INT_PTR CALLBACK DialogBase::PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        DialogBase* object =
            page != nullptr ? reinterpret_cast<DialogBase*>(page->lParam) : nullptr;
        return Bind(window, object, message, wParam, lParam);
    }
    DialogBase* object = ObjectOf(window);
    return object != nullptr ? Dispatch(object, window, message, wParam, lParam) : FALSE;
}

UINT DialogBase::CheckedButton(int firstId, int lastId) const {
    for (int id = firstId; id <= lastId; ++id) {
        if (IsDlgButtonChecked(hwnd, id) != 0)
            return static_cast<UINT>(id);
    }
    return 0;
}

void DialogBase::ControlRect(int controlId, RECT* out) const {
    if (!GetWindowRect(GetDlgItem(hwnd, controlId), out)) {
        SetRectEmpty(out);
        return;
    }
    POINT corners[2] = {{out->left, out->top}, {out->right, out->bottom}};
    ScreenToClient(hwnd, &corners[0]);
    ScreenToClient(hwnd, &corners[1]);
    *out = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}
