#include "TestPage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

struct Rgb {
    double r, g, b;
};

std::uint8_t Level(double v) {
    return std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

void Put(RgbImage& img, int x, int y, const Rgb& c) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) {
        return;
    }
    std::uint8_t* p = img.Row(y) + std::size_t(x) * 3;
    p[0] = Level(c.r);
    p[1] = Level(c.g);
    p[2] = Level(c.b);
}

void FillBox(RgbImage& img, int x0, int y0, int x1, int y1, const Rgb& c) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            Put(img, x, y, c);
        }
    }
}

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Bars of the printer's primaries and their mixtures, light to dark.
void ColourBars(RgbImage& img, int x0, int y0, int x1, int y1) {
    const Rgb bars[] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                        {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    const int n = 8;
    for (int i = 0; i < n; ++i) {
        FillBox(img, x0 + (x1 - x0) * i / n, y0, x0 + (x1 - x0) * (i + 1) / n, y1, bars[i]);
    }
    // An outline, so the white bar shows where it is.
    const Rgb black = {0, 0, 0};
    FillBox(img, x0, y0, x1, y0 + 1, black);
    FillBox(img, x0, y1 - 1, x1, y1, black);
    FillBox(img, x0, y0, x0 + 1, y1, black);
}

// A smooth ramp above a stepped one (17 steps), so both banding and the
// levels of single steps can be judged.
void Ramp(RgbImage& img, int x0, int y0, int x1, int y1, const Rgb& from, const Rgb& to) {
    const int mid = y0 + (y1 - y0) * 2 / 3;
    for (int x = x0; x < x1; ++x) {
        double t = double(x - x0) / std::max(1, x1 - x0 - 1);
        double stepped = std::floor(t * 16.0 + 0.5) / 16.0;
        for (int y = y0; y < mid; ++y) {
            Put(img, x, y, Mix(from, to, t));
        }
        for (int y = mid; y < y1; ++y) {
            Put(img, x, y, Mix(from, to, stepped));
        }
    }
}

// Groups of black lines one to four dots wide and apart, across and down
// the page, and a fan of thin diagonals: the printer's sharpness and the
// registration of the three planes show here.
void FineLines(RgbImage& img, int x0, int y0, int x1, int y1) {
    const Rgb black = {0, 0, 0};
    const int w = x1 - x0;
    const int third = w / 3;
    int x = x0 + 8;
    for (int width = 1; width <= 4; ++width) {
        for (int k = 0; k < 8 && x + width < x0 + third; ++k) {
            FillBox(img, x, y0, x + width, y1, black);
            x += 2 * width;
        }
        x += 16;
    }
    int y = y0 + 4;
    const int hx0 = x0 + third;
    const int hx1 = x0 + 2 * third - 8;
    for (int width = 1; width <= 4 && y < y1; ++width) {
        for (int k = 0; k < 6 && y + width <= y1; ++k) {
            FillBox(img, hx0, y, hx1, y + width, black);
            y += 2 * width;
        }
        y += 8;
    }
    // Diagonals from the bottom left corner of the last third.
    const int dx0 = x0 + 2 * third;
    const int h = y1 - y0;
    for (int i = 0; i < 12; ++i) {
        double angle = (i + 0.5) * (std::numbers::pi / 2) / 12;
        for (int s = 0; s < std::max(w - 2 * third, h) * 2; ++s) {
            int px = dx0 + int(std::lround(s * std::cos(angle) * 0.5));
            int py = y1 - 1 - int(std::lround(s * std::sin(angle) * 0.5));
            if (px >= x1 || py < y0) {
                break;
            }
            Put(img, px, py, black);
        }
    }
    // Colour lines: each ink alone, one dot wide.
    const Rgb inks[] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
    for (int i = 0; i < 3; ++i) {
        int cx = x1 - 40 + i * 10;
        FillBox(img, cx, y0, cx + 1, y1, inks[i]);
    }
}

double Smooth(double edge0, double edge1, double v) {
    double t = std::clamp((v - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// An evening landscape: graded sky, a sun with a soft glow, three ranges of
// hills fading into the haze and a lake that mirrors the sky. Only smooth
// gradients and soft edges, as in a photograph.
void Scene(RgbImage& img, int x0, int y0, int x1, int y1) {
    const int w = x1 - x0;
    const int h = y1 - y0;
    const double horizon = 0.62;
    const Rgb zenith = {28, 48, 112}, glow = {250, 170, 90}, haze = {255, 214, 160};
    const double sunX = 0.68, sunY = 0.47, sunR = 0.055;
    for (int y = y0; y < y1; ++y) {
        const double v = double(y - y0) / h;
        for (int x = x0; x < x1; ++x) {
            const double u = double(x - x0) / w;
            const double aspect = double(w) / h;
            // Sky and its reflection share one colour model.
            double sv = v < horizon ? v : 2 * horizon - v;
            Rgb sky = Mix(zenith, glow, Smooth(0.0, horizon, sv));
            sky = Mix(sky, haze, Smooth(horizon - 0.08, horizon, sv) * 0.7);
            double du = (u - sunX) * aspect, dv = sv - sunY;
            double d = std::sqrt(du * du + dv * dv);
            sky = Mix(sky, Rgb{255, 236, 200}, std::exp(-d * d / (2 * 0.02)) * 0.55);
            sky = Mix(sky, Rgb{255, 250, 235}, 1 - Smooth(sunR * 0.9, sunR * 1.1, d));
            Rgb c = sky;
            if (v >= horizon) {
                // Water: darker and bluer with depth, with soft ripples.
                double depth = (v - horizon) / (1 - horizon);
                double ripple = 0.5 + 0.5 * std::sin(u * 180 + depth * 90 + std::sin(u * 23) * 3);
                c = Mix(sky, Rgb{20, 40, 70}, 0.12 + 0.55 * depth);
                c = Mix(c, Rgb{255, 255, 255}, ripple * 0.06 * (1 - depth));
            }
            const double ranges[][4] = {
                // height at the horizon, amplitude, frequency, phase
                {0.10, 0.05, 5.0, 0.3},
                {0.06, 0.04, 9.0, 1.7},
                {0.03, 0.02, 17.0, 4.1},
            };
            const Rgb hill[] = {{150, 120, 140}, {95, 80, 100}, {45, 45, 60}};
            for (int k = 0; k < 3; ++k) {
                const double* r = ranges[k];
                double top = horizon - r[0] -
                             r[1] * (0.6 * std::sin(u * r[2] + r[3]) +
                                     0.4 * std::sin(u * r[2] * 2.3 + r[3] * 1.9));
                if (v >= top && v < horizon) {
                    // Lit from the sun's side, darker towards the foot.
                    double shade = 0.85 + 0.15 * std::cos((u - sunX) * 3);
                    double foot = Smooth(top, horizon, v);
                    Rgb col = Mix(hill[k], Rgb{20, 20, 30}, foot * 0.35);
                    col = {col.r * shade, col.g * shade, col.b * shade};
                    // Soft edge of one dot's width against the sky.
                    double edge = Smooth(top, top + 1.5 / h, v);
                    c = Mix(c, col, edge);
                }
            }
            Put(img, x, y, c);
        }
    }
}

void Frame(RgbImage& img) {
    const Rgb black = {0, 0, 0};
    FillBox(img, 0, 0, img.width, 1, black);
    FillBox(img, 0, img.height - 1, img.width, img.height, black);
    FillBox(img, 0, 0, 1, img.height, black);
    FillBox(img, img.width - 1, 0, img.width, img.height, black);
}

} // namespace

RgbImage MakeTestPage(int width, int height) {
    RgbImage img;
    img.width = width;
    img.height = height;
    img.pixels.assign(std::size_t(width) * height * 3, 255);
    const int m = std::max(8, std::min(width, height) / 40); // inner margin
    const int x0 = m, x1 = width - m;
    // Sections from the top: bars, grey ramp, six colour ramps, fine lines,
    // and the scene in the rest.
    int y = m;
    auto section = [&](double share) {
        int top = y;
        y += std::max(4, int((height - 2 * m) * share));
        return top;
    };
    const int gap = std::max(2, m / 3);
    int top = section(0.10);
    ColourBars(img, x0, top, x1, y - gap);
    top = section(0.06);
    Ramp(img, x0, top, x1, y - gap, {0, 0, 0}, {255, 255, 255});
    const Rgb ends[] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0},
                        {255, 0, 0},   {0, 255, 0},   {0, 0, 255}};
    for (const Rgb& end : ends) {
        top = section(0.035);
        Ramp(img, x0, top, x1, y - gap, {255, 255, 255}, end);
    }
    top = section(0.09);
    FineLines(img, x0, top, x1, y - gap);
    Scene(img, x0, y, x1, height - m);
    Frame(img);
    return img;
}
