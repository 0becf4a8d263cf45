// The screenshot encoder: the checksums against their published check
// values, and a picture read back from the file layout it writes.

#include "PngWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Takes four bytes most significant first, the order PNG uses for its chunk lengths, sizes and
// CRCs and zlib for its Adler-32: 00 00 00 0D gives 13. The caller makes sure that four bytes are
// there.
uint32_t Big32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

TEST(PngWriter, ChecksumsMatchTheirCheckValues) {
    const char* digits = "123456789";
    EXPECT_EQ(png::Crc32(reinterpret_cast<const uint8_t*>(digits), 9), 0xCBF43926u);
    const char* word = "Wikipedia";
    EXPECT_EQ(png::Adler32(reinterpret_cast<const uint8_t*>(word), 9), 0x11E60398u);
}

// Walks the chunks, checks every CRC, and unpacks the stored deflate blocks.
struct Decoded {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> raw;
    // Only the last statement of Decode sets this, so an early return leaves it false even when
    // width or raw already hold something.
    bool ok = false;
};

Decoded Decode(const std::vector<uint8_t>& file) {
    Decoded d;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0)
        return d;
    std::vector<uint8_t> zlib;
    size_t at = 8;
    bool ended = false;
    // Twelve bytes are the smallest chunk: a length, a type and a CRC around no data.
    while (at + 12 <= file.size() && !ended) {
        uint32_t length = Big32(&file[at]);
        const uint8_t* type = &file[at + 4];
        if (at + 12 + length > file.size())
            return d;
        // The CRC covers the type and the data but not the length field, hence 4 + length bytes
        // counted from the type.
        if (png::Crc32(type, 4 + length) != Big32(type + 4 + length))
            return d;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            d.width = Big32(type + 4);
            d.height = Big32(type + 8);
            // Bit depth 8 with colour type 6 is RGBA at four bytes a pixel, which the size
            // expected of raw rests on.
            if (type[12] != 8 || type[13] != 6)
                return d;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The zlib stream may be cut between IDAT chunks at any byte, so it is joined first
            // and parsed afterwards.
            zlib.insert(zlib.end(), type + 4, type + 4 + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        }
        at += 12 + length;
    }
    // Two header bytes and four of Adler-32 make the minimum of 6. The header read as one number
    // must divide by 31, as 0x7801 = 30721 = 31 * 991 does.
    if (!ended || zlib.size() < 6 || ((zlib[0] << 8) | zlib[1]) % 31 != 0)
        return d;
    size_t z = 2;
    bool last = false;
    while (!last && z + 5 <= zlib.size()) {
        last = zlib[z] & 1;
        uint16_t len = zlib[z + 1] | (zlib[z + 2] << 8);
        uint16_t nlen = zlib[z + 3] | (zlib[z + 4] << 8);
        // Bits 1 and 2 hold the block type, 0 for stored. NLEN must be the complement of LEN.
        if ((zlib[z] & 6) != 0 || uint16_t(~nlen) != len || z + 5 + len > zlib.size())
            return d;
        d.raw.insert(d.raw.end(), &zlib[z + 5], &zlib[z + 5] + len);
        z += 5 + len;
    }
    // Exactly the four checksum bytes must follow the final block; the size is tested before they
    // are read.
    d.ok =
        last && z + 4 == zlib.size() && Big32(&zlib[z]) == png::Adler32(d.raw.data(), d.raw.size());
    return d;
}

TEST(PngWriter, WritesPixelsThatReadBack) {
    // Sizes below and above one stored block (65535 bytes).
    for (auto [width, height] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{200, 100}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = uint8_t(i * 7 + i / 13);
        Decoded d = Decode(png::Encode(width, height, rgba));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, uint32_t(width));
        EXPECT_EQ(d.height, uint32_t(height));
        // Each row has a filter byte in front: 200 x 100 gives 801 * 100 = 80100 bytes, more than
        // one stored block holds. The assertion also keeps the row loop inside raw.
        ASSERT_EQ(d.raw.size(), (size_t(width) * 4 + 1) * height);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = &d.raw[y * (width * 4 + 1)];
            EXPECT_EQ(row[0], 0) << "filter of row " << y;
            EXPECT_EQ(std::memcmp(row + 1, &rgba[size_t(y) * width * 4], width * 4), 0);
        }
    }
}

} // namespace
