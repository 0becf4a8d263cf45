// The band conversion eight dots at a time with AVX2: the arithmetic of the
// plain loop in 32-bit lanes, every table read a gather from the arranged
// tables. Built for AVX2 by function attribute, so the rest of the DLL keeps
// the baseline instruction set; the dispatcher calls it only on processors
// that have AVX2.
#include "ConversionTables.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#define ZR80_AVX2 __attribute__((target("avx2")))

namespace {

// 0xFFFF and 0xFF masks, and the limit of a component.
ZR80_AVX2 inline __m256i Low16(__m256i v) {
    return _mm256_and_si256(v, _mm256_set1_epi32(0xFFFF));
}
ZR80_AVX2 inline __m256i Low8(__m256i v) {
    return _mm256_and_si256(v, _mm256_set1_epi32(0xFF));
}

// ((max(0, t) + 128) >> 8), limited to 255, of a colour-difference sum t.
ZR80_AVX2 inline __m256i Component(__m256i t) {
    t = _mm256_max_epi32(t, _mm256_setzero_si256());
    t = _mm256_srli_epi32(_mm256_add_epi32(t, _mm256_set1_epi32(128)), 8);
    return _mm256_min_epi32(t, _mm256_set1_epi32(255));
}

template <int Scale> ZR80_AVX2 inline __m256i Gather(const void* base, __m256i index) {
    return _mm256_i32gather_epi32(static_cast<const int*>(base), index, Scale);
}

} // namespace

ZR80_AVX2 void ConvertRowAvx2(const ConversionTables& t, const BYTE* pixels, LONG width,
                              BYTE* yellow, BYTE* magenta, BYTE* cyan) {
    // The low lane holds dots 0-3 at bytes 0-11, the high lane (loaded from
    // byte 8) dots 4-7 at bytes 4-15; each mask moves one colour byte of
    // every dot into the low byte of its 32-bit lane.
    const __m256i pickB =
        _mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1, 4, -1, -1, -1,
                         7, -1, -1, -1, 10, -1, -1, -1, 13, -1, -1, -1);
    const __m256i pickG =
        _mm256_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1, 5, -1, -1, -1,
                         8, -1, -1, -1, 11, -1, -1, -1, 14, -1, -1, -1);
    const __m256i pickR =
        _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 6, -1, -1, -1,
                         9, -1, -1, -1, 12, -1, -1, -1, 15, -1, -1, -1);
    const __m256i offset = _mm256_set1_epi32(32768);
    const __m256i round = _mm256_set1_epi32(128);
    // Bytes of the three packed ink vectors in order: yellow 0-3, 4-7,
    // magenta 0-3, 4-7, cyan 0-3, 4-7.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);

    LONG col = 0;
    for (; col + 8 <= width; col += 8, pixels += 24) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 8));
        const __m256i px = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        const __m256i b = _mm256_shuffle_epi8(px, pickB);
        const __m256i g = _mm256_shuffle_epi8(px, pickG);
        const __m256i r = _mm256_shuffle_epi8(px, pickR);

        const __m256i yCbR = Gather<4>(t.yCb[0], r);
        const __m256i yCbG = Gather<4>(t.yCb[1], g);
        const __m256i yCbB = Gather<4>(t.yCb[2], b);
        __m256i y = _mm256_add_epi32(_mm256_add_epi32(Low16(yCbR), Low16(yCbG)),
                                     _mm256_add_epi32(Low16(yCbB), round));
        y = _mm256_min_epi32(_mm256_srli_epi32(y, 8), _mm256_set1_epi32(255));
        const __m256i cbSum = _mm256_sub_epi32(
            _mm256_add_epi32(_mm256_srli_epi32(yCbB, 16), offset),
            _mm256_add_epi32(_mm256_srli_epi32(yCbR, 16), _mm256_srli_epi32(yCbG, 16)));
        const __m256i crSum =
            _mm256_sub_epi32(_mm256_add_epi32(Gather<4>(t.cr[0], r), offset),
                             _mm256_add_epi32(Gather<4>(t.cr[1], g), Gather<4>(t.cr[2], b)));
        const __m256i chroma =
            _mm256_or_si256(_mm256_slli_epi32(Component(cbSum), 8), Component(crSum));

        const __m256i k = Gather<4>(t.chroma, chroma);
        const __m256i row = _mm256_slli_epi32(y, 8);
        const __m256i inkY = Low8(Gather<1>(t.ink[0], _mm256_or_si256(row, Low8(k))));
        const __m256i inkM =
            Low8(Gather<1>(t.ink[1], _mm256_or_si256(row, Low8(_mm256_srli_epi32(k, 8)))));
        const __m256i inkC =
            Low8(Gather<1>(t.ink[2], _mm256_or_si256(row, _mm256_srli_epi32(k, 16))));

        const __m256i ym = _mm256_packus_epi32(inkY, inkM);
        const __m256i c0 = _mm256_packus_epi32(inkC, _mm256_setzero_si256());
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(ym, c0), order);
        const __m128i yellowMagenta = _mm256_castsi256_si128(packed);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(yellow + col), yellowMagenta);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(magenta + col),
                         _mm_unpackhi_epi64(yellowMagenta, yellowMagenta));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cyan + col),
                         _mm256_extracti128_si256(packed, 1));
    }
    ConvertRowPortable(t, pixels, width - col, yellow + col, magenta + col, cyan + col);
}

#else

// Never chosen off x86; kept so every build links the same kernels.
void ConvertRowAvx2(const ConversionTables& t, const BYTE* pixels, LONG width, BYTE* yellow,
                    BYTE* magenta, BYTE* cyan) {
    ConvertRowPortable(t, pixels, width, yellow, magenta, cyan);
}

#endif
