// DialogBase: binds a dialog window to its object and turns window messages
// into calls of virtual operations. Every window zr80ui shows is one of these.
#pragma once

#include <windows.h>

class DialogBase {
public:
    explicit DialogBase(HINSTANCE instance);
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;

    // The operations, in the order of their slots; descendants append theirs.
    virtual BOOL ExchangeData(bool fromControls);
    virtual BOOL OnInitDialog();
    virtual void OnPaint();
    virtual void OnDraw(HDC dc);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, NMHDR* header, LRESULT* result);
    virtual LRESULT OnKillActive();
    virtual LRESULT OnApply();
    virtual void OnOK();
    virtual void OnCancel();
    virtual LRESULT OnSetActive();
    virtual INT_PTR DoModal(HWND parent);
    virtual BOOL DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Declared after the operations so that their slots keep their order.
    virtual ~DialogBase() = default;

    // The dialog procedures handed to the dialog manager: they find the
    // object of a window in its user slot and pass the message on.
    static INT_PTR CALLBACK ModalProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Returns the id of the first checked button of firstId..lastId, or 0.
    UINT CheckedButton(int firstId, int lastId) const;
    // The control's window rectangle in the dialog's client coordinates.
    void ControlRect(int controlId, RECT* out) const;

    HWND Window() const { return hwnd; }
    UINT TemplateId() const { return templateId; }

protected:
    UINT templateId = 0;
    DLGPROC dialogProc;
    HWND hwnd = nullptr;

private:
    static INT_PTR Bind(HWND window, DialogBase* object, UINT message, WPARAM wParam,
                        LPARAM lParam);
};
