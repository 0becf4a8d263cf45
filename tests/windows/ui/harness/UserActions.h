// Acting as a user on dialogs and property pages: each helper sends the
// messages that Windows sends for that action, then lets the thread's
// messages run, so pages see exactly what a real click or key gives them.
//
// Controls are named by their parent dialog (a page, a modal dialog or the
// sheet) and their control id. A helper returns false when a user could not
// have done it: no such control, or one that is disabled or hidden.
#pragma once

#include <windows.h>

#include <string>

namespace user {

// Clicks a push button, check box or radio button (BM_CLICK: the button's
// own press and release, so auto buttons change state as under the mouse).
bool Click(HWND dialog, int controlId);
// Picks an entry of a drop-down list or list box, by index or by its text
// (UTF-8), as a pick with the mouse: the selection, then CBN_SELCHANGE /
// LBN_SELCHANGE to the parent.
bool PickListEntry(HWND dialog, int controlId, int index);
bool PickListEntry(HWND dialog, int controlId, const std::string& text);
// Types text (UTF-8) into an edit over what it held: focus, select all,
// then one WM_CHAR per character, each giving the parent an EN_CHANGE.
bool TypeText(HWND dialog, int controlId, const std::string& text);
// Moves a track bar to a position as a drag of its thumb does:
// WM_HSCROLL (WM_VSCROLL for a vertical bar) with TB_THUMBTRACK,
// TB_THUMBPOSITION and TB_ENDTRACK.
bool MoveTrackBar(HWND dialog, int controlId, int position);

// Clicks the up (or right) or the down (or left) arrow of an up-down
// control, as one press and release of the mouse on that arrow.
bool ClickUpDown(HWND dialog, int upDownId, bool up);

// The buttons of a property sheet, clicked as a user does; false when the
// button is disabled (Apply before any change, for instance).
bool PressOK(HWND sheet);
bool PressApply(HWND sheet);
bool PressCancel(HWND sheet);
// Keys as they reach the dialog manager: posted to the focused control and
// handled by the dialog's IsDialogMessage.
void PressEscape(HWND window);
void PressEnter(HWND window);
void PressKey(HWND window, UINT virtualKey);

// Runs the messages waiting for this thread, through IsDialogMessage of
// their dialog (PSM_ISDIALOGMESSAGE for property sheets), as the message
// loop of the application showing them does.
void Pump();

// What a user sees of a control.
bool IsChecked(HWND dialog, int controlId);
bool IsEnabled(HWND dialog, int controlId);
// The text of the selected entry of a drop-down list or list box ("" if none).
std::string Selection(HWND dialog, int controlId);
int TrackBarPosition(HWND dialog, int controlId);

// Text of a window or of a dialog's control, as UTF-8.
std::string Text(HWND window);
std::string Text(HWND dialog, int controlId);
std::wstring Wide(const std::string& utf8);
std::string Utf8(const wchar_t* wide, int length = -1);

} // namespace user
