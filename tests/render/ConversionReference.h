// The band conversion written out dot by dot from its definition, over the
// nine resource tables and the tone curves: the oracle of every kernel.
#pragma once

#include <windows.h>

#include <algorithm>

#include "ColorConversion.h"

namespace conversion_reference {

struct Ink {
    int yellow, magenta, cyan;
};

struct Reference {
    const PageTables& t;
    bool adjust;
    void Components(int r, int g, int b, int& y, int& cb, int& cr) const {
        y = std::min(255, (t.yTable[r] + t.yTable[256 + g] + t.yTable[512 + b] + 128) >> 8);
        int v = t.cbTable[512 + b] - t.cbTable[r] - t.cbTable[256 + g] + 32768;
        cb = std::min(255, (std::max(v, 0) + 128) >> 8);
        v = t.crTable[r] - t.crTable[256 + g] - t.crTable[512 + b] + 32768;
        cr = std::min(255, (std::max(v, 0) + 128) >> 8);
    }
    Ink Convert(int r, int g, int b) const {
        int y, cb, cr;
        Components(r, g, b, y, cb, cr);
        int ly = t.yellowLevelMap[y * 256 + t.yellowChromaMap[cb * 256 + cr]];
        int lm = t.magentaLevelMap[y * 256 + t.magentaChromaMap[cb * 256 + cr]];
        int lc = t.cyanLevelMap[y * 256 + t.cyanChromaMap[cb * 256 + cr]];
        if (adjust) {
            ly = t.toneCurves[512 + ly];
            lm = t.toneCurves[256 + lm];
            lc = t.toneCurves[lc];
        }
        return {255 - ly, 255 - lm, 255 - lc};
    }
};

} // namespace conversion_reference
