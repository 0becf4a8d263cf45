// The sharpening filter 64 dots at a time with AVX-512BW: the arithmetic of
// SharpenAvx2.cpp, every step twice as wide (the byte unpacks, packs and
// multiply-adds work within 128-bit lanes at both widths, so the dot order
// comes out the same). Rows shorter than a step go to the AVX2 kernel.
#include "SharpenKernels.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define ZR80_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace {

struct Step {
    __m512i c;
    __m512i cUp;   // max(c - (2 thrPos + 1), 0)
    __m512i cDown; // min(c + 2 thrNeg + 1, 255)
};

ZR80_AVX512 inline __m512i Share(const Step& s, const BYTE* row, __m512i gains) {
    const __m512i n = _mm512_loadu_si512(row);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i up = _mm512_avg_epu8(_mm512_subs_epu8(s.cUp, n), zero);
    const __m512i down = _mm512_avg_epu8(_mm512_subs_epu8(n, s.cDown), zero);
    const __m512i lo = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(up, down), gains);
    const __m512i hi = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(up, down), gains);
    return _mm512_packs_epi16(lo, hi);
}

} // namespace

ZR80_AVX512 LONG SharpenRowAvx512(const BYTE* centre,
                                  const BYTE* const neighbour[SharpenFilter::kTaps], LONG width,
                                  BYTE* out, const VectorTaps& taps) {
    __m512i gains[SharpenFilter::kTaps + 1];
    const BYTE* rows[SharpenFilter::kTaps + 1];
    int count = 0;
    for (; count < taps.count; ++count) {
        gains[count] =
            _mm512_set1_epi16(short(BYTE(taps.posGain[count]) | BYTE(taps.negGain[count]) << 8));
        rows[count] = neighbour[taps.tap[count]];
    }
    if (count % 2 != 0) {
        gains[count] = _mm512_setzero_si512();
        rows[count] = centre;
        ++count;
    }
    const __m512i posLimit = _mm512_set1_epi8(char(taps.posLimit));
    const __m512i negLimit = _mm512_set1_epi8(char(taps.negLimit));
    const __m512i ones = _mm512_set1_epi8(1);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i two = _mm512_set1_epi16(2);
    if (width < 64) {
        return SharpenRowAvx2(centre, neighbour, width, out, taps);
    }
    // Whole steps, then one more ending at the row's end (see SharpenAvx2.cpp).
    for (LONG next = 0; next < width; next += 64) {
        const LONG x = next + 64 <= width ? next : width - 64;
        Step s;
        s.c = _mm512_loadu_si512(centre + x);
        s.cUp = _mm512_subs_epu8(s.c, posLimit);
        s.cDown = _mm512_adds_epu8(s.c, negLimit);
        __m512i sumLo = two, sumHi = two;
        for (int i = 0; i < count; i += 2) {
            const __m512i a = Share(s, rows[i] + x, gains[i]);
            const __m512i b = Share(s, rows[i + 1] + x, gains[i + 1]);
            sumLo = _mm512_add_epi16(sumLo, _mm512_maddubs_epi16(ones, _mm512_unpacklo_epi8(a, b)));
            sumHi = _mm512_add_epi16(sumHi, _mm512_maddubs_epi16(ones, _mm512_unpackhi_epi8(a, b)));
        }
        const __m512i lo =
            _mm512_add_epi16(_mm512_unpacklo_epi8(s.c, zero), _mm512_srai_epi16(sumLo, 2));
        const __m512i hi =
            _mm512_add_epi16(_mm512_unpackhi_epi8(s.c, zero), _mm512_srai_epi16(sumHi, 2));
        _mm512_storeu_si512(out + x, _mm512_packus_epi16(lo, hi));
    }
    return width;
}

#else

LONG SharpenRowAvx512(const BYTE*, const BYTE* const*, LONG, BYTE*, const VectorTaps&) {
    return 0; // never chosen off x86: the plain loop does the whole row
}

#endif
