// Page content for the kernel tests: random bytes, which reach every table
// entry and every clamp, and a made-up photograph (smooth shading, soft
// texture, hard edges and camera grain), which is what the kernels meet in
// real jobs.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace page_content {

inline std::vector<BYTE> Random(size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<BYTE> v(bytes);
    for (BYTE& b : v) {
        b = static_cast<BYTE>(random());
    }
    return v;
}

// width x height dots of BGR, three bytes each.
inline std::vector<BYTE> Photo(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<BYTE> bgr(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            // Sky over foliage over water, with a warm disc in the middle.
            double r = 60 + 150 * v, g = 110 + 60 * std::sin(9 * u + 3 * v), b = 210 - 120 * v;
            if (v > 0.45) {
                const double leaves = std::sin(x * 0.37) * std::cos(y * 0.29 + x * 0.05);
                r = 40 + 50 * leaves;
                g = 110 + 70 * leaves;
                b = 30 + 20 * leaves;
            }
            const double du = (u - 0.6) / 0.15, dv = (v - 0.55) / 0.1;
            if (du * du + dv * dv < 1) {
                r = 225 - 40 * du;
                g = 170 - 30 * du;
                b = 140 - 20 * dv;
            }
            const double c[3] = {b, g, r};
            for (int i = 0; i < 3; ++i) {
                const double grain = double(random() % 9) - 4;
                bgr[(size_t(y) * width + x) * 3 + i] =
                    BYTE(std::clamp(std::lround(c[i] + grain), 0L, 255L));
            }
        }
    }
    return bgr;
}

} // namespace page_content
