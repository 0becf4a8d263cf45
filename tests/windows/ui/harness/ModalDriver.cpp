/*
 * Runs a callback against a dialog while the caller is blocked in the dialog's own message loop,
 * which dispatches the thread timer set here. The constructor notes the thread's existing windows,
 * and ticks then look for a new visible dialog, act on it once and afterwards only watch the
 * deadline. The static timer callback finds its object through the per-thread active pointer,
 * which the destructor hands back to the outer driver.
 */
#include "ModalDriver.h"

namespace {

thread_local ModalDriver* active = nullptr;

BOOL CALLBACK CollectWindow(HWND window, LPARAM into) {
    reinterpret_cast<std::set<HWND>*>(into)->insert(window);
    return TRUE;
}

std::set<HWND> ThreadWindows() {
    std::set<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

bool IsDialogWindow(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return lstrcmpW(name, L"#32770") == 0;
}

} // namespace

ModalDriver::ModalDriver(std::function<void(HWND)> act, DWORD limitMs)
    : action(std::move(act)), before(ThreadWindows()), deadline(GetTickCount() + limitMs) {
    // Drivers nest (a dialog opened from a dialog): the newest one ticks.
    outer = active;
    active = this;
    timer = SetTimer(nullptr, 0, 20, &ModalDriver::Tick);
}

ModalDriver::~ModalDriver() {
    if (timer != 0)
        KillTimer(nullptr, timer);
    if (active == this)
        active = outer;
}

void CALLBACK ModalDriver::Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (active != nullptr)
        active->OnTick();
}

void ModalDriver::OnTick() {
    // The action may pump messages itself; a tick inside it must wait.
    if (running)
        return;
    if (dialog == nullptr) {
        for (HWND window : ThreadWindows()) {
            if (!before.count(window) && IsDialogWindow(window) && IsWindowVisible(window)) {
                dialog = window;
                break;
            }
        }
    }
    // Finding the dialog and acting on it happen in the same tick; ran keeps later ticks from
    // repeating the action.
    if (dialog != nullptr && !ran) {
        running = true;
        ran = true;
        action(dialog);
        running = false;
        return;
    }
    // The signed difference survives the tick counter's wrap: with a deadline of 0x10 and a count
    // of 0xFFFFFFF0 it is -32, so not yet due.
    if (static_cast<LONG>(GetTickCount() - deadline) > 0) {
        if (dialog != nullptr && IsWindow(dialog)) {
            timedOut = true;
            EndDialog(dialog, -2);
        }
        KillTimer(nullptr, timer);
        timer = 0;
    }
}
