// The sharpening filter written out from its formula, dot by dot over the
// whole image with coordinates clamped to the edges: the oracle for the
// filter, the band stitching and the sharpened pages of the stream.
#pragma once

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace sharpen_reference {

// Computes the sharpened image straight from the definition. Reference picks the gain row for its
// type and the neighbour order for its direction, then adds to each dot the weighted, clamped and
// scaled differences from its eight neighbours that pass the threshold.
struct Gains {
    int type;
    int diagNeg, diagPos, mainNeg, mainPos, otherNeg, otherPos, thr;
};
inline const Gains kGains[] = {
    {0, 0, 0, 4, 4, 0, 0, 16},   {3, 2, 2, 12, 12, 1, 1, 6}, {4, 2, 2, 15, 15, 1, 1, 3},
    {5, 2, 3, 15, 18, 2, 2, 3},  {6, 3, 4, 18, 24, 2, 2, 2}, {7, 4, 6, 24, 31, 2, 4, 2},
    {9, 8, 12, 31, 31, 6, 8, 1},
};
// Entries 0 to 2 lie on one side of the dot with the main neighbour in the middle: the next row
// for direction 2, the previous column for direction 3, the same pattern turned a quarter.
inline const int kOffsets[2][8][2] = {
    {{1, 1}, {0, 1}, {-1, 1}, {1, 0}, {-1, 0}, {1, -1}, {0, -1}, {-1, -1}},
    {{-1, 1}, {-1, 0}, {-1, -1}, {0, 1}, {0, -1}, {1, 1}, {1, 0}, {1, -1}},
};
inline const int kTypes[] = {0, 3, 4, 5, 6, 7, 9};

inline std::vector<BYTE> Reference(const std::vector<BYTE>& in, int w, int h, int type,
                                   int direction) {
    // The result is dereferenced unchecked, so type must be one of the rows in kGains.
    const Gains& g = *std::find_if(std::begin(kGains), std::end(kGains),
                                   [&](const Gains& x) { return x.type == type; });
    std::vector<BYTE> out(in.size());
    auto at = [&](int x, int y) {
        return int(in[std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1)]);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int c = at(x, y);
            int sum = 0;
            for (int k = 0; k < 8; ++k) {
                const int* o = kOffsets[direction - 2][k];
                int gainNeg = k == 1 ? g.mainNeg : (k == 0 || k == 2) ? g.diagNeg : g.otherNeg;
                int gainPos = k == 1 ? g.mainPos : (k == 0 || k == 2) ? g.diagPos : g.otherPos;
                int d = (c - at(x + o[0], y + o[1])) / 2;
                int s = 0;
                if (d < -g.thr) {
                    s = (d + g.thr) * gainNeg;
                } else if (d >= g.thr) {
                    s = (d - g.thr) * gainPos;
                }
                sum += std::clamp(s, -128, 127);
            }
            // With type 0, c = 100, the main neighbour 60 and the rest 100: d = 20, s = (20 - 16)
            // * 4 = 16, and (32 + 4) >> 3 = 4 gives 104.
            out[y * w + x] = BYTE(std::clamp(c + ((2 * sum + 4) >> 3), 0, 255));
        }
    }
    return out;
}

} // namespace sharpen_reference
