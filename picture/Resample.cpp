// The streaming resampler that brings a picture's rows to the placed size.
//
// The resampler is separable and works in the picture's stored orientation.
// Each source row is first resampled across (only the columns that end up
// visible), into a small ring of rows; every output row is then a weighted
// sum of the ring's rows. The filter is a triangle as wide as the scaling
// (at least one source dot), so a reduction averages every source dot into
// the output and an enlargement interpolates linearly. Weights are 14-bit
// fixed point summing to exactly 1 << 14; the across pass keeps 6 fraction
// bits (8-bit level << 6), so the down pass sums at most 16320 << 14 < 2^31.
// Output dots are then written where the orientation puts them.
//
// The arithmetic is the same in every path: the across pass works on the
// row split into channel planes, each dot's taps in 16-bit lanes; the down
// pass takes two rows at a time, both exact in 32 bits. A share of the
// window's columns is resampled the same way on any thread, so the result
// does not depend on how the window is split.
#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#include <tmmintrin.h>
#endif

#include "PlacedPictureState.h"
#include "TurnTile.h"

namespace {

// Splits count RGB dots into three planes of 16-bit levels. SSSE3's byte
// shuffle does eight dots at a time where the processor has it (checked once).
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) long
SplitEights(const std::uint8_t* p, long count, std::int16_t* r, std::int16_t* g, std::int16_t* b) {
    // Two overlapping loads cover the eight dots' 24 bytes without reading
    // beyond them; -1 lanes become the high bytes' zeros.
    const __m128i rLo = _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, 15, -1, -1, -1, -1, -1);
    const __m128i rHi =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 10, -1, 13, -1);
    const __m128i gLo = _mm_setr_epi8(1, -1, 4, -1, 7, -1, 10, -1, 13, -1, -1, -1, -1, -1, -1, -1);
    const __m128i gHi =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, -1, 11, -1, 14, -1);
    const __m128i bLo = _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1);
    const __m128i bHi =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9, -1, 12, -1, 15, -1);
    long x = 0;
    for (; x + 8 <= count; x += 8, p += 24) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        auto put = [x](std::int16_t* to, __m128i v) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), v);
        };
        put(r, _mm_or_si128(_mm_shuffle_epi8(lo, rLo), _mm_shuffle_epi8(hi, rHi)));
        put(g, _mm_or_si128(_mm_shuffle_epi8(lo, gLo), _mm_shuffle_epi8(hi, gHi)));
        put(b, _mm_or_si128(_mm_shuffle_epi8(lo, bLo), _mm_shuffle_epi8(hi, bHi)));
    }
    return x;
}
#endif

void SplitChannels(const std::uint8_t* p, long count, std::int16_t* r, std::int16_t* g,
                   std::int16_t* b) {
    long x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (HaveSsse3()) {
        x = SplitEights(p, count, r, g, b);
        p += 3 * x;
    }
#endif
    for (; x < count; ++x, p += 3) {
        r[x] = p[0];
        g[x] = p[1];
        b[x] = p[2];
    }
}

#if defined(__x86_64__) || defined(__i386__)
bool HaveAvx2() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}

// Four dots' taps against their weights, two pair sums a dot.
__attribute__((target("avx2"))) inline __m256i
FourDotsAvx2(const std::int16_t* plane, const Taps* taps, const std::int16_t* weights) {
    auto tap = [&](int i) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane + taps[i].first));
    };
    const __m128i a = _mm_unpacklo_epi64(tap(0), tap(1));
    const __m128i b = _mm_unpacklo_epi64(tap(2), tap(3));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights));
    return _mm256_madd_epi16(_mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1), w);
}

// AcrossPlane's four-tap dots eight at a time: the same 32-bit sums, exact,
// and the same rounding as the two-dot vectors; returns the dots done.
__attribute__((target("avx2"))) long AcrossFoursAvx2(const std::int16_t* plane, const Taps* taps,
                                                     const std::int16_t* weights, long n,
                                                     std::uint16_t* out) {
    const __m256i half = _mm256_set1_epi32(1 << 7);
    long j = 0;
    for (; j + 8 <= n; j += 8) {
        // The pairs added: dots 0 1 4 5 | 2 3 6 7, then put in order.
        __m256i sum = _mm256_hadd_epi32(FourDotsAvx2(plane, taps + j, weights + 4 * j),
                                        FourDotsAvx2(plane, taps + j + 4, weights + 4 * j + 16));
        sum = _mm256_permute4x64_epi64(sum, _MM_SHUFFLE(3, 1, 2, 0));
        sum = _mm256_srai_epi32(_mm256_add_epi32(sum, half), 8);
        const __m128i words =
            _mm_packs_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), words);
    }
    return j;
}

