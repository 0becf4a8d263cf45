// The document property sheet with a user interface: one step of the
// PROPSHEETUI protocol. The pages exist only in the windows build; the
// hosted build, which shows no dialogs, answers every step with 0.
#pragma once

#include <windows.h>
#include <winddiui.h>

// One call of DrvDocumentPropertySheets with a PROPSHEETUI_INFO; lParam is
// the reason's own argument (SETRESULT_INFO at SET_RESULT).
LONG DocumentSheetStep(PPROPSHEETUI_INFO info, LPARAM lParam);
