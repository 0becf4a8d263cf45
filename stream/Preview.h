// What the printer would print for a decoded page: the paper in white with
// the printable area at its margins, each dot the light that the three inks
// leave (red = 255 - cyan, green = 255 - magenta, blue = 255 - yellow).
#pragma once

#include <cstdint>
#include <vector>

#include "ImageIO.h"
#include "StreamDecoder.h"

RgbImage RenderPreview(const DecodedPage& page, const std::vector<std::uint8_t> planes[3]);
