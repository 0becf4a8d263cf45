// A photograph made up from numbers: a landscape with sky, clouds, hills,
// foliage, water and a sunlit face-coloured stone, with the fine grain of a
// real camera. The benchmarks convert and print it because the cost of
// table lookups depends on how much of the tables a picture touches, and a
// flat fill or a synthetic ramp touches far less than a photograph does.
#pragma once

#include <cstdint>
#include <vector>

struct PhotoImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // rows top to bottom, bytes red, green, blue
};

// grain is the camera grain's reach in levels either side of the scene
// (3.5 by default; 7 makes a JPEG of a camera's size at quality 95).
PhotoImage MakePhoto(int width, int height, unsigned seed = 1, double grain = 3.5);

// The same picture as GDI's 24-bit bands hold it: bytes blue, green, red,
// rows of stride bytes.
std::vector<std::uint8_t> ToBgr(const PhotoImage& photo, std::size_t stride);
