// The sharpening filter 32 dots at a time with AVX2 (the body, shared with
// the AVX-512 kernel, is SharpenRowBody.h).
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

#define ZR80_SHARPEN_TARGET __attribute__((target("avx2")))

namespace {

struct Avx2 {
    using V = __m256i;
    static constexpr LONG kWidth = 32;
    ZR80_SHARPEN_TARGET static V Load(const BYTE* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    ZR80_SHARPEN_TARGET static void Store(BYTE* p, V v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    ZR80_SHARPEN_TARGET static V Zero() { return _mm256_setzero_si256(); }
    ZR80_SHARPEN_TARGET static V Bytes(char b) { return _mm256_set1_epi8(b); }
    ZR80_SHARPEN_TARGET static V Words(short w) { return _mm256_set1_epi16(w); }
    ZR80_SHARPEN_TARGET static V SubsU8(V a, V b) { return _mm256_subs_epu8(a, b); }
    ZR80_SHARPEN_TARGET static V AddsU8(V a, V b) { return _mm256_adds_epu8(a, b); }
    ZR80_SHARPEN_TARGET static V AvgU8(V a, V b) { return _mm256_avg_epu8(a, b); }
    ZR80_SHARPEN_TARGET static V Maddubs(V a, V b) { return _mm256_maddubs_epi16(a, b); }
    ZR80_SHARPEN_TARGET static V Packs(V a, V b) { return _mm256_packs_epi16(a, b); }
    ZR80_SHARPEN_TARGET static V Packus(V a, V b) { return _mm256_packus_epi16(a, b); }
    ZR80_SHARPEN_TARGET static V UnpackLo(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
    ZR80_SHARPEN_TARGET static V UnpackHi(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
    ZR80_SHARPEN_TARGET static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    ZR80_SHARPEN_TARGET static V Srai16(V a, int n) { return _mm256_srai_epi16(a, n); }
    // A row shorter than a step is left to the plain loop.
    static LONG Short(const BYTE*, const BYTE* const*, LONG, BYTE*, const VectorTaps&) { return 0; }
};

} // namespace

#include "SharpenRowBody.h"

ZR80_SHARPEN_TARGET LONG SharpenRowAvx2(const BYTE* centre,
                                        const BYTE* const neighbour[SharpenFilter::kTaps],
                                        LONG width, BYTE* out, const VectorTaps& taps) {
    return SharpenRowBody<Avx2>(centre, neighbour, width, out, taps);
}

#else

LONG SharpenRowAvx2(const BYTE*, const BYTE* const*, LONG, BYTE*, const VectorTaps&) {
    return 0; // never chosen off x86: the plain loop does the whole row
}

#endif
