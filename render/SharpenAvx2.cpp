// The sharpening filter 32 dots at a time with AVX2.
//
// The coring is computed from the difference rather than looked up. For a
// dot c, a neighbour n and a tap's thresholds and gains (thresholds >= 0),
// with d = (c - n) / 2 truncated toward zero:
//
//   x = max(d - thrPos, 0) = avg(max(c - n - (2 thrPos + 1), 0), 0)
//   y = max(-d - thrNeg, 0) = avg(max(n - c - (2 thrNeg + 1), 0), 0)
//
// where max(a - b, 0) is the unsigned saturating byte subtraction and
// avg(v, 0) = (v + 1) >> 1 the byte average: for D = c - n >= 2 thrPos + 1,
// (D - 2 thrPos) >> 1 = (D >> 1) - thrPos, and below that both sides are 0.
// The negative side works the same way, with the coring band one wider
// because d < -thrNeg is strict. At most one of x and y is non-zero, so the
// tap's share is
//
//   s = clamp(x gainPos - y gainNeg, -128, 127)
//
// one multiply-add of unsigned by signed bytes into 16-bit lanes and one
// clamp, with no branch. The eight shares add up in 16 bits (|S| <= 1024),
// and c + ((2 S + 4) >> 3) = c + ((S + 2) >> 2) is limited to 0..255 by the
// final unsigned pack. Taps without a gain add nothing and are skipped.
#include "SharpenKernels.h"

bool MakeVectorTaps(const TapSetting taps[SharpenFilter::kTaps], VectorTaps& out) {
    static_assert(SharpenFilter::kGain == 2, "the kernel folds the gain of 2 into its shift");
    out.count = 0;
    for (int k = 0; k < SharpenFilter::kTaps; ++k) {
        const TapSetting& t = taps[k];
        if (t.thrPos < 0 || t.thrNeg < 0 || t.thrPos > 127 || t.thrNeg > 127 || t.gainPos < 0 ||
            t.gainNeg < 0 || t.gainPos > 127 || t.gainNeg > 127) {
            return false;
        }
        if (t.gainPos == 0 && t.gainNeg == 0) {
            continue;
        }
        const int i = out.count++;
        out.tap[i] = k;
        out.posLimit[i] = BYTE(2 * t.thrPos + 1);
        out.negLimit[i] = BYTE(2 * t.thrNeg + 1);
        out.posGain[i] = static_cast<signed char>(t.gainPos);
        out.negGain[i] = static_cast<signed char>(-t.gainNeg);
    }
    return true;
}

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define ZR80_AVX2 __attribute__((target("avx2")))

namespace {

ZR80_AVX2 inline __m256i Clamp(__m256i v) {
    return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_set1_epi16(-128)), _mm256_set1_epi16(127));
}

} // namespace

ZR80_AVX2 LONG SharpenRowAvx2(const BYTE* centre, const BYTE* const neighbour[SharpenFilter::kTaps],
                              LONG width, BYTE* out, const VectorTaps& taps) {
    __m256i posLimit[SharpenFilter::kTaps], negLimit[SharpenFilter::kTaps];
    __m256i gains[SharpenFilter::kTaps];
    const BYTE* rows[SharpenFilter::kTaps];
    for (int i = 0; i < taps.count; ++i) {
        posLimit[i] = _mm256_set1_epi8(char(taps.posLimit[i]));
        negLimit[i] = _mm256_set1_epi8(char(taps.negLimit[i]));
        // Byte pairs (x, y) meet (gainPos, -gainNeg).
        gains[i] = _mm256_set1_epi16(short(BYTE(taps.posGain[i]) | BYTE(taps.negGain[i]) << 8));
        rows[i] = neighbour[taps.tap[i]];
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i two = _mm256_set1_epi16(2);
    LONG x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + x));
        __m256i sumLo = two, sumHi = two; // the rounding of (S + 2) >> 2
        for (int i = 0; i < taps.count; ++i) {
            const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i] + x));
            const __m256i up =
                _mm256_avg_epu8(_mm256_subs_epu8(_mm256_subs_epu8(c, n), posLimit[i]), zero);
            const __m256i down =
                _mm256_avg_epu8(_mm256_subs_epu8(_mm256_subs_epu8(n, c), negLimit[i]), zero);
            const __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(up, down), gains[i]);
            const __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(up, down), gains[i]);
            sumLo = _mm256_add_epi16(sumLo, Clamp(lo));
            sumHi = _mm256_add_epi16(sumHi, Clamp(hi));
        }
        const __m256i lo =
            _mm256_add_epi16(_mm256_unpacklo_epi8(c, zero), _mm256_srai_epi16(sumLo, 2));
        const __m256i hi =
            _mm256_add_epi16(_mm256_unpackhi_epi8(c, zero), _mm256_srai_epi16(sumHi, 2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
    }
    return x;
}

#else

LONG SharpenRowAvx2(const BYTE*, const BYTE* const*, LONG, BYTE*, const VectorTaps&) {
    return 0; // never chosen off x86: the plain loop does the whole row
}

#endif
