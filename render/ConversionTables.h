// The page's colour tables arranged for the row loops. The resource tables are
// laid out for the calibration (nine separate tables, curves applied after
// the maps); the loops want as few lookups per dot as possible, each from
// one base pointer, so at the start of every page the tables are rearranged:
//
//   products   the three product tables merged per channel value, with the
//              offsets and signs of the sums folded in (see below)
//   chroma     the three chroma maps interleaved: one 32-bit read gives the
//              yellow, magenta and cyan k of a colour difference pair
//   ink        each level map with its tone curve (when the page adjusts) and
//              the inversion to an ink amount folded in
//
// so a dot costs three product reads, one chroma read and three ink reads,
// and nothing at all is decided per dot. The vector kernel computes the
// products rather than reading them, which needs the tables to be straight
// lines (see linear below).
#pragma once

#include <windows.h>

struct PageTables;

// The fields of a packed product word (see products below).
constexpr int kShareBits = 21;
constexpr int kYShift = 0;
constexpr int kCbShift = kShareBits;
constexpr int kCrShift = 2 * kShareBits;
constexpr ULONGLONG kShareMask = (ULONGLONG(1) << kShareBits) - 1;
// A field is a component in 8.8 fixed point: the 13 bits above the fraction
// are the component, less kNegationBias for Cb and Cr (their two subtracted
// shares are each stored as 65536 minus the share).
constexpr int kFractionBits = 8;
constexpr unsigned kComponentMask = (1u << (kShareBits - kFractionBits)) - 1;
constexpr int kNegationBias = 2 * 65536 >> kFractionBits;

// The slopes of the nine product tables: Y, Cb, Cr, each for R, G, B.
enum Slope : int {
    kSlopeYR,
    kSlopeYG,
    kSlopeYB,
    kSlopeCbR,
    kSlopeCbG,
    kSlopeCbB,
    kSlopeCrR,
    kSlopeCrG,
    kSlopeCrB,
    kSlopes
};

struct ConversionTables {
    // Per channel (R, G, B) and value: Y, Cb and Cr shares in one 64-bit
    // word, 21 bits each (Y in bits 0-20, Cb 21-41, Cr 42-62). The rounding
    // 128 and the 32768 offset are folded into one channel, and a subtracted
    // share is stored as 65536 minus it, so the sum of the three words holds
    // in each field a non-negative value below 2^18 that cannot carry into
    // the next:
    //     Y field  = YT sum + 128
    //     Cb field = (CbT[B] - CbT[R] - CbT[G] + 32768) + 128 + 2 * 65536
    // and the same for Cr. Field >> 8, less 512 for Cb and Cr, is then the
    // rounded component before its limits.
    ULONGLONG products[3][256];
    // When every product table is exactly floor(v * slope / 65536) for an
    // integer slope, and no sum of three products leaves 0..65535, the vector
    // kernel computes the products in 16-bit lanes instead of looking them up:
    // slope = high * 65536 + low, so the product is v * high + (v * low >> 16).
    // Indexed by Slope. The shipped tables are of this kind; others take the
    // portable loop.
    bool linear;
    WORD slopeHigh[kSlopes];
    WORD slopeLow[kSlopes];
    // Indexed Cb * 256 + Cr: k of yellow | k of magenta << 8 | k of cyan << 16.
    DWORD chroma[65536];
    // Yellow, magenta, cyan, indexed Y * 256 + k: the ink byte. Four spare
    // bytes at the end let a 32-bit gather read the last entry.
    BYTE ink[3][65536 + 4];
    // Whether the tone curves were folded in; a row converted with the other
    // choice takes the plain loop.
    bool adjusted;
};

// Builds the arrangement from a complete set of page tables (GlobalAlloc'ed,
// freed with GlobalFree); null when memory is short, and the rows are then
// converted by the plain loop.
ConversionTables* BuildConversionTables(const PageTables& tables, bool adjust);

// One dot through the arranged tables; the portable kernel and the tails of
// the vector kernels.
inline void ConvertArrangedDot(const ConversionTables& t, const BYTE* p, BYTE* yellow,
                               BYTE* magenta, BYTE* cyan) {
    const ULONGLONG s = t.products[0][p[2]] + t.products[1][p[1]] + t.products[2][p[0]];
    unsigned y = unsigned((s >> kYShift) & kShareMask) >> kFractionBits;
    y = y > 255 ? 255 : y;
    int cb = int((s >> (kCbShift + kFractionBits)) & kComponentMask) - kNegationBias;
    cb = cb < 0 ? 0 : cb > 255 ? 255 : cb;
    int cr = int((s >> (kCrShift + kFractionBits)) & kComponentMask) - kNegationBias;
    cr = cr < 0 ? 0 : cr > 255 ? 255 : cr;
    const DWORD k = t.chroma[(cb << 8) | cr];
    const unsigned row = y << 8;
    *yellow = t.ink[0][row | (k & 0xFF)];
    *magenta = t.ink[1][row | ((k >> 8) & 0xFF)];
    *cyan = t.ink[2][row | (k >> 16)];
}

// The kernels over the arranged tables. ConvertRowAvx2 may only run where
// BestKernel() is Kernel::Avx2 or above.
void ConvertRowPortable(const ConversionTables& t, const BYTE* pixels, LONG width, BYTE* yellow,
                        BYTE* magenta, BYTE* cyan);
void ConvertRowAvx2(const ConversionTables& t, const BYTE* pixels, LONG width, BYTE* yellow,
                    BYTE* magenta, BYTE* cyan);
