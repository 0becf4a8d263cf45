// Rearrangement of a page's colour tables for the row loops, and the portable
// kernel over them. The arithmetic of a dot is the plain loop's (see
// ColorConversion.cpp); only where its parts are looked up has changed.
#include "ConversionTables.h"

#include "PageTables.h"

namespace {

// Folded into one channel: the rounding of all three components and the
// 32768 offset of the colour differences.
constexpr ULONGLONG kRound = 128;
constexpr ULONGLONG kOffset = 32768;
// A subtracted share s is stored as kNegate - s, never negative; the sum then
// carries two kNegate, 512 << 8, which the kernels take off after the shift.
constexpr ULONGLONG kNegate = 65536;

ULONGLONG Shares(ULONGLONG y, ULONGLONG cb, ULONGLONG cr) {
    return y << kYShift | cb << kCbShift | cr << kCrShift;
}

void ArrangeProducts(const PageTables& t, ConversionTables& a) {
    for (int v = 0; v < 256; ++v) {
        const ULONGLONG yR = t.yTable[v], yG = t.yTable[256 + v], yB = t.yTable[512 + v];
        const ULONGLONG cbR = t.cbTable[v], cbG = t.cbTable[256 + v], cbB = t.cbTable[512 + v];
        const ULONGLONG crR = t.crTable[v], crG = t.crTable[256 + v], crB = t.crTable[512 + v];
        // Cb adds blue and subtracts red and green; Cr adds red.
        a.products[0][v] = Shares(yR, kNegate - cbR, crR + kOffset + kRound);
        a.products[1][v] = Shares(yG, kNegate - cbG, kNegate - crG);
        a.products[2][v] = Shares(yB + kRound, cbB + kOffset + kRound, kNegate - crB);
    }
}

// The slope of a table that is exactly floor(v * slope / 65536), or 0 with
// false. Each entry bounds the slope from both sides; the smallest slope
// that meets every lower bound works if it meets every upper one too.
bool FindSlope(const WORD* table, DWORD& slope) {
    if (table[0] != 0) {
        return false;
    }
    ULONGLONG low = 0, high = ~ULONGLONG(0);
    for (ULONGLONG v = 1; v < 256; ++v) {
        const ULONGLONG least = (ULONGLONG(table[v]) * 65536 + v - 1) / v;
        const ULONGLONG most = ((ULONGLONG(table[v]) + 1) * 65536 - 1) / v;
        low = least > low ? least : low;
        high = most < high ? most : high;
    }
    slope = DWORD(low);
    return low <= high;
}

// The 16-bit sums of the vector kernel: Y = sum of three, Cb and Cr
// = one added, two subtracted, plus 32768. The tables being lines through
// 0 that rise, the extremes are at 0 and 255.
bool SumsFitSixteenBits(const PageTables& t) {
    const long yMax = long(t.yTable[255]) + t.yTable[511] + t.yTable[767];
    const long cbMin = 32768L + t.cbTable[512] - t.cbTable[255] - t.cbTable[511];
    const long cbMax = 32768L + t.cbTable[767] - t.cbTable[0] - t.cbTable[256];
    const long crMin = 32768L + t.crTable[0] - t.crTable[511] - t.crTable[767];
    const long crMax = 32768L + t.crTable[255] - t.crTable[256] - t.crTable[512];
    return yMax <= 65535 && cbMin >= 0 && cbMax <= 65535 && crMin >= 0 && crMax <= 65535;
}

void ArrangeSlopes(const PageTables& t, ConversionTables& a) {
    const WORD* tables[3] = {t.yTable, t.cbTable, t.crTable};
    a.linear = true;
    for (int i = 0; i < kSlopes; ++i) {
        DWORD slope = 0;
        a.linear = FindSlope(tables[i / 3] + 256 * (i % 3), slope) && a.linear;
        a.slopeHigh[i] = WORD(slope >> 16);
        a.slopeLow[i] = WORD(slope & 0xFFFF);
    }
    a.linear = a.linear && SumsFitSixteenBits(t);
}

void ArrangeMaps(const PageTables& t, bool adjust, ConversionTables& a) {
    for (DWORD i = 0; i < kMapSize; ++i) {
        a.chroma[i] = DWORD(t.yellowChromaMap[i]) | DWORD(t.magentaChromaMap[i]) << 8 |
                      DWORD(t.cyanChromaMap[i]) << 16;
    }
    // Yellow absorbs blue, magenta green, cyan red.
    const BYTE* levels[3] = {t.yellowLevelMap, t.magentaLevelMap, t.cyanLevelMap};
    const BYTE* curves[3] = {t.toneCurves + 512, t.toneCurves + 256, t.toneCurves};
    for (int ink = 0; ink < 3; ++ink) {
        for (DWORD i = 0; i < kMapSize; ++i) {
            const BYTE level = levels[ink][i];
            a.ink[ink][i] = BYTE(255 - (adjust ? curves[ink][level] : level));
        }
        for (DWORD i = kMapSize; i < sizeof a.ink[ink]; ++i) {
            a.ink[ink][i] = 0;
        }
    }
    a.adjusted = adjust;
}

} // namespace

ConversionTables* BuildConversionTables(const PageTables& tables, bool adjust) {
    if (!PageTablesLoaded(tables)) {
        return nullptr;
    }
    auto* arranged =
        static_cast<ConversionTables*>(GlobalAlloc(GMEM_FIXED, sizeof(ConversionTables)));
    if (arranged == nullptr) {
        return nullptr;
    }
    ArrangeProducts(tables, *arranged);
    ArrangeSlopes(tables, *arranged);
    ArrangeMaps(tables, adjust, *arranged);
    return arranged;
}

void ConvertRowPortable(const ConversionTables& t, const BYTE* pixels, LONG width, BYTE* yellow,
                        BYTE* magenta, BYTE* cyan) {
    for (LONG col = 0; col < width; ++col, pixels += 3) {
        ConvertArrangedDot(t, pixels, yellow + col, magenta + col, cyan + col);
    }
}
