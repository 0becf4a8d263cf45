// PrinterIcons: the printer application's own icons (printer-icons), a
// dye-sublimation photo printer with a photograph coming out of its slot.
//
// Usage: PrinterIcons <size> <out-file>
//
// The file is a PNG of size x size pixels, 8-bit RGBA. Each pixel is the
// average of 4 x 4 samples, so the edges are smooth at every size; a sample
// takes the colour of the topmost shape under it, or none. The image data
// is deflated with the fixed Huffman codes and matches against the pixel
// to the left and the one above only, which is all a drawing of flat shapes
// needs (the 512-pixel icon is a few tens of kilobytes).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Rgba {
    double r, g, b, a;
};

constexpr Rgba kNone = {0, 0, 0, 0};
constexpr Rgba Colour(unsigned rgb) {
    return {double((rgb >> 16) & 255), double((rgb >> 8) & 255), double(rgb & 255), 255};
}

bool InRoundedRect(double x, double y, double l, double t, double r, double b, double radius) {
    if (x < l || x > r || y < t || y > b) {
        return false;
    }
    const double cx = x < l + radius ? l + radius : (x > r - radius ? r - radius : x);
    const double cy = y < t + radius ? t + radius : (y > b - radius ? b - radius : y);
    return std::hypot(x - cx, y - cy) <= radius;
}

bool InCircle(double x, double y, double cx, double cy, double radius) {
    return std::hypot(x - cx, y - cy) <= radius;
}

// The drawing in a unit square, y downwards; later shapes lie on top.
Rgba Sample(double x, double y) {
    Rgba c = kNone;
    // The tray in front, under the body's lower edge.
    if (InRoundedRect(x, y, 0.18, 0.78, 0.82, 0.92, 0.03)) c = Colour(0xc9ced6);
    // The body and its lighter top.
    if (InRoundedRect(x, y, 0.06, 0.40, 0.94, 0.86, 0.08)) {
        c = y < 0.50 ? Colour(0x5b626d) : Colour(0x3a3f47);
    }
    // The slot, and the photograph coming out of it: a white sheet with a
    // picture of sky, sun and hills in the printer's three inks.
    if (x >= 0.20 && x <= 0.80 && y >= 0.455 && y <= 0.49) c = Colour(0x1c1f24);
    if (x >= 0.25 && x <= 0.75 && y >= 0.06 && y <= 0.47) {
        c = Colour(0xfafafa);
        if (x >= 0.29 && x <= 0.71 && y >= 0.10 && y <= 0.43) {
            c = Colour(0x7fd3f5); // sky (cyan)
            if (InCircle(x, y, 0.60, 0.19, 0.05)) c = Colour(0xffd400); // sun (yellow)
            if (y > 0.33 + 0.04 * std::sin((x - 0.29) * 14.0)) c = Colour(0xd6007e); // hills
        }
    }
    // The three inks beside the tray: yellow, magenta, cyan.
    if (InCircle(x, y, 0.66, 0.66, 0.035)) c = Colour(0xffd400);
    if (InCircle(x, y, 0.75, 0.66, 0.035)) c = Colour(0xd6007e);
    if (InCircle(x, y, 0.84, 0.66, 0.035)) c = Colour(0x00a0e0);
    return c;
}

std::vector<uint8_t> Draw(int size) {
    constexpr int kSub = 4;
    std::vector<uint8_t> rows; // each row: filter type 0, then RGBA
    rows.reserve(size_t(size) * (size_t(size) * 4 + 1));
    for (int py = 0; py < size; ++py) {
        rows.push_back(0);
        for (int px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    const Rgba s = Sample((px + (sx + 0.5) / kSub) / size, (py + (sy + 0.5) / kSub) / size);
                    r += s.r * s.a;
                    g += s.g * s.a;
                    b += s.b * s.a;
                    a += s.a;
                }
            }
            // Straight (not premultiplied) colour, as PNG keeps it.
            const double n = kSub * kSub;
            rows.push_back(a > 0 ? uint8_t(std::lround(r / a)) : 0);
            rows.push_back(a > 0 ? uint8_t(std::lround(g / a)) : 0);
            rows.push_back(a > 0 ? uint8_t(std::lround(b / a)) : 0);
            rows.push_back(uint8_t(std::lround(a / n)));
        }
    }
    return rows;
}

