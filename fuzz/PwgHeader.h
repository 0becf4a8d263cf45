// A PWG raster page header's fields that the printer application checks,
// at their offsets in the 1796-byte header (big-endian 32-bit values).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pwg {

inline constexpr std::size_t kHeaderSize = 1796;
inline constexpr std::size_t kXDpi = 276, kYDpi = 280, kWidth = 372, kHeight = 376,
                             kBitsPerColor = 384, kBitsPerPixel = 388, kBytesPerLine = 392;

inline std::uint32_t Get(const std::uint8_t* header, std::size_t offset) {
    return std::uint32_t(header[offset]) << 24 | std::uint32_t(header[offset + 1]) << 16 |
           std::uint32_t(header[offset + 2]) << 8 | header[offset + 3];
}

inline void Put(std::uint8_t* header, std::size_t offset, std::uint32_t value) {
    header[offset] = std::uint8_t(value >> 24);
    header[offset + 1] = std::uint8_t(value >> 16);
    header[offset + 2] = std::uint8_t(value >> 8);
    header[offset + 3] = std::uint8_t(value);
}

} // namespace pwg
