// Reads the colour adjustment of a colour-adjustment file (.ZRC) the way the
// Colour Adjust page loads one: the first 2873 bytes, the signature checked,
// the settings taken as they stand; the stored tone curves play no part.
#pragma once

#include <windows.h>

#include <string>

#include "ColorAdjustSettings.h"

bool ReadColorFile(const std::string& path, BasicAdjustSettings& basic, FineAdjustSettings& fine,
                   std::string& error);
