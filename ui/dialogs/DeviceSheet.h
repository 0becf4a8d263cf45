// DeviceSheet: the record of the printer (device) property sheet; it owns
// its one page and lives in PROPSHEETUI_INFO.UserData from INIT to DESTROY.
#pragma once

#include <windows.h>
#include <compstui.h>
#include <winddiui.h>

class DevicePage;

struct DeviceSheet {
    PDEVICEPROPERTYHEADER header = nullptr;
    HANDLE hComPropSheet = nullptr;
    PFNCOMPROPSHEET pfnComPropSheet = nullptr;
    DevicePage* page = nullptr;
};
