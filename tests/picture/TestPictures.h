// Small pictures for the tests, encoded in memory with the extras a camera
// or an editor writes: EXIF orientation, an ICC profile, a resolution, 16-bit
// samples with or without gamma.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ImageIO.h"

using Bytes = std::vector<std::uint8_t>;

struct PictureExtras {
    int orientation = 0;  // EXIF orientation; 0: no EXIF
    Bytes icc;            // embedded profile; empty: none
    int dpi = 0;          // JFIF density or PNG pHYs; 0: none
    int exifDpi = 0;      // EXIF XResolution and YResolution in inches; 0: none
    double gamma = 0;     // PNG gAMA; 0: none
    int quality = 92;     // JPEG
    int lumaH = 2, lumaV = 2; // JPEG: luma sampling (2, 2 is 4:2:0; 1, 1 is 4:4:4)
    bool grey = false;        // one component (PNG: the red samples)
    bool progressive = false; // JPEG
    bool ycck = false;        // JPEG: YCCK of naive inks (C = 255 - R, ..., no K), as Adobe's
    int restartRows = 0;      // JPEG: a restart marker every this many MCU rows
};

Bytes EncodeJpeg(const RgbImage& image, const PictureExtras& extras = {});
// A 16-bit RGB PNG whose samples are the 8-bit picture's times 257 (or the
// 16-bit samples given, width x height x 3).
Bytes EncodePng16(int width, int height, const std::vector<std::uint16_t>& samples,
                  const PictureExtras& extras = {});
Bytes EncodePng8(const RgbImage& image, const PictureExtras& extras = {});

// A profile of sRGB's primaries with a straight gamma of 1.0 (linear light).
Bytes LinearRgbProfile();
// Little CMS's sRGB, the colour space pictures are brought into.
Bytes SrgbProfile();
// One colour everywhere.
RgbImage Solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// A different level in every sample, the same for the same seed: every
// entropy-coded block of a JPEG of it carries data.
RgbImage Noise(int width, int height, unsigned seed);
void SaveBytes(const std::string& path, const Bytes& bytes);
