// The module-wide value of the interface DLL: its own module handle, from
// which every resource of the interface is loaded.
#pragma once

#include <windows.h>

// The handle DllMain received on process attach (null before it).
HMODULE UiModule();
