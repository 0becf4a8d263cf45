// Whole pictures in and out of the command-line tools (previews, planes,
// tests). Everything is 8-bit RGB in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width x height x 3, rows top to bottom

    std::uint8_t* Row(int y) { return pixels.data() + std::size_t(y) * width * 3; }
    const std::uint8_t* Row(int y) const { return pixels.data() + std::size_t(y) * width * 3; }
};

// Reads a PNG, JPEG, PPM or PGM file whole through the picture front-end
// (Picture.h): colours in sRGB, rows as stored (no EXIF turn). Grey pictures
// become RGB; transparent parts are laid on white, the paper's colour. On
// failure returns false with a message in error.
bool ReadImage(const std::string& path, RgbImage& image, std::string& error);

// Writes an 8-bit PNG with 1 (grey) or 3 (RGB) channels.
bool WritePng(const std::string& path, int width, int height, int channels,
              const std::uint8_t* pixels, std::string& error);

// The same to an open stream (standard output), left open.
bool WritePng(std::FILE* file, int width, int height, int channels, const std::uint8_t* pixels,
              std::string& error);

// Writes an 8-bit RGB PNG row by row, each row made by makeRow(y, row) as it
// is written (width x 3 bytes), so the picture is never whole in memory.
bool WritePngRows(const std::string& path, int width, int height,
                  const std::function<void(int, std::uint8_t*)>& makeRow, std::string& error);
bool WritePngRows(std::FILE* file, int width, int height,
                  const std::function<void(int, std::uint8_t*)>& makeRow, std::string& error);

// Writes a binary PGM (P5) of width x height bytes.
bool WritePgm(const std::string& path, int width, int height, const std::uint8_t* pixels,
              std::string& error);
