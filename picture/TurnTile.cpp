// A placed picture's turned rows go onto the page in 16 x 16 tiles
// transposed in registers: written dot by dot, every dot of a turned row
// would land on a cache line of its own.
#include "TurnTile.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>

namespace {

// Where the 3 x 3 byte shuffles put 16 dots of three channel vectors into
// 48 bytes of interleaved dots: vector o, channel c, byte i.
struct InterleaveMasks {
    alignas(16) std::int8_t m[3][3][16];
};
constexpr InterleaveMasks MakeInterleaveMasks() {
    InterleaveMasks t{};
    for (int o = 0; o < 3; ++o) {
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 16; ++i) {
                const int p = 16 * o + i;
                t.m[o][c][i] = p % 3 == c ? std::int8_t(p / 3) : std::int8_t(-1);
            }
        }
    }
    return t;
}
constexpr InterleaveMasks kInterleave = MakeInterleaveMasks();

} // namespace

__attribute__((target("ssse3"))) void TurnTile(const std::uint8_t* from, std::size_t pitch,
                                               std::size_t plane, std::uint8_t* const* to,
                                               bool reversed) {
    alignas(16) std::uint8_t turned[3][16][16];
    for (int c = 0; c < 3; ++c) {
        __m128i v[16], a[16], b[16], d[16];
        for (int r = 0; r < 16; ++r) {
            v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + plane * std::size_t(c) +
                                                                    pitch * std::size_t(r)));
        }
        // Byte, pair, quad and octet interleaves: four rounds of a transpose.
        for (int i = 0; i < 8; ++i) {
            a[i] = _mm_unpacklo_epi8(v[2 * i], v[2 * i + 1]);
            a[i + 8] = _mm_unpackhi_epi8(v[2 * i], v[2 * i + 1]);
        }
        for (int h = 0; h < 16; h += 8) {
            for (int m = 0; m < 4; ++m) {
                b[h + m] = _mm_unpacklo_epi16(a[h + 2 * m], a[h + 2 * m + 1]);
                b[h + 4 + m] = _mm_unpackhi_epi16(a[h + 2 * m], a[h + 2 * m + 1]);
            }
        }
        for (int g = 0; g < 16; g += 4) {
            for (int q = 0; q < 2; ++q) {
                a[g + q] = _mm_unpacklo_epi32(b[g + 2 * q], b[g + 2 * q + 1]);
                a[g + 2 + q] = _mm_unpackhi_epi32(b[g + 2 * q], b[g + 2 * q + 1]);
            }
        }
        for (int e = 0; e < 16; e += 2) {
            d[e] = _mm_unpacklo_epi64(a[e], a[e + 1]);
            d[e + 1] = _mm_unpackhi_epi64(a[e], a[e + 1]);
        }
        for (int m = 0; m < 16; ++m) {
            _mm_store_si128(reinterpret_cast<__m128i*>(turned[c][m]), d[m]);
        }
    }
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    for (int m = 0; m < 16; ++m) {
        __m128i ch[3];
        for (int c = 0; c < 3; ++c) {
            ch[c] = _mm_load_si128(reinterpret_cast<const __m128i*>(turned[c][m]));
            if (reversed) {
                ch[c] = _mm_shuffle_epi8(ch[c], reverse);
            }
        }
        for (int o = 0; o < 3; ++o) {
            auto mask = [o](int c) {
                return _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave.m[o][c]));
            };
            const __m128i dots = _mm_or_si128(
                _mm_or_si128(_mm_shuffle_epi8(ch[0], mask(0)), _mm_shuffle_epi8(ch[1], mask(1))),
                _mm_shuffle_epi8(ch[2], mask(2)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to[m] + 16 * o), dots);
        }
    }
}

bool HaveSsse3() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return have;
}
#endif
