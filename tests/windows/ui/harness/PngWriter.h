// A small PNG encoder for screenshots: 8-bit RGBA, no filtering, zlib
// stored blocks. Nothing to link, and the files open in any viewer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace png {

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler = 1);

// rgba holds height rows of width pixels, 4 bytes each, top row first.
std::vector<uint8_t> Encode(int width, int height, const std::vector<uint8_t>& rgba);

bool WriteFile(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

} // namespace png
