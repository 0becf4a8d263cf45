// The band conversion with AVX2. Table lookups do not vectorise well (a
// gather of eight is no faster here than eight loads), so the kernel splits
// the work: the vector part computes, sixteen dots at a time in 16-bit lanes,
// what the product tables would give and from it each dot's level-map row
// (Y << 8) and chroma index (Cb << 8 | Cr); a short scalar loop then does the
// four lookups a dot needs. The products come from the tables' slopes
// (ConversionTables::linear), exactly as the tables hold them:
//
//   product = v * high + ((v * low) >> 16)      pmullw + pmulhuw
//
// and the sums are those of the plain loop. Their limits and rounding:
//
//   Y  = min(255, (sum + 128) >> 8)
//   Cb = min(255, (max(0, t) + 128) >> 8)        t >= 0 here (linear)
//
// with (x + 128) >> 8 taken as avg(x >> 7, 0) = ((x >> 7) + 1) >> 1, which
// never leaves 16 bits. Built for AVX2 by function attribute, so the rest of
// the DLL keeps the baseline instruction set; the dispatcher calls it only on
// processors that have AVX2.
#include "ConversionTables.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define ZR80_AVX2 __attribute__((target("avx2")))

namespace {

constexpr LONG kStep = 16;
constexpr LONG kChunk = 128; // dots per pass of the scalar lookups

// Byte i of channel ch (0 blue, 1 green, 2 red) of 16 dots sits at 3 i + ch
// of the 48 bytes; these masks pick it from each 16-byte third.
struct Deinterleave {
    __m128i mask[3][3];
};

ZR80_AVX2 Deinterleave MakeMasks() {
    Deinterleave d;
    for (int ch = 0; ch < 3; ++ch) {
        for (int third = 0; third < 3; ++third) {
            alignas(16) signed char m[16];
            for (int i = 0; i < 16; ++i) {
                const int at = 3 * i + ch - 16 * third;
                m[i] = at >= 0 && at < 16 ? static_cast<signed char>(at) : -1;
            }
            d.mask[ch][third] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
        }
    }
    return d;
}

ZR80_AVX2 inline __m256i Channel(const Deinterleave& d, int ch, __m128i a, __m128i b, __m128i c) {
    const __m128i bytes = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(a, d.mask[ch][0]), _mm_shuffle_epi8(b, d.mask[ch][1])),
        _mm_shuffle_epi8(c, d.mask[ch][2]));
    return _mm256_cvtepu8_epi16(bytes);
}

struct Slopes {
    __m256i high[kSlopes], low[kSlopes];
};

ZR80_AVX2 inline __m256i Product(const Slopes& s, Slope i, __m256i v) {
    return _mm256_add_epi16(_mm256_mullo_epi16(v, s.high[i]), _mm256_mulhi_epu16(v, s.low[i]));
}

// (x + 128) >> 8 limited to 255, for any 16-bit x.
ZR80_AVX2 inline __m256i Rounded(__m256i x) {
    const __m256i v = _mm256_avg_epu16(_mm256_srli_epi16(x, 7), _mm256_setzero_si256());
    return _mm256_min_epu16(v, _mm256_set1_epi16(255));
}

// Level-map rows and chroma indices of 16 dots.
ZR80_AVX2 inline void Indices(const Deinterleave& d, const Slopes& s, const BYTE* p, WORD* rows,
                              WORD* chroma) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m256i blue = Channel(d, 0, a, b, c);
    const __m256i green = Channel(d, 1, a, b, c);
    const __m256i red = Channel(d, 2, a, b, c);
    const __m256i offset = _mm256_set1_epi16(short(0x8000));

    const __m256i ySum =
        _mm256_add_epi16(_mm256_add_epi16(Product(s, kSlopeYR, red), Product(s, kSlopeYG, green)),
                         Product(s, kSlopeYB, blue));
    const __m256i cbSum = _mm256_sub_epi16(
        _mm256_add_epi16(Product(s, kSlopeCbB, blue), offset),
        _mm256_add_epi16(Product(s, kSlopeCbR, red), Product(s, kSlopeCbG, green)));
    const __m256i crSum = _mm256_sub_epi16(
        _mm256_add_epi16(Product(s, kSlopeCrR, red), offset),
        _mm256_add_epi16(Product(s, kSlopeCrG, green), Product(s, kSlopeCrB, blue)));

    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows), _mm256_slli_epi16(Rounded(ySum), 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(chroma),
                        _mm256_or_si256(_mm256_slli_epi16(Rounded(cbSum), 8), Rounded(crSum)));
}

} // namespace

ZR80_AVX2 void ConvertRowAvx2(const ConversionTables& t, const BYTE* pixels, LONG width,
                              BYTE* yellow, BYTE* magenta, BYTE* cyan) {
    if (!t.linear) {
        ConvertRowPortable(t, pixels, width, yellow, magenta, cyan);
        return;
    }
    static const Deinterleave masks = MakeMasks();
    Slopes slopes;
    for (int i = 0; i < kSlopes; ++i) {
        slopes.high[i] = _mm256_set1_epi16(short(t.slopeHigh[i]));
        slopes.low[i] = _mm256_set1_epi16(short(t.slopeLow[i]));
    }
    alignas(32) WORD rows[kChunk];
    alignas(32) WORD chroma[kChunk];
    LONG col = 0;
    while (width - col >= kStep) {
        LONG n = width - col < kChunk ? width - col : kChunk;
        n -= n % kStep;
        for (LONG i = 0; i < n; i += kStep) {
            Indices(masks, slopes, pixels + 3 * (col + i), rows + i, chroma + i);
        }
        for (LONG i = 0; i < n; ++i) {
            const DWORD k = t.chroma[chroma[i]];
            const unsigned row = rows[i];
            yellow[col + i] = t.ink[0][row | (k & 0xFF)];
            magenta[col + i] = t.ink[1][row | ((k >> 8) & 0xFF)];
            cyan[col + i] = t.ink[2][row | (k >> 16)];
        }
        col += n;
    }
    ConvertRowPortable(t, pixels + 3 * col, width - col, yellow + col, magenta + col, cyan + col);
}

#else

// Never chosen off x86; kept so every build links the same kernels.
void ConvertRowAvx2(const ConversionTables& t, const BYTE* pixels, LONG width, BYTE* yellow,
                    BYTE* magenta, BYTE* cyan) {
    ConvertRowPortable(t, pixels, width, yellow, magenta, cyan);
}

#endif
