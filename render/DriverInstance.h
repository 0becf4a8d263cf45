// The module-wide value of the rendering DLL: its own instance handle. The
// DLL's entry point sets it; the device instance reads it to load the DLL's
// own file once more for its resource lookups.
#pragma once

#include <windows.h>

// The handle DllMain received on process attach (null before it).
HINSTANCE DriverInstance();

// Called by DllMain on process attach, under the loader lock.
void SetDriverInstance(HINSTANCE instance);
