// Band colour conversion.
//
// For each dot with colour bytes R, G, B (32-bit signed arithmetic):
//
//   Y  = (YT[R] + YT[256 + G] + YT[512 + B] + 128) >> 8
//   Cb = (max(0, CbT[512 + B] - CbT[R] - CbT[256 + G] + 32768) + 128) >> 8
//   Cr = (max(0, CrT[R] - CrT[256 + G] - CrT[512 + B] + 32768) + 128) >> 8
//
// each then limited to 255. The product tables hold floor(w * v * 256) for
// the BT.601 weights w, so these are the usual luminance and colour
// differences in 8.8 fixed point, rounded; 32768 is the 128 offset of Cb and
// Cr. A saturated colour can reach 256 (Cb of pure blue), hence the limit;
// only the colour differences can go below 0 before the offset.
//
// Each ink then takes two lookups: its chroma map turns (Cb, Cr) into a byte
// k that encodes the colour difference of the channel the ink absorbs, and
// its level map turns (Y, k) into that channel's light level, calibrated to
// the printer's inks. With an adjustment on, the level passes through the
// tone curve of its channel (yellow: blue, magenta: green, cyan: red). The
// ink laid is 255 - level.
//
// That is all the per-dot work; whether the tone curves apply is decided once
// per page when its tables are loaded (PageTables.h), and which kernel runs
// when the page's conversion is prepared (BindRowKernel below). The loop below is the plain kernel, written as the
// arithmetic reads; the fast kernels run the same arithmetic over the tables
// rearranged at the start of the page (ConversionTables.h).
#include "ColorConversion.h"

#include <cstring>

#include "ConversionTables.h"
#include "Kernel.h"

namespace {

template <bool Adjust>
void ConvertDots(const PageTables& t, const BYTE* p, LONG width, BYTE* yellow, BYTE* magenta,
                 BYTE* cyan) {
    const WORD* yT = t.yTable;
    const WORD* cbT = t.cbTable;
    const WORD* crT = t.crTable;
    const BYTE* red = t.toneCurves;
    const BYTE* green = t.toneCurves + 256;
    const BYTE* blue = t.toneCurves + 512;
    for (LONG col = 0; col < width; ++col, p += 3) {
        const int b = p[0], g = p[1], r = p[2];

        int y = (yT[r] + yT[256 + g] + yT[512 + b] + 128) >> 8;
        y = y > 255 ? 255 : y;
        int v = cbT[512 + b] - cbT[r] - cbT[256 + g] + 32768;
        int cb = ((v < 0 ? 0 : v) + 128) >> 8;
        cb = cb > 255 ? 255 : cb;
        v = crT[r] - crT[256 + g] - crT[512 + b] + 32768;
        int cr = ((v < 0 ? 0 : v) + 128) >> 8;
        cr = cr > 255 ? 255 : cr;

        const int chroma = cb * 256 + cr;
        const int luma = y * 256;
        int levelY = t.yellowLevelMap[luma + t.yellowChromaMap[chroma]];
        int levelM = t.magentaLevelMap[luma + t.magentaChromaMap[chroma]];
        int levelC = t.cyanLevelMap[luma + t.cyanChromaMap[chroma]];
        if constexpr (Adjust) {
            levelY = blue[levelY];
            levelM = green[levelM];
            levelC = red[levelC];
        }
        yellow[col] = static_cast<BYTE>(255 - levelY);
        magenta[col] = static_cast<BYTE>(255 - levelM);
        cyan[col] = static_cast<BYTE>(255 - levelC);
    }
}

void RowPortable(const PageTables& t, const BYTE* pixels, LONG width, BYTE* yellow, BYTE* magenta,
                 BYTE* cyan) {
    ConvertRowPortable(*t.arranged, pixels, width, yellow, magenta, cyan);
}

void RowAvx2(const PageTables& t, const BYTE* pixels, LONG width, BYTE* yellow, BYTE* magenta,
             BYTE* cyan) {
    ConvertRowAvx2(*t.arranged, pixels, width, yellow, magenta, cyan);
}

} // namespace

void PrepareRowConversion(PageTables& tables) {
    if (tables.arranged == nullptr) {
        tables.arranged = BuildConversionTables(tables, tables.adjusted);
    }
    BindRowKernel(tables);
}

void BindRowKernel(PageTables& tables) {
    const Kernel kernel = ActiveKernel();
    const ConversionTables* arranged = tables.arranged;
    // The arrangement holds the curves it was built with; it serves only a
    // page with the same choice.
    if (ConvertsOverArrangedTables(kernel) && arranged != nullptr &&
        arranged->adjusted == tables.adjusted) {
        tables.convertRow = ConvertsWithAvx2(kernel) ? RowAvx2 : RowPortable;
    } else {
        tables.convertRow = tables.adjusted ? ConvertRowPlainAdjusted : ConvertRowPlain;
    }
}

void ConvertRowPlain(const PageTables& tables, const BYTE* pixels, LONG width, BYTE* yellow,
                     BYTE* magenta, BYTE* cyan) {
    ConvertDots<false>(tables, pixels, width, yellow, magenta, cyan);
}

void ConvertRowPlainAdjusted(const PageTables& tables, const BYTE* pixels, LONG width, BYTE* yellow,
                             BYTE* magenta, BYTE* cyan) {
    ConvertDots<true>(tables, pixels, width, yellow, magenta, cyan);
}

bool ConvertRow(const PageTables& tables, const BYTE* pixels, LONG width, BYTE* yellow,
                BYTE* magenta, BYTE* cyan) {
    if (width <= 0)
        return true;
    if (!PageTablesLoaded(tables) || tables.convertRow == nullptr || !pixels) {
        // A damaged DLL: the page comes out blank rather than from stale or
        // missing tables.
        std::memset(yellow, 0, width);
        std::memset(magenta, 0, width);
        std::memset(cyan, 0, width);
        return false;
    }
    tables.convertRow(tables, pixels, width, yellow, magenta, cyan);
    return true;
}
