// YTable, CbTable, CrTable: the fixed-point products behind the band
// conversion's luminance and colour differences.
//
// Usage: ColourDifferenceTables <Y|Cb|Cr> <out-file>     (writes 1536 bytes)
//
// Each table is three runs of 256 little-endian u16, for R, G and B, with
//
//     entry[256 * c + v] = floor(coef(c) * v * 256),   v = 0..255
//
//            R       G       B
//     Y    0.299   0.587   0.114
//     Cb   0.1687  0.3313  0.5
//     Cr   0.5     0.4187  0.0813
//
// (the BT.601 luminance and colour-difference weights; the converter adds or
// subtracts the three runs itself, so all entries are positive). The products
// are formed in integers from the weights in ten-thousandths, so no entry
// depends on how a double rounds: YTable[3] = 229, YTable[255] = 19518,
// CbTable[767] = 32640.
#include <cstdio>
#include <cstring>

namespace {

struct Weights {
    const char* name;
    unsigned tenThousandths[3];
};

constexpr Weights kTables[] = {
    {"Y", {2990, 5870, 1140}},
    {"Cb", {1687, 3313, 5000}},
    {"Cr", {5000, 4187, 813}},
};

} // namespace

int main(int argc, char** argv) {
    const Weights* weights = nullptr;
    for (const Weights& w : kTables)
        if (argc == 3 && std::strcmp(argv[1], w.name) == 0)
            weights = &w;
    if (!weights) {
        std::fprintf(stderr, "usage: ColourDifferenceTables <Y|Cb|Cr> <out-file>\n");
        return 2;
    }
    unsigned char bytes[3 * 256 * 2];
    for (int c = 0; c < 3; ++c) {
        for (unsigned v = 0; v < 256; ++v) {
            const unsigned product = weights->tenThousandths[c] * v * 256 / 10000;
            const int at = (256 * c + static_cast<int>(v)) * 2;
            bytes[at] = static_cast<unsigned char>(product & 0xFF);
            bytes[at + 1] = static_cast<unsigned char>(product >> 8);
        }
    }
    FILE* f = std::fopen(argv[2], "wb");
    bool written = f && std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
    written = f && std::fclose(f) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "ColourDifferenceTables: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
