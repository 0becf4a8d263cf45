// The sharpening filter 64 dots at a time with AVX-512BW: the body of
// SharpenRowBody.h, the arithmetic of SharpenAvx2.cpp, every step twice as
// wide. Rows shorter than a step go to the AVX2 kernel.
#include "SharpenKernels.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

// Supplies the 64-byte register operations that SharpenRowBody is instantiated with, and exports
// the result as SharpenRowAvx512. The target attribute lets these functions use AVX-512
// instructions while the rest of the file keeps the build's ordinary instruction set. It has to be
// defined before SharpenRowBody.h is included, because the templates there carry it too. Off x86 a
// stub reports 0 dots done.
#define ZR80_SHARPEN_TARGET __attribute__((target("avx512f,avx512bw")))

namespace {

struct Avx512 {
    using V = __m512i;
    // Both the step and the shortest row the body takes itself. A row of 100 dots is done at 0 and
    // then at 36, so dots 36 to 63 are computed twice; that second start is why loads and stores
    // must accept unaligned addresses.
    static constexpr LONG kWidth = 64;
    ZR80_SHARPEN_TARGET static V Load(const BYTE* p) { return _mm512_loadu_si512(p); }
    ZR80_SHARPEN_TARGET static void Store(BYTE* p, V v) { _mm512_storeu_si512(p, v); }
    ZR80_SHARPEN_TARGET static V Zero() { return _mm512_setzero_si512(); }
    ZR80_SHARPEN_TARGET static V Bytes(char b) { return _mm512_set1_epi8(b); }
    ZR80_SHARPEN_TARGET static V Words(short w) { return _mm512_set1_epi16(w); }
    ZR80_SHARPEN_TARGET static V SubsU8(V a, V b) { return _mm512_subs_epu8(a, b); }
    ZR80_SHARPEN_TARGET static V AddsU8(V a, V b) { return _mm512_adds_epu8(a, b); }
    ZR80_SHARPEN_TARGET static V AvgU8(V a, V b) { return _mm512_avg_epu8(a, b); }
    ZR80_SHARPEN_TARGET static V Maddubs(V a, V b) { return _mm512_maddubs_epi16(a, b); }
    ZR80_SHARPEN_TARGET static V Packs(V a, V b) { return _mm512_packs_epi16(a, b); }
    ZR80_SHARPEN_TARGET static V Packus(V a, V b) { return _mm512_packus_epi16(a, b); }
    ZR80_SHARPEN_TARGET static V UnpackLo(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
    ZR80_SHARPEN_TARGET static V UnpackHi(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
    ZR80_SHARPEN_TARGET static V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
    ZR80_SHARPEN_TARGET static V Srai16(V a, int n) { return _mm512_srai_epi16(a, n); }
    // The returned count is passed on as it is, since it may be less than width: 40 dots are done
    // in two overlapping 32-dot steps, while 20 give 0 and stay with the caller.
    static LONG Short(const BYTE* centre, const BYTE* const neighbour[SharpenFilter::kTaps],
                      LONG width, BYTE* out, const VectorTaps& taps) {
        return SharpenRowAvx2(centre, neighbour, width, out, taps);
    }
};

} // namespace

#include "SharpenRowBody.h"

ZR80_SHARPEN_TARGET LONG SharpenRowAvx512(const BYTE* centre,
                                          const BYTE* const neighbour[SharpenFilter::kTaps],
                                          LONG width, BYTE* out, const VectorTaps& taps) {
    return SharpenRowBody<Avx512>(centre, neighbour, width, out, taps);
}

#else

LONG SharpenRowAvx512(const BYTE*, const BYTE* const*, LONG, BYTE*, const VectorTaps&) {
    return 0; // never chosen off x86: the plain loop does the whole row
}

#endif
