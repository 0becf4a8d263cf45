// The six calibration maps of the band conversion: for each ink a chroma map
// (indexed Cb * 256 + Cr) and a level map (indexed Y * 256 + k).
//
// Usage: CalibrationMaps <map> <out-file>     (writes 65536 bytes)
//        <map> is one of yellow-chroma, yellow-level, magenta-chroma,
//        magenta-level, cyan-chroma, cyan-level.
//
// The model
// ---------
// Each ink absorbs one channel of the light: yellow the blue, magenta the
// green, cyan the red. The converter looks for every dot up the light level
// L (0 dark .. 255 light) that the ink's channel should keep, and lays
// 255 - L of ink. A channel's level is its luminance plus its colour
// difference, L = Y + d, with the BT.601 differences
//
//     blue  (yellow):   d = B - Y = 1.772    (Cb - 128)
//     red   (cyan):     d = R - Y = 1.402    (Cr - 128)
//     green (magenta):  d = G - Y = -0.344136 (Cb - 128) - 0.714136 (Cr - 128)
//
// Chroma map: the colour difference packed into one byte k.
//     yellow   k = Cb - 1                 (neutral Cb 128 gives 127)
//     cyan     k = Cr - 1                 (neutral 127)
//     magenta  k = round(135 + d)         (neutral 135; the green difference
//                                          of real colours stays within +-105)
// each clamped into 0..255. Yellow and cyan keep Cb and Cr as they are, so k
// adds no rounding of its own; magenta rounds once, to half a level.
//
// Level map: L = Y + d(k), then the reach of the inks. The three dyes are not
// ideal: alone on the paper an ink does not get its channel down to the
// density it reaches in a neutral black, where the side absorptions of the
// other two dyes add to it, and a channel that should stay bright is dimmed
// a little by the other inks laid for the same dot. So the reachable range
// of a channel narrows as its colour difference grows. With
// u = min(1, |d| / dMax), dMax the largest difference a colour of the RGB
// cube produces in that channel (blue 226, red 179, green 105):
//
//     d < 0 (channel darker than the grey of the same luminance):
//         floor f = F * u^0.7; levels below 2f are pressed smoothly toward f:
//         out = f + f * exp((L - 2f) / f)        for L < 2f
//     d > 0 (channel lighter):
//         ceiling loss c = C * u^0.7; levels above 255 - 2c likewise:
//         out = 255 - c - c * exp((255 - 2c - L) / c)   for L > 255 - 2c
//
// The knee meets the straight part with the same value and slope, so there
// is no step in any ramp. Neutral colours (d = 0) are untouched: a grey of
// luminance Y prints as Y in all three channels, white as 255 and black as 0.
// The level is out rounded and clamped into 0..255.
//
// Constants: the dark limits of yellow and magenta and the bright limit of
// cyan are fitted so that the pure red patch (255, 0, 0) prints with the
// levels the printer has always produced for it, yellow 22, magenta 20,
// cyan 252 (ink bytes 233, 235, 3). The three limits red does not reach are
// set to the same order: cyan's dark limit as magenta's, the bright losses
// of yellow and magenta as cyan's.
//
// The program recomputes the luminance and difference tables exactly as
// ColourDifferenceTables does, converts white, black, every grey and pure red
// the way the driver does, and fails, writing nothing, unless they come out
// as stated above.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

enum Ink { Yellow, Magenta, Cyan, InkCount };

constexpr double kExponent = 0.7;
constexpr double kDMax[InkCount] = {226.0, 105.0, 179.0};

struct Limits {
    double dark[InkCount];   // F
    double bright[InkCount]; // C
};

// Colour differences decoded from k, the inverse of the chroma map.
double Difference(Ink ink, int k) {
    switch (ink) {
    case Yellow:
        return 1.772 * (k + 1 - 128);
    case Cyan:
        return 1.402 * (k + 1 - 128);
    default:
        return k - 135.0;
    }
}

int ChromaK(Ink ink, int cb, int cr) {
    double k;
    switch (ink) {
    case Yellow:
        k = cb - 1;
        break;
    case Cyan:
        k = cr - 1;
        break;
    default:
        k = std::lround(135.0 - 0.344136 * (cb - 128) - 0.714136 * (cr - 128));
        break;
    }
    return k < 0 ? 0 : k > 255 ? 255 : static_cast<int>(k);
}

double Reach(Ink ink, double y, int k, const Limits& limits) {
    const double d = Difference(ink, k);
    const double level = y + d;
    const double u = std::fmin(1.0, std::fabs(d) / kDMax[ink]);
    if (d < 0) {
        const double f = limits.dark[ink] * std::pow(u, kExponent);
        if (f > 0 && level < 2 * f)
            return f + f * std::exp((level - 2 * f) / f);
    } else if (d > 0) {
        const double c = limits.bright[ink] * std::pow(u, kExponent);
        if (c > 0 && level > 255 - 2 * c)
            return 255 - c - c * std::exp((255 - 2 * c - level) / c);
    }
    return level;
}

int Level(Ink ink, int y, int k, const Limits& limits) {
    const long v = std::lround(Reach(ink, y, k, limits));
    return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
}

