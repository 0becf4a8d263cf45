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
// because d < -thrNeg is strict. The thresholds are the same for every tap,
// so max(c - n - k, 0) is taken as max(max(c - k, 0) - n, 0) with the first
// part computed once per step. At most one of x and y is non-zero, so the
// tap's share is
//
//   s = clamp(x gainPos - y gainNeg, -128, 127)
//
// one multiply-add of unsigned by signed bytes into 16-bit lanes and a
// signed saturating pack back to bytes, which is the clamp; no branch. The
// shares of two taps are then added into 16 bits by one more multiply-add
// (by ones), and the eight add up there (|S| <= 1024). Finally
// c + ((2 S + 4) >> 3) = c + ((S + 2) >> 2) is limited to 0..255 by the
// unsigned pack. Taps without a gain add nothing and are skipped.
#include "SharpenKernels.h"

bool MakeVectorTaps(const TapSetting taps[SharpenFilter::kTaps], VectorTaps& out) {
    static_assert(SharpenFilter::kGain == 2, "the kernel folds the gain of 2 into its shift");
    out.count = 0;
    const SHORT thrPos = taps[0].thrPos, thrNeg = taps[0].thrNeg;
    if (thrPos < 0 || thrNeg < 0 || thrPos > 127 || thrNeg > 127) {
        return false;
    }
    out.posLimit = BYTE(2 * thrPos + 1);
    out.negLimit = BYTE(2 * thrNeg + 1);
    for (int k = 0; k < SharpenFilter::kTaps; ++k) {
        const TapSetting& t = taps[k];
        if (t.thrPos != thrPos || t.thrNeg != thrNeg || t.gainPos < 0 || t.gainNeg < 0 ||
            t.gainPos > 127 || t.gainNeg > 127) {
            return false;
        }
        if (t.gainPos == 0 && t.gainNeg == 0) {
            continue;
        }
        const int i = out.count++;
        out.tap[i] = k;
        out.posGain[i] = static_cast<signed char>(t.gainPos);
        out.negGain[i] = static_cast<signed char>(-t.gainNeg);
    }
    return true;
}

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define ZR80_AVX2 __attribute__((target("avx2")))

namespace {

struct Step {
    __m256i c;     // the dots
    __m256i cUp;   // max(c - (2 thrPos + 1), 0)
    __m256i cDown; // min(c + 2 thrNeg + 1, 255)
};

// One tap's shares of 32 dots as signed bytes, in dot order.
ZR80_AVX2 inline __m256i Share(const Step& s, const BYTE* row, __m256i gains) {
    const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i up = _mm256_avg_epu8(_mm256_subs_epu8(s.cUp, n), zero);
    const __m256i down = _mm256_avg_epu8(_mm256_subs_epu8(n, s.cDown), zero);
    // Byte pairs (x, y) meet (gainPos, -gainNeg); within each 128-bit lane
    // lo holds dots 0-7, hi dots 8-15, and the pack puts them back in order.
    const __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(up, down), gains);
    const __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(up, down), gains);
    return _mm256_packs_epi16(lo, hi);
}

} // namespace

ZR80_AVX2 LONG SharpenRowAvx2(const BYTE* centre, const BYTE* const neighbour[SharpenFilter::kTaps],
                              LONG width, BYTE* out, const VectorTaps& taps) {
    // An odd tap out pairs with a tap of no gain whose shares are all 0.
    __m256i gains[SharpenFilter::kTaps + 1];
    const BYTE* rows[SharpenFilter::kTaps + 1];
    int count = 0;
    for (; count < taps.count; ++count) {
        gains[count] =
            _mm256_set1_epi16(short(BYTE(taps.posGain[count]) | BYTE(taps.negGain[count]) << 8));
        rows[count] = neighbour[taps.tap[count]];
    }
    if (count % 2 != 0) {
        gains[count] = _mm256_setzero_si256();
        rows[count] = centre;
        ++count;
    }
    const __m256i posLimit = _mm256_set1_epi8(char(taps.posLimit));
    const __m256i negLimit = _mm256_set1_epi8(char(taps.negLimit));
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i two = _mm256_set1_epi16(2);
    // Whole steps, then one more ending at the row's end that does some dots
    // a second time (to the same values: the output is not the input).
    LONG x = 0;
    for (LONG next = 0; next < width && width >= 32; next += 32) {
        x = next + 32 <= width ? next : width - 32;
        Step s;
        s.c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + x));
        s.cUp = _mm256_subs_epu8(s.c, posLimit);
        s.cDown = _mm256_adds_epu8(s.c, negLimit);
        __m256i sumLo = two, sumHi = two; // the rounding of (S + 2) >> 2
        for (int i = 0; i < count; i += 2) {
            const __m256i a = Share(s, rows[i] + x, gains[i]);
            const __m256i b = Share(s, rows[i + 1] + x, gains[i + 1]);
            // (a, b) byte pairs times (1, 1): the two shares summed in 16 bits.
            sumLo = _mm256_add_epi16(sumLo, _mm256_maddubs_epi16(ones, _mm256_unpacklo_epi8(a, b)));
            sumHi = _mm256_add_epi16(sumHi, _mm256_maddubs_epi16(ones, _mm256_unpackhi_epi8(a, b)));
        }
        const __m256i lo =
            _mm256_add_epi16(_mm256_unpacklo_epi8(s.c, zero), _mm256_srai_epi16(sumLo, 2));
        const __m256i hi =
            _mm256_add_epi16(_mm256_unpackhi_epi8(s.c, zero), _mm256_srai_epi16(sumHi, 2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
    }
    return width >= 32 ? width : 0;
}

#else

LONG SharpenRowAvx2(const BYTE*, const BYTE* const*, LONG, BYTE*, const VectorTaps&) {
    return 0; // never chosen off x86: the plain loop does the whole row
}

#endif
