// What the printer would print for a decoded page: the paper in white with
// the printable area at its margins, each dot the light that the three inks
// leave (red = 255 - cyan, green = 255 - magenta, blue = 255 - yellow).
#pragma once

#include <cstdint>
#include <vector>

#include "ImageIO.h"
#include "StreamDecoder.h"

// Row y of it (paper.physWidth x 3 bytes), for a preview written row by row.
void RenderPreviewRow(const DecodedPage& page, const std::vector<std::uint8_t> planes[3], int y,
                      std::uint8_t* row);
RgbImage RenderPreview(const DecodedPage& page, const std::vector<std::uint8_t> planes[3]);
