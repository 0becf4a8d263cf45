#include "PhotoImage.h"

#include <algorithm>
#include <cmath>

namespace {

// Lattice value noise with smooth interpolation, summed over octaves:
// the soft, self-similar texture of clouds, hills and leaves.
class Noise {
public:
    explicit Noise(unsigned seed) : seed(seed) {}

    double At(double x, double y, int octaves) const {
        double sum = 0, amplitude = 0.5, frequency = 1;
        for (int o = 0; o < octaves; ++o) {
            sum += amplitude * Lattice(x * frequency, y * frequency, o);
            amplitude *= 0.5;
            frequency *= 2.03;
        }
        return sum; // about 0..1
    }

private:
    double Hash(int x, int y, int o) const {
        unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u + seed * 2246822519u +
                     unsigned(o) * 3266489917u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
    }
    double Lattice(double x, double y, int o) const {
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        double fx = x - x0, fy = y - y0;
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        const double a = Hash(x0, y0, o), b = Hash(x0 + 1, y0, o);
        const double c = Hash(x0, y0 + 1, o), d = Hash(x0 + 1, y0 + 1, o);
        return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
    }
    unsigned seed;
};

struct Colour {
    double r, g, b;
};

Colour Mix(Colour a, Colour b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour Scene(const Noise& noise, double u, double v) {
    // Sky: deep blue at the top to a hazy horizon, with clouds.
    const Colour zenith{40, 90, 190}, haze{200, 215, 230}, cloud{245, 242, 238};
    Colour sky = Mix(zenith, haze, v / 0.45);
    const double clouds = noise.At(u * 6, v * 14, 6);
    sky = Mix(sky, cloud, (clouds - 0.5) * 3.5);

    // Two ridges of hills, the far one bluish, the near one green.
    const double far = 0.40 + 0.08 * noise.At(u * 3, 0.5, 4);
    const double near = 0.52 + 0.10 * noise.At(u * 2.5 + 7, 1.5, 5);
    const double water = 0.80;
    if (v < far) {
        return sky;
    }
    const double texture = noise.At(u * 40, v * 40, 5);
    if (v < near) {
        return Mix(Colour{90, 110, 140}, Colour{130, 140, 150}, texture);
    }
    if (v < water) {
        // Foliage: fine, high-contrast greens with yellow and dark shadow.
        const double leaves = noise.At(u * 160, v * 160, 4);
        Colour green = Mix(Colour{20, 60, 15}, Colour{110, 160, 40}, leaves * 1.4 - 0.2);
        green = Mix(green, Colour{190, 170, 60}, (texture - 0.6) * 3);
        // A warm, skin-coloured boulder in the sun.
        const double du = (u - 0.68) / 0.12, dv = (v - 0.70) / 0.07;
        const double r = du * du + dv * dv;
        if (r < 1) {
            const double light = 0.75 + 0.35 * (1 - r) - 0.25 * du;
            const Colour stone{225 * light, 170 * light, 140 * light};
            return Mix(stone, green, (r - 0.9) * 10);
        }
        return green;
    }
    // Water mirrors the hills and the sky, darker and rippled.
    const double ripple = noise.At(u * 8, v * 120, 3);
    // The mirrored point lies above the water line even for a row exactly on
    // it (4000 x 3000 has one), or the mirror would mirror itself for ever.
    const double above = std::min(2 * water - v, std::nextafter(water, 0.0));
    const Colour mirrored = Scene(noise, u + 0.01 * (ripple - 0.5), above);
    return Mix(Colour{mirrored.r * 0.7, mirrored.g * 0.75, mirrored.b * 0.85}, Colour{30, 50, 70},
               (v - water) * 1.5);
}

} // namespace

PhotoImage MakePhoto(int width, int height, unsigned seed, double grainReach) {
    PhotoImage photo;
    photo.width = width;
    photo.height = height;
    photo.rgb.resize(std::size_t(width) * height * 3);
    const Noise noise(seed);
    unsigned grain = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Colour c = Scene(noise, double(x) / width, double(y) / height);
            std::uint8_t* out = &photo.rgb[(std::size_t(y) * width + x) * 3];
            const double channel[3] = {c.r, c.g, c.b};
            for (int i = 0; i < 3; ++i) {
                // Camera grain: a few levels of noise on every dot.
                grain = grain * 1664525u + 1013904223u;
                const double n = (double((grain >> 24) & 7) - 3.5) * (grainReach / 3.5);
                out[i] = std::uint8_t(std::clamp(std::lround(channel[i] + n), 0L, 255L));
            }
        }
    }
    return photo;
}

std::vector<std::uint8_t> ToBgr(const PhotoImage& photo, std::size_t stride) {
    std::vector<std::uint8_t> bgr(stride * photo.height, 0xFF);
    for (int y = 0; y < photo.height; ++y) {
        const std::uint8_t* in = &photo.rgb[std::size_t(y) * photo.width * 3];
        std::uint8_t* out = &bgr[std::size_t(y) * stride];
        for (int x = 0; x < photo.width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return bgr;
}
