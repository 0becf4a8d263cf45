// The built-in test page, drawn for the printable area dot for dot: colour
// bars, grey and colour ramps, fine lines and a photographic-looking scene,
// inside a one-dot frame that shows where the printable area ends.
#pragma once

#include "ImageIO.h"

RgbImage MakeTestPage(int width, int height);
