// The printer (device) property sheet: one step of the PROPSHEETUI
// protocol. Its page exists only in the windows build; the hosted build,
// which shows no dialogs, refuses every step as it does the document sheet.
#pragma once

#include <windows.h>
#include <winddiui.h>

// One call of DrvDevicePropertySheets; 0 without a PROPSHEETUI_INFO or its
// lParamInit (the DEVICEPROPERTYHEADER). lParam is the reason's own
// argument (SETRESULT_INFO at SET_RESULT).
LONG DeviceSheetStep(PPROPSHEETUI_INFO info, LPARAM lParam);
