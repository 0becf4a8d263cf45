// Drives a modal dialog while DialogBoxParamW runs its own message loop.
// Construct it before opening the dialog; once a new dialog of this thread
// is shown, the action runs inside the modal loop (from a thread timer) and
// acts on it as a user would. A dialog still open after the time limit is
// ended with -2, so a test never hangs.
//
//   ModalDriver driver([&](HWND box) { text = user::Text(box, IDC_ABOUT_UI_VERSION); user::PressEscape(box); });
//   INT_PTR result = dialog.DoModal(parent);
//   EXPECT_TRUE(driver.Ran());
#pragma once

#include <windows.h>

#include <functional>
#include <set>

class ModalDriver {
public:
    explicit ModalDriver(std::function<void(HWND dialog)> action, DWORD limitMs = 5000);
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    bool Ran() const { return ran; }           // the action saw a dialog
    bool TimedOut() const { return timedOut; } // the dialog had to be ended
    HWND Dialog() const { return dialog; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    void OnTick();

    std::function<void(HWND)> action;
    ModalDriver* outer = nullptr;
    std::set<HWND> before;
    DWORD deadline;
    UINT_PTR timer = 0;
    HWND dialog = nullptr;
    bool ran = false;
    bool running = false;
    bool timedOut = false;
};
