// Saves what a window shows, frame and caption included, as a PNG in the
// screenshots folder of the build tree, so people can look at the dialogs.
#pragma once

#include <windows.h>

#include <string>

// Returns the path written, or an empty string when nothing could be saved.
std::string SaveScreenshot(HWND window, const std::string& name);
