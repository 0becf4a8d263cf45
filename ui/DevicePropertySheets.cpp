// DrvDevicePropertySheets: the printer (device) property sheet, which the
// printer's Properties open. The step lives beside the page it adds: the
// windows build's, or the hosted build's refusal.

#include <windows.h>
#include <winddiui.h>

#include "DeviceSheetStep.h"

extern "C" LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
    return DeviceSheetStep(pPSUIInfo, lParam);
}
