// The module-wide value of the rendering DLL: its own instance handle.
#pragma once

#include <windows.h>

// The handle DllMain received on process attach (null before it).
HINSTANCE DriverInstance();
