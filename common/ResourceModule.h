// The one module-wide handle every device-description wrapper loads from:
// always the DLL's own module.
#pragma once

#include <windows.h>

class ResourceModule {
public:
    static HMODULE Get();
    // Stores a non-null module for every later load; null changes nothing.
    static void Set(HMODULE module);
};