// DownRow's levels sixteen at a time, as its eight-level vectors make them;
// returns the levels done.
__attribute__((target("avx2"))) std::size_t DownAvx2(const std::uint16_t* const* rows,
                                                     const std::int32_t* w, int count,
                                                     std::size_t n, std::uint8_t* level) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi32(1 << 19);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i lo = zero, hi = zero;
        int k = 0;
        for (; k + 2 <= count; k += 2) {
            const __m256i r0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i));
            const __m256i r1 =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + i));
            const __m256i wk = _mm256_set1_epi32(
                int(std::uint32_t(w[k + 1]) << 16 | (std::uint32_t(w[k]) & 0xFFFF)));
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(r0, r1), wk));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(r0, r1), wk));
        }
        if (k < count) {
            const __m256i r0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i));
            const __m256i wk = _mm256_set1_epi32(int(std::uint32_t(w[k]) & 0xFFFF));
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(r0, zero), wk));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(r0, zero), wk));
        }
        lo = _mm256_srai_epi32(_mm256_add_epi32(lo, half), 20);
        hi = _mm256_srai_epi32(_mm256_add_epi32(hi, half), 20);
        // In-lane packs keep levels 0-7 | 8-15; the bytes' two halves then
        // side by side.
        const __m256i words = _mm256_packs_epi32(lo, hi);
        const __m256i bytes =
            _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(level + i), _mm256_castsi256_si128(bytes));
    }
    return i;
}
#endif

} // namespace

void MakeTaps(int sourceSize, long targetSize, long from, long to, std::vector<Taps>& taps,
              std::vector<std::int32_t>& weights) {
    const double scale = double(sourceSize) / double(targetSize);
    const double support = std::max(scale, 1.0);
    taps.clear();
    weights.clear();
    std::vector<double> w;
    for (long j = from; j < to; ++j) {
        const double centre = (double(j) + 0.5) * scale;
        int lo = std::max(0, int(std::floor(centre - support)));
        int hi = std::min(sourceSize - 1, int(std::ceil(centre + support)));
        w.clear();
        double sum = 0;
        for (int k = lo; k <= hi; ++k) {
            double v = 1.0 - std::fabs(double(k) + 0.5 - centre) / support;
            v = std::max(v, 0.0);
            w.push_back(v);
            sum += v;
        }
        // Trailing and leading zero weights are dropped.
        int first = 0, last = int(w.size()) - 1;
        while (first < last && w[std::size_t(first)] <= 0) {
            ++first;
        }
        while (last > first && w[std::size_t(last)] <= 0) {
            --last;
        }
        if (sum <= 0) { // beyond the source's edge: the nearest dot
            const int k = std::clamp(int(centre), 0, sourceSize - 1);
            taps.push_back({k, 1, weights.size()});
            weights.push_back(1 << 14);
            continue;
        }
        Taps t;
        t.first = lo + first;
        t.count = last - first + 1;
        t.at = weights.size();
        std::int32_t total = 0, largest = 0;
        std::size_t largestAt = weights.size();
        for (int k = first; k <= last; ++k) {
            auto v = std::int32_t(std::lround(w[std::size_t(k)] / sum * (1 << 14)));
            if (v > largest) {
                largest = v;
                largestAt = weights.size();
            }
            weights.push_back(v);
            total += v;
        }
        weights[largestAt] += (1 << 14) - total;
        taps.push_back(t);
    }
}

void PlacedPicture::State::MakeShare(Share& s, long j0, long j1) const {
    s.j0 = j0;
    s.j1 = j1;
    s.sourceX0 = across[std::size_t(j0)].first;
    s.sourceX1 = s.sourceX0 + 1;
    for (long j = j0; j < j1; ++j) {
        const Taps& t = across[std::size_t(j)];
        s.sourceX0 = std::min(s.sourceX0, t.first);
        s.sourceX1 = std::max(s.sourceX1, t.first + t.count);
    }
    s.planeSize = std::size_t(s.sourceX1 - s.sourceX0) + acrossLanes;
    s.planes.assign(s.planeSize * 3, 0);
    s.ring.assign(std::size_t(ringRows) * s.Width3(), 0);
    s.tapRows.assign(std::size_t(ringRows), nullptr);
    s.levels.assign(s.Width3() * (Turned() ? kBlock : 1), 0);
    s.blockRows = 0;
    s.rowsTaken = 0;
    s.nextStored = storedY0;
    s.endStored = storedY1;
}