// The converter's own arithmetic, from the tables it loads.
struct Tables {
    unsigned y[768], cb[768], cr[768];
    Tables() {
        const unsigned wy[3] = {2990, 5870, 1140}, wcb[3] = {1687, 3313, 5000},
                       wcr[3] = {5000, 4187, 813};
        for (unsigned c = 0; c < 3; ++c)
            for (unsigned v = 0; v < 256; ++v) {
                y[256 * c + v] = wy[c] * v * 256 / 10000;
                cb[256 * c + v] = wcb[c] * v * 256 / 10000;
                cr[256 * c + v] = wcr[c] * v * 256 / 10000;
            }
    }
    void Convert(int r, int g, int b, int& Y, int& Cb, int& Cr) const {
        Y = static_cast<int>((y[r] + y[256 + g] + y[512 + b] + 128) >> 8);
        int t = static_cast<int>(cb[512 + b]) - static_cast<int>(cb[r] + cb[256 + g]) + 32768;
        Cb = ((t < 0 ? 0 : t) + 128) >> 8;
        t = static_cast<int>(cr[r]) - static_cast<int>(cr[256 + g] + cr[512 + b]) + 32768;
        Cr = ((t < 0 ? 0 : t) + 128) >> 8;
        Y = Y > 255 ? 255 : Y;
        Cb = Cb > 255 ? 255 : Cb;
        Cr = Cr > 255 ? 255 : Cr;
    }
};

// Finds the limit for which the red patch lands on `target` exactly; the
// reach is monotone in the limit, so bisection does.
double FitLimit(Ink ink, bool dark, double target, Limits limits, double y, int k) {
    double lo = 0, hi = 128;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (dark ? limits.dark : limits.bright)[ink] = mid;
        const double reach = Reach(ink, y, k, limits);
        const bool tooFar = dark ? reach > target : reach < target;
        (tooFar ? hi : lo) = mid;
    }
    return (lo + hi) / 2;
}

Limits FitLimits(const Tables& tables) {
    int y, cb, cr;
    tables.Convert(255, 0, 0, y, cb, cr);
    Limits limits = {};
    limits.dark[Yellow] = FitLimit(Yellow, true, 22.0, limits, y, ChromaK(Yellow, cb, cr));
    limits.dark[Magenta] = FitLimit(Magenta, true, 20.0, limits, y, ChromaK(Magenta, cb, cr));
    limits.bright[Cyan] = FitLimit(Cyan, false, 252.0, limits, y, ChromaK(Cyan, cb, cr));
    limits.dark[Cyan] = limits.dark[Magenta];
    limits.bright[Yellow] = limits.bright[Cyan];
    limits.bright[Magenta] = limits.bright[Cyan];
    return limits;
}

void PrintLevels(const Tables& tables, const Limits& limits, int r, int g, int b, int out[3]) {
    int y, cb, cr;
    tables.Convert(r, g, b, y, cb, cr);
    for (int ink = 0; ink < InkCount; ++ink)
        out[ink] = Level(Ink(ink), y, ChromaK(Ink(ink), cb, cr), limits);
}

bool Check(const Tables& tables, const Limits& limits) {
    struct Patch {
        int r, g, b, yellow, magenta, cyan;
    };
    const Patch patches[] = {
        {255, 255, 255, 255, 255, 255},
        {0, 0, 0, 0, 0, 0},
        {128, 128, 128, 128, 128, 128},
        {255, 0, 0, 22, 20, 252},
    };
    bool ok = true;
    int levels[3];
    for (const Patch& p : patches) {
        PrintLevels(tables, limits, p.r, p.g, p.b, levels);
        if (levels[Yellow] != p.yellow || levels[Magenta] != p.magenta || levels[Cyan] != p.cyan) {
            std::fprintf(stderr, "CalibrationMaps: (%d, %d, %d) gives %d %d %d\n", p.r, p.g, p.b,
                         levels[Yellow], levels[Magenta], levels[Cyan]);
            ok = false;
        }
    }
    int previous = -1;
    for (int grey = 0; grey < 256; ++grey) {
        PrintLevels(tables, limits, grey, grey, grey, levels);
        if (levels[0] != levels[1] || levels[1] != levels[2] || levels[0] <= previous) {
            std::fprintf(stderr, "CalibrationMaps: grey %d is not neutral and rising\n", grey);
            ok = false;
        }
        previous = levels[0];
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    static const char* const kNames[InkCount] = {"yellow", "magenta", "cyan"};
    int ink = -1;
    bool level = false;
    for (int i = 0; i < InkCount && argc == 3; ++i) {
        const size_t n = std::strlen(kNames[i]);
        if (std::strncmp(argv[1], kNames[i], n) == 0 && argv[1][n] == '-') {
            if (std::strcmp(argv[1] + n + 1, "chroma") == 0 ||
                std::strcmp(argv[1] + n + 1, "level") == 0) {
                ink = i;
                level = argv[1][n + 1] == 'l';
            }
        }
    }
    if (ink < 0) {
        std::fprintf(stderr, "usage: CalibrationMaps <yellow|magenta|cyan>-<chroma|level> "
                             "<out-file>\n");
        return 2;
    }
    const Tables tables;
    const Limits limits = FitLimits(tables);
    if (!Check(tables, limits))
        return 1;

    std::vector<unsigned char> map(65536);
    for (int hi = 0; hi < 256; ++hi)
        for (int lo = 0; lo < 256; ++lo)
            map[hi * 256 + lo] = static_cast<unsigned char>(level ? Level(Ink(ink), hi, lo, limits)
                                                                  : ChromaK(Ink(ink), hi, lo));

    FILE* f = std::fopen(argv[2], "wb");
    bool written = f && std::fwrite(map.data(), 1, map.size(), f) == map.size();
    written = f && std::fclose(f) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "CalibrationMaps: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
