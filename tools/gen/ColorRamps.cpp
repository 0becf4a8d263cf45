// ColorRamps: the colour ramps the Colour Adjust page previews its settings
// on, one 24-bit BMP file per ramp.
//
// Usage: ColorRamps red|green|blue|grey <out-file>
//
// Each ramp is 256 columns wide and column x holds level x of its colour
// (the other channels 0, or all three x for grey), so the preview shows
// every input level once after the page's tone curves. The file is a whole
// BMP: the 14-byte file header, a 40-byte BITMAPINFOHEADER and bottom-up
// rows of B, G, R triples (768 bytes a row, already a multiple of four).
// The blue ramp has 16 rows, the others 20; the page stretches them into
// their places anyway.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 256;
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kRowBytes = kWidth * 3;

struct Ramp {
    const char* name;
    int rows;
    bool red, green, blue;
};

constexpr Ramp kRamps[] = {
    {"red", 20, true, false, false},
    {"green", 20, false, true, false},
    {"blue", 16, false, false, true},
    {"grey", 20, true, true, true},
};

void Put16(std::vector<unsigned char>& out, uint32_t value) {
    out.push_back(value & 0xFF);
    out.push_back((value >> 8) & 0xFF);
}

void Put32(std::vector<unsigned char>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::vector<unsigned char> BuildBitmap(const Ramp& ramp) {
    const uint32_t pixelBytes = static_cast<uint32_t>(kRowBytes * ramp.rows);
    const uint32_t offset = kFileHeaderSize + kInfoHeaderSize;
    std::vector<unsigned char> out;
    out.reserve(offset + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + pixelBytes);
    Put32(out, 0); // two reserved words
    Put32(out, offset);
    Put32(out, kInfoHeaderSize);
    Put32(out, kWidth);
    Put32(out, static_cast<uint32_t>(ramp.rows)); // positive: bottom-up
    Put16(out, 1);                                // planes
    Put16(out, 24);                               // bits per pixel
    Put32(out, 0);                                // BI_RGB
    Put32(out, pixelBytes);
    Put32(out, 2835); // 72 dpi; the page stretches the ramp anyway
    Put32(out, 2835);
    Put32(out, 0); // no palette
    Put32(out, 0);
    // Every row is the same, so bottom-up order needs no care.
    for (int row = 0; row < ramp.rows; ++row) {
        for (int x = 0; x < kWidth; ++x) {
            out.push_back(ramp.blue ? x : 0);
            out.push_back(ramp.green ? x : 0);
            out.push_back(ramp.red ? x : 0);
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ColorRamps red|green|blue|grey <out-file>\n");
        return 2;
    }
    const Ramp* ramp = nullptr;
    for (const Ramp& candidate : kRamps) {
        if (std::strcmp(candidate.name, argv[1]) == 0)
            ramp = &candidate;
    }
    if (ramp == nullptr) {
        std::fprintf(stderr, "ColorRamps: unknown ramp '%s'\n", argv[1]);
        return 2;
    }
    const std::vector<unsigned char> bitmap = BuildBitmap(*ramp);
    FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const bool written = std::fwrite(bitmap.data(), 1, bitmap.size(), file) == bitmap.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "ColorRamps: could not write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