Share& PlacedPicture::State::Whole() {
    if (!wholeReady) {
        MakeShare(whole, 0, storedX1 - storedX0);
        sourceRow.resize(std::size_t(source->Width()) * 3);
        wholeReady = true;
    }
    return whole;
}

// The across pass of one source row over the share's columns, into
// three planes of out.
void PlacedPicture::State::AcrossRow(Share& s, const std::uint8_t* in, std::uint16_t* out) const {
    const long count = s.sourceX1 - s.sourceX0;
    std::int16_t* red = s.planes.data() + s.planeSize * std::size_t(redAt);
    std::int16_t* green = s.planes.data() + s.planeSize;
    std::int16_t* blue = s.planes.data() + s.planeSize * std::size_t(2 - redAt);
    SplitChannels(in + std::size_t(s.sourceX0) * 3, count, red, green, blue);
    const std::size_t n = std::size_t(s.j1 - s.j0);
    for (int c = 0; c < 3; ++c) {
        AcrossPlane(s, s.planes.data() + s.planeSize * std::size_t(c), out + n * std::size_t(c));
    }
}

// One channel: each dot the weighted sum of its taps, rounded to the
// 6 fraction bits the down pass takes.
void PlacedPicture::State::AcrossPlane(const Share& s, const std::int16_t* plane,
                                       std::uint16_t* out) const {
    const std::size_t lanes = acrossLanes;
    const long n = s.j1 - s.j0;
    const std::int16_t* weights = laneWeights.data() + std::size_t(s.j0) * lanes;
    const Taps* taps = across.data() + s.j0;
    plane -= s.sourceX0;
    long j = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (lanes == 4 && HaveAvx2()) {
        j = AcrossFoursAvx2(plane, taps, weights, n, out);
    }
#endif
#if defined(__SSE2__)
    for (; lanes == 4 && j + 4 <= n; j += 4) {
        auto pair = [&](long i) {
            const __m128i taps0 =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane + taps[i].first));
            const __m128i taps1 =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane + taps[i + 1].first));
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 4 * i));
            return _mm_madd_epi16(_mm_unpacklo_epi64(taps0, taps1), w);
        };
        // Each dot's two halves side by side, then added.
        const __m128 x = _mm_castsi128_ps(pair(j)), y = _mm_castsi128_ps(pair(j + 2));
        __m128i sum =
            _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0))),
                          _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1))));
        sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << 7)), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packs_epi32(sum, sum));
    }
    for (; lanes >= 8 && j + 4 <= n; j += 4) {
        const std::int16_t* p0 = plane + taps[j].first;
        const std::int16_t* p1 = plane + taps[j + 1].first;
        const std::int16_t* p2 = plane + taps[j + 2].first;
        const std::int16_t* p3 = plane + taps[j + 3].first;
        const std::int16_t* w = weights + std::size_t(j) * lanes;
        __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
        for (std::size_t g = 0; g < lanes; g += 8) {
            auto at = [g](const std::int16_t* q) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + g));
            };
            a = _mm_add_epi32(a, _mm_madd_epi16(at(p0), at(w)));
            b = _mm_add_epi32(b, _mm_madd_epi16(at(p1), at(w + lanes)));
            c = _mm_add_epi32(c, _mm_madd_epi16(at(p2), at(w + 2 * lanes)));
            d = _mm_add_epi32(d, _mm_madd_epi16(at(p3), at(w + 3 * lanes)));
        }
        // The four dots' lane sums side by side.
        const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
        const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
        __m128i sum = _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
        sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << 7)), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packs_epi32(sum, sum));
    }
#endif
    for (; j < n; ++j) {
        const std::int16_t* p = plane + taps[j].first;
        const std::int16_t* w = weights + std::size_t(j) * lanes;
        std::int32_t sum = 0;
        for (std::size_t k = 0; k < lanes; ++k) {
            sum += std::int32_t(w[k]) * p[k];
        }
        out[j] = std::uint16_t((sum + (1 << 7)) >> 8);
    }
}

