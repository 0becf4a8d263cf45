// OrientationIcons: the pictures beside the Paper page's orientation
// buttons, a sheet upright or on its side with a large letter A on it.
//
// Usage: OrientationIcons portrait|landscape <out-file>
//
// The file is a whole .ico with one 32 x 32 image in 16 colours: the 6-byte
// directory, one 16-byte entry, a BITMAPINFOHEADER whose height counts the
// colour rows and the mask rows (64), the 16-entry palette (the standard
// VGA colours), bottom-up 4-bit colour rows (16 bytes each) and the 1-bit
// transparency mask (4 bytes a row), in which 1 lets the background through.
// The sheet is white with a black edge and a grey shadow; the letter is
// drawn with strokes three pixels wide, always upright, so the two pictures
// differ only in the shape of the sheet.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kSize = 32;
constexpr int kColourRowBytes = kSize / 2;
constexpr int kMaskRowBytes = kSize / 8;
constexpr int kPaletteEntries = 16;

enum Colour : uint8_t { kBlack = 0, kGrey = 8, kWhite = 15, kClear = 0xFF };

// The 16 VGA colours as B, G, R, 0.
constexpr uint8_t kPalette[kPaletteEntries][4] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0}, {128, 128, 0, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0},
};

using Image = std::vector<uint8_t>; // kSize * kSize colour indices, top row first

void FillRect(Image& image, int left, int top, int right, int bottom, uint8_t colour) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            image[y * kSize + x] = colour;
}

// Distance of point (px, py) from the segment (ax, ay)-(bx, by).
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The letter A inside the box: two legs from the apex and a crossbar.
void DrawLetterA(Image& image, int left, int top, int right, int bottom) {
    const double apexX = (left + right) / 2.0, apexY = top;
    const double barY = top + (bottom - top) * 0.62;
    const double t = (barY - apexY) / (bottom - apexY);
    const double barLeft = apexX + (left - apexX) * t, barRight = apexX + (right - apexX) * t;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double d =
                std::fmin(std::fmin(SegmentDistance(px, py, apexX, apexY, left, bottom),
                                    SegmentDistance(px, py, apexX, apexY, right, bottom)),
                          SegmentDistance(px, py, barLeft, barY, barRight, barY));
            if (d <= 1.5)
                image[y * kSize + x] = kBlack;
        }
    }
}

Image Draw(bool landscape) {
    Image image(kSize * kSize, kClear);
    const int width = landscape ? 28 : 21;
    const int height = landscape ? 21 : 28;
    const int left = (kSize - width) / 2 - 1, top = (kSize - height) / 2 - 1;
    const int right = left + width, bottom = top + height;
    FillRect(image, left + 2, top + 2, right + 2, bottom + 2, kGrey); // shadow
    FillRect(image, left, top, right, bottom, kBlack);
    FillRect(image, left + 1, top + 1, right - 1, bottom - 1, kWhite);
    const int letterHeight = 15, letterWidth = 13;
    const int letterLeft = left + (width - letterWidth) / 2;
    const int letterTop = top + (height - letterHeight) / 2;
    DrawLetterA(image, letterLeft, letterTop, letterLeft + letterWidth - 1,
                letterTop + letterHeight - 1);
    return image;
}

void Put16(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(value & 0xFF);
    out.push_back((value >> 8) & 0xFF);
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::vector<uint8_t> Encode(const Image& image) {
    const uint32_t imageBytes =
        40 + kPaletteEntries * 4 + kSize * kColourRowBytes + kSize * kMaskRowBytes;
    std::vector<uint8_t> out;
    Put16(out, 0), Put16(out, 1), Put16(out, 1); // reserved, type icon, one image
    out.push_back(kSize), out.push_back(kSize), out.push_back(kPaletteEntries), out.push_back(0);
    Put16(out, 1), Put16(out, 4), Put32(out, imageBytes), Put32(out, 6 + 16);
    Put32(out, 40), Put32(out, kSize), Put32(out, kSize * 2);
    Put16(out, 1), Put16(out, 4), Put32(out, 0);
    Put32(out, kSize * kColourRowBytes + kSize * kMaskRowBytes);
    Put32(out, 0), Put32(out, 0), Put32(out, 0), Put32(out, 0);
    for (const auto& entry : kPalette)
        out.insert(out.end(), entry, entry + 4);
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; x += 2) {
            const uint8_t a = image[y * kSize + x], b = image[y * kSize + x + 1];
            out.push_back(((a == kClear ? 0 : a) << 4) | (b == kClear ? 0 : b));
        }
    }
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; x += 8) {
            uint8_t bits = 0;
            for (int i = 0; i < 8; ++i)
                if (image[y * kSize + x + i] == kClear)
                    bits |= 0x80 >> i;
            out.push_back(bits);
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::strcmp(argv[1], "portrait") != 0 && std::strcmp(argv[1], "landscape") != 0)) {
        std::fprintf(stderr, "usage: OrientationIcons portrait|landscape <out-file>\n");
        return 2;
    }
    const std::vector<uint8_t> bytes = Encode(Draw(std::strcmp(argv[1], "landscape") == 0));
    FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::fprintf(stderr, "OrientationIcons: cannot write %s\n", argv[2]);
        if (file != nullptr)
            std::fclose(file);
        return 1;
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