// Deflate with the fixed codes, bits written from the lowest up.
class BitWriter {
public:
    void Bits(unsigned value, int count) {
        for (int i = 0; i < count; ++i) {
            Bit((value >> i) & 1);
        }
    }
    // Huffman codes go most significant bit first.
    void Code(unsigned code, int length) {
        for (int i = length - 1; i >= 0; --i) {
            Bit((code >> i) & 1);
        }
    }
    std::vector<uint8_t> Finish() {
        if (used_ != 0) {
            out_.push_back(current_);
        }
        return out_;
    }

private:
    void Bit(unsigned bit) {
        current_ |= uint8_t(bit << used_);
        if (++used_ == 8) {
            out_.push_back(current_);
            current_ = 0;
            used_ = 0;
        }
    }
    std::vector<uint8_t> out_;
    uint8_t current_ = 0;
    int used_ = 0;
};

void Symbol(BitWriter& w, unsigned symbol) {
    if (symbol < 144) w.Code(0x30 + symbol, 8);
    else if (symbol < 256) w.Code(0x190 + symbol - 144, 9);
    else if (symbol < 280) w.Code(symbol - 256, 7);
    else w.Code(0xC0 + symbol - 280, 8);
}

void Match(BitWriter& w, unsigned length, unsigned distance) {
    static const unsigned lengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int lengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const unsigned distanceBase[] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                            33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                            1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    int l = 28;
    while (lengthBase[l] > length) --l;
    Symbol(w, 257 + unsigned(l));
    w.Bits(length - lengthBase[l], lengthExtra[l]);
    int d = 29;
    while (distanceBase[d] > distance) --d;
    w.Code(unsigned(d), 5);
    w.Bits(distance - distanceBase[d], d < 4 ? 0 : d / 2 - 1);
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, size_t stride) {
    BitWriter w;
    w.Bits(1, 1); // the last block
    w.Bits(1, 2); // fixed codes
    const size_t n = data.size();
    for (size_t i = 0; i < n;) {
        size_t best = 0, bestDistance = 0;
        for (size_t distance : {size_t(4), stride}) {
            if (distance > i || distance > 32768) continue;
            size_t length = 0;
            while (length < 258 && i + length < n && data[i + length] == data[i + length - distance]) {
                ++length;
            }
            if (length > best) {
                best = length;
                bestDistance = distance;
            }
        }
        if (best >= 3) {
            Match(w, unsigned(best), unsigned(bestDistance));
            i += best;
        } else {
            Symbol(w, data[i++]);
        }
    }
    Symbol(w, 256);
    return w.Finish();
}

uint32_t Crc(const uint8_t* p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    Put32(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, Crc(body.data(), body.size()));
}

} // namespace

int main(int argc, char** argv) {
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: PrinterIcons <size 16..1024> <out-file>\n");
        return 2;
    }
    const std::vector<uint8_t> rows = Draw(size);
    std::vector<uint8_t> zlib = {0x78, 0x01};
    const std::vector<uint8_t> deflated = Deflate(rows, size_t(size) * 4 + 1);
    zlib.insert(zlib.end(), deflated.begin(), deflated.end());
    uint32_t a = 1, b = 0;
    for (uint8_t v : rows) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    Put32(zlib, (b << 16) | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Put32(header, uint32_t(size));
    Put32(header, uint32_t(size));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", zlib);
    Chunk(png, "IEND", {});
    FILE* f = std::fopen(argv[2], "wb");
    if (f == nullptr || std::fwrite(png.data(), 1, png.size(), f) != png.size() || std::fclose(f) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