// One output row of the share from its taps' rows of the across pass.
void PlacedPicture::State::DownRow(Share& s, const Taps& t, std::uint8_t* level) const {
    const std::size_t n = s.Width3();
    const std::int32_t* w = downWeights.data() + t.at;
    const std::uint16_t** rows = s.tapRows.data();
    for (int k = 0; k < t.count; ++k) {
        rows[k] = RingRow(s, t.first + k);
    }
    std::size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (HaveAvx2()) {
        i = DownAvx2(rows, w, t.count, n, level);
    }
#endif
#if defined(__SSE2__)
    // Two rows at a time, their levels and weights interleaved in 16-bit
    // pairs: both below 2^15, so the products and sums are exact.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        __m128i lo = zero, hi = zero;
        int k = 0;
        auto at = [i](const std::uint16_t* row) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        };
        for (; k + 2 <= t.count; k += 2) {
            const __m128i r0 = at(rows[k]), r1 = at(rows[k + 1]);
            const __m128i wk =
                _mm_set1_epi32(int(std::uint32_t(w[k + 1]) << 16 | (std::uint32_t(w[k]) & 0xFFFF)));
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(r0, r1), wk));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(r0, r1), wk));
        }
        if (k < t.count) {
            const __m128i r0 = at(rows[k]);
            const __m128i wk = _mm_set1_epi32(int(std::uint32_t(w[k]) & 0xFFFF));
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(r0, zero), wk));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(r0, zero), wk));
        }
        const __m128i half = _mm_set1_epi32(1 << 19);
        lo = _mm_srai_epi32(_mm_add_epi32(lo, half), 20);
        hi = _mm_srai_epi32(_mm_add_epi32(hi, half), 20);
        const __m128i words = _mm_packs_epi32(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(level + i), _mm_packus_epi16(words, words));
    }
#endif
    for (; i < n; ++i) {
        std::int32_t sum = 0;
        for (int k = 0; k < t.count; ++k) {
            sum += w[k] * rows[k][i];
        }
        level[i] = std::uint8_t(std::clamp((sum + (1 << 19)) >> 20, 0, 255));
    }
}

// Every across dot's weights in lanes of its own, from its first tap.
void PlacedPicture::State::LayAcrossWeights() {
    std::size_t most = 1;
    for (const Taps& t : across) {
        most = std::max(most, std::size_t(t.count));
    }
    // Up to four taps (reductions to about 2/3 and every enlargement),
    // two dots share a vector.
    acrossLanes = most <= 4 ? 4 : (most + 7) / 8 * 8;
    laneWeights.assign(across.size() * acrossLanes, 0);
    for (std::size_t j = 0; j < across.size(); ++j) {
        const Taps& t = across[j];
        for (int k = 0; k < t.count; ++k) {
            laneWeights[j * acrossLanes + std::size_t(k)] =
                std::int16_t(acrossWeights[t.at + std::size_t(k)]);
        }
    }
}

// Produces the share's next stored window row and writes it where it
// lands in out, the visible part's rows stride apart from its row
// firstRow on. False when the feed ends.
bool PlacedPicture::State::ProduceRow(Share& s, RowFeed& feed, std::uint8_t* out,
                                      std::size_t stride, long firstRow) const {
    const Taps& t = down[std::size_t(s.nextStored - storedY0)];
    while (s.rowsTaken < t.first + t.count) {
        const std::uint8_t* in = feed.Row(s.rowsTaken);
        if (in == nullptr) {
            return false;
        }
        if (s.rowsTaken >= t.first) { // rows above the taps are passed over
            AcrossRow(s, in, RingRow(s, s.rowsTaken));
        }
        ++s.rowsTaken;
    }
    // A turned picture's rows are gathered in blocks and written across,
    // or every dot would land on its own cache line.
    const std::size_t n = s.Width3();
    DownRow(s, t, s.levels.data() + (Turned() ? std::size_t(s.blockRows) * n : 0));
    if (!Turned()) {
        PutRow(s, s.nextStored, out, stride, firstRow);
    } else if (++s.blockRows == kBlock || s.nextStored + 1 == s.endStored) {
        PutBlock(s, s.nextStored + 1 - s.blockRows, out, stride, firstRow);
        s.blockRows = 0;
    }
    ++s.nextStored;
    return true;
}

// The share's rows to its end from the feed; false when the feed ends.
bool PlacedPicture::State::ProduceShare(Share& s, RowFeed& feed, std::uint8_t* out,
                                        std::size_t stride, long firstRow) const {
    while (s.nextStored < s.endStored) {
        if (!ProduceRow(s, feed, out, stride, firstRow)) {
            return false;
        }
    }
    return true;
}

// Where stored dot (sx, sy) lands in out: oriented (x, y) less the
// visible part's corner and the rows out starts below.
std::uint8_t* PlacedPicture::State::Place(long sx, long sy, std::uint8_t* out, std::size_t stride,
                                          long firstRow) const {
    const long x = map.ax * sx + map.bx * sy + map.cxW * (targetWidth - 1) +
                   map.cxH * (targetHeight - 1) - windowX0;
    const long y = map.ay * sx + map.by * sy + map.cyW * (targetWidth - 1) +
                   map.cyH * (targetHeight - 1) - windowY0 - firstRow;
    return out + std::ptrdiff_t(y) * std::ptrdiff_t(stride) + x * 3;
}

// The share's stored row that is part of a page row (mirrored across
// when ax is -1).
void PlacedPicture::State::PutRow(const Share& s, long sy, std::uint8_t* out, std::size_t stride,
                                  long firstRow) const {
    const long width = s.j1 - s.j0;
    const std::uint8_t* c0 = s.levels.data();
    const std::uint8_t* c1 = c0 + width;
    const std::uint8_t* c2 = c1 + width;
    std::uint8_t* to = Place(storedX0 + (map.ax > 0 ? s.j0 : s.j1 - 1), sy, out, stride, firstRow);
    if (map.ax > 0) {
        for (long i = 0; i < width; ++i, to += 3) {
            to[0] = c0[i], to[1] = c1[i], to[2] = c2[i];
        }
        return;
    }
    for (long i = width - 1; i >= 0; --i, to += 3) {
        to[0] = c0[i], to[1] = c1[i], to[2] = c2[i];
    }
}

// blockRows stored rows from sy0 on, each part of a page column: every
// stored column of the block is a run of dots along one page row.
void PlacedPicture::State::PutBlock(const Share& s, long sy0, std::uint8_t* out, std::size_t stride,
                                    long firstRow) const {
    const long width = s.j1 - s.j0;
    const std::size_t n = s.Width3();
    const int rows = s.blockRows;
    const std::ptrdiff_t step = map.bx * 3; // along the page row as sy grows
    long columnsDone = 0;
    int rowsDone = 0;
#if defined(__x86_64__) || defined(__i386__)
    // Tiles of 16 x 16 dots turned in registers; what is left over below.
    if (HaveSsse3() && width >= 16 && rows >= 16) {
        const std::ptrdiff_t nextColumn = map.ax * 3 + map.ay * std::ptrdiff_t(stride);
        columnsDone = width / 16 * 16;
        rowsDone = rows / 16 * 16;
        std::uint8_t* to[16];
        for (long j = 0; j < columnsDone; j += 16) {
            for (int k = 0; k < rowsDone; k += 16) {
                // Neighbouring stored columns are page rows apart.
                to[0] = Place(storedX0 + s.j0 + j, sy0 + k + (step < 0 ? 15 : 0), out, stride,
                              firstRow);
                for (int m = 1; m < 16; ++m) {
                    to[m] = to[m - 1] + nextColumn;
                }
                TurnTile(s.levels.data() + std::size_t(k) * n + std::size_t(j), n,
                         std::size_t(width), to, step < 0);
            }
        }
    }
#endif
    auto dots = [&](long j0, long j1, int k0, int k1) {
        for (long j = j0; j < j1; ++j) {
            std::uint8_t* to = Place(storedX0 + s.j0 + j, sy0 + k0, out, stride, firstRow);
            const std::uint8_t* from = s.levels.data() + std::size_t(k0) * n + std::size_t(j);
            for (int k = k0; k < k1; ++k, to += step, from += n) {
                to[0] = from[0];
                to[1] = from[width];
                to[2] = from[2 * width];
            }
        }
    };
    dots(0, columnsDone, rowsDone, rows);
    dots(columnsDone, width, 0, rows);
}
