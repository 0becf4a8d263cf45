// Pictures laid onto the page: where they go, and the streaming resampler
// that brings a picture's rows to the placed size.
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
// pass takes two rows at a time, both exact in 32 bits. For a whole window
// the calling thread decodes into a ring of source rows while worker
// threads each resample a share of the window's columns, so decoding and
// resampling overlap and the result does not depend on the split.
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "Picture.h"

namespace {

long RoundedRatio(long long a, long long b, long long c) {
    return long((a * b + c / 2) / c);
}

PicturePlacement Centred(long width, long height, long areaWidth, long areaHeight) {
    // Floor division keeps an odd leftover on the right and bottom, also
    // when the picture is larger than the area.
    auto half = [](long v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    width = std::max(width, 1L);
    height = std::max(height, 1L);
    const long left = half(areaWidth - width);
    const long top = half(areaHeight - height);
    return {left, top, left + width, top + height, areaWidth, areaHeight};
}

// Where a stored dot (sx, sy) of a W x H picture lands after the EXIF
// orientation: x = ax sx + bx sy + cx, y = ay sx + by sy + cy, with the
// constants as multiples of W - 1 and H - 1.
struct OrientationMap {
    int ax, bx, ay, by;
    int cxW, cxH, cyW, cyH;
};
constexpr OrientationMap kOrientations[9] = {
    {1, 0, 0, 1, 0, 0, 0, 0},   // (unused)
    {1, 0, 0, 1, 0, 0, 0, 0},   // 1 as stored
    {-1, 0, 0, 1, 1, 0, 0, 0},  // 2 mirrored across
    {-1, 0, 0, -1, 1, 0, 0, 1}, // 3 half a turn
    {1, 0, 0, -1, 0, 0, 0, 1},  // 4 mirrored top to bottom
    {0, 1, 1, 0, 0, 0, 0, 0},   // 5 transposed
    {0, -1, 1, 0, 0, 1, 0, 0},  // 6 a quarter turn clockwise to view
    {0, -1, -1, 0, 0, 1, 1, 0}, // 7 transversed
    {0, 1, -1, 0, 0, 0, 1, 0},  // 8 a quarter turn anticlockwise to view
};

// Resampling weights of one output coordinate.
struct Taps {
    int first = 0; // first source index
    int count = 0;
    std::size_t at = 0; // into the weight table
};

// Weights for output indices [from, to) of a scaling of sourceSize onto
// targetSize.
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

} // namespace

namespace {

// The aspect kept, centred: inside the area (fit) or over all of it (cover).
PicturePlacement PlaceAspect(long pictureWidth, long pictureHeight, long areaWidth,
                             long areaHeight, bool cover) {
    long width = areaWidth;
    long height = areaHeight;
    // Compare the aspects without division: the picture is relatively wider
    // than the area when this holds. Fitted, its width is the area's; covering,
    // its height is.
    const bool wider =
        (long long)pictureWidth * areaHeight >= (long long)pictureHeight * areaWidth;
    if (wider != cover) {
        height = RoundedRatio(pictureHeight, areaWidth, pictureWidth);
    } else {
        width = RoundedRatio(pictureWidth, areaHeight, pictureHeight);
    }
    return Centred(width, height, areaWidth, areaHeight);
}

} // namespace

PicturePlacement PlaceFitted(long pictureWidth, long pictureHeight, long areaWidth,
                             long areaHeight) {
    return PlaceAspect(pictureWidth, pictureHeight, areaWidth, areaHeight, false);
}

PicturePlacement PlaceCropped(long pictureWidth, long pictureHeight, long areaWidth,
                              long areaHeight) {
    return PlaceAspect(pictureWidth, pictureHeight, areaWidth, areaHeight, true);
}

PicturePlacement PlaceAtDpi(long pictureWidth, long pictureHeight, double pictureDpiX,
                            double pictureDpiY, double devDpiX, double devDpiY, long areaWidth,
                            long areaHeight) {
    const long width = std::lround(double(pictureWidth) * devDpiX / pictureDpiX);
    const long height = std::lround(double(pictureHeight) * devDpiY / pictureDpiY);
    return Centred(width, height, areaWidth, areaHeight);
}

PicturePlacement ScalePlacement(const PicturePlacement& p, int percent) {
    return Centred(RoundedRatio(p.Width(), percent, 100), RoundedRatio(p.Height(), percent, 100),
                   p.areaWidth, p.areaHeight);
}

int TurnedAnticlockwise(int orientation) {
    const OrientationMap& m = kOrientations[orientation >= 1 && orientation <= 8 ? orientation : 1];
    // A quarter turn anticlockwise of the viewed picture: (x, y) -> (y, W' - 1 - x).
    for (int o = 1; o <= 8; ++o) {
        const OrientationMap& n = kOrientations[o];
        if (n.ax == m.ay && n.bx == m.by && n.ay == -m.ax && n.by == -m.bx) {
            return o;
        }
    }
    return orientation;
}

namespace {

// Splits count RGB dots into three planes of 16-bit levels. SSSE3's byte
// shuffle does eight dots at a time where the processor has it (checked once).
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) long SplitEights(const std::uint8_t* p, long count,
                                                  std::int16_t* r, std::int16_t* g,
                                                  std::int16_t* b) {
    // Two overlapping loads cover the eight dots' 24 bytes without reading
    // beyond them; -1 lanes become the high bytes' zeros.
    const __m128i rLo = _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, 15, -1, -1, -1, -1, -1);
    const __m128i rHi = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 10, -1, 13, -1);
    const __m128i gLo = _mm_setr_epi8(1, -1, 4, -1, 7, -1, 10, -1, 13, -1, -1, -1, -1, -1, -1, -1);
    const __m128i gHi = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, -1, 11, -1, 14, -1);
    const __m128i bLo = _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1);
    const __m128i bHi = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9, -1, 12, -1, 15, -1);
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

// 16 rows x 16 columns of three channel planes (rows pitch bytes apart,
// planes plane bytes apart) turned: column m becomes 16 interleaved dots at
// to[m], row 0 first, or row 15 first when reversed (to[m] is then where
// row 15's dot goes).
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

// One share of the window's stored columns, [j0, j1) as indices into the
// across taps, with its own rows of the across pass. Shares never wait on
// each other, and every dot comes out the same whatever the split.
struct Share {
    long j0 = 0, j1 = 0;
    int sourceX0 = 0, sourceX1 = 0; // the source columns its taps reach
    // The source row's part in three planes of the output's channel order,
    // padded with zeros so every dot's taps load whole lanes.
    std::vector<std::int16_t> planes;
    std::size_t planeSize = 0;
    std::vector<std::uint16_t> ring; // rows of the across pass, three planes each
    std::vector<const std::uint16_t*> tapRows;
    std::vector<std::uint8_t> levels; // one output row (or a block), three planes each
    int blockRows = 0;
    int rowsTaken = 0; // source rows passed through the across pass or over
    long nextStored = 0; // next stored window row to produce
    long endStored = 0;  // the share's rows end before this stored row

    std::size_t Width3() const { return std::size_t(j1 - j0) * 3; }
};

// Where a share's source rows come from, in order: read on the spot, or
// from the decoding thread's ring. Null ends the share's work.
class RowFeed {
public:
    virtual const std::uint8_t* Row(int row) = 0;

protected:
    ~RowFeed() = default;
};

// Rows read from the source when asked for, on the calling thread.
class SourceFeed final : public RowFeed {
public:
    SourceFeed(PictureSource& s, std::vector<std::uint8_t>& r, std::string& e)
        : source(s), row(r), error(e) {}
    const std::uint8_t* Row(int) override {
        return source.ReadRows(row.data(), row.size(), 1, error) ? row.data() : nullptr;
    }

private:
    PictureSource& source;
    std::vector<std::uint8_t>& row;
    std::string& error;
};

// The source rows between the decoding thread and the workers: a fixed
// number of slots, refilled in batches once every share is done with them.
// Batches of many rows keep the threads from waking each other for every
// row; eight of them let the decoder run on while a worker is held up for a
// moment, and the slots stay within 8 MB also for the widest pictures.
struct SourceRing {
    explicit SourceRing(std::size_t bytes)
        : rowBytes(bytes),
          batch(int(std::clamp<std::size_t>((std::size_t(8) << 20) / (8 * bytes), 1, 16))),
          slots(8 * batch) {
        rows.resize(rowBytes * std::size_t(slots));
    }
    const std::size_t rowBytes;
    const int batch;
    const int slots;

    std::mutex lock;
    std::condition_variable decodedMore, takenMore;
    std::vector<std::uint8_t> rows;
    int decoded = 0;        // rows [0, decoded) are in the slots
    std::vector<int> taken; // per share: the rows below this are done with
    bool abandoned = false;

    int LeastTaken() const { return *std::min_element(taken.begin(), taken.end()); }
    void Take(int share, int below) {
        {
            std::lock_guard<std::mutex> hold(lock);
            taken[std::size_t(share)] = below;
        }
        takenMore.notify_one();
    }
    void Abandon() {
        {
            std::lock_guard<std::mutex> hold(lock);
            abandoned = true;
        }
        decodedMore.notify_all();
    }
};

class RingFeed final : public RowFeed {
public:
    RingFeed(SourceRing& r, int i) : ring(r), index(i) {}
    const std::uint8_t* Row(int row) override {
        if (row >= known) {
            std::unique_lock<std::mutex> hold(ring.lock);
            ring.taken[std::size_t(index)] = row;
            told = row;
            hold.unlock();
            ring.takenMore.notify_one();
            hold.lock();
            ring.decodedMore.wait(hold, [&] { return ring.decoded > row || ring.abandoned; });
            if (ring.decoded <= row) {
                return nullptr;
            }
            known = ring.decoded;
        } else if (row - told >= ring.batch) {
            // Slots free as the share goes, so the decoder need not wait for
            // it to catch up completely.
            ring.Take(index, row);
            told = row;
        }
        return ring.rows.data() + std::size_t(row % ring.slots) * ring.rowBytes;
    }

private:
    SourceRing& ring;
    int index;
    int known = 0; // rows known to be decoded
    int told = 0;  // rows last told done with
};

// Asynchronous signals go to the thread that starts the workers (the
// program's handlers run there); a thread starts with its creator's mask.
class SignalsHeldBack {
public:
    SignalsHeldBack() {
        sigset_t set;
        sigfillset(&set);
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) {
            sigdelset(&set, sig);
        }
        pthread_sigmask(SIG_BLOCK, &set, &old);
    }
    ~SignalsHeldBack() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

private:
    sigset_t old;
};

} // namespace

struct PlacedPicture::State {
    PictureSource* source = nullptr;
    int redAt = 0; // 0 for RGB, 2 for BGR
    OrientationMap map = {};
    PageRect visible;
    long windowX0 = 0, windowY0 = 0; // the visible part in oriented picture dots
    long targetWidth = 0, targetHeight = 0; // the placed size, stored orientation
    long storedX0 = 0, storedX1 = 0, storedY0 = 0, storedY1 = 0; // stored window
    bool streams = false; // stored rows are page rows (orientations 1 and 2)
    int threads = 0; // 0: as many as pay, 1: none besides the caller's

    std::vector<Taps> across, down;
    std::vector<std::int32_t> acrossWeights, downWeights;
    // Every across dot's weights padded with zeros to acrossLanes, a whole
    // number of vector lanes, as 16 bits (none is above 1 << 14).
    std::size_t acrossLanes = 0;
    std::vector<std::int16_t> laneWeights;
    int ringRows = 0;
    static constexpr int kBlock = 64;

    // The caller's own share, for rows made on the calling thread.
    Share whole;
    bool wholeReady = false;
    bool begun = false; // rows have been asked for
    std::vector<std::uint8_t> sourceRow;

    std::vector<std::uint8_t> page; // the visible part, for turned pictures
    long nextPageRow = 0;

    bool Turned() const { return map.ax == 0; }
    // Source rows the window needs: the last output row's taps end there.
    int RowsNeeded() const {
        int rows = 0;
        for (const Taps& t : down) {
            rows = std::max(rows, t.first + t.count);
        }
        return rows;
    }

    void MakeShare(Share& s, long j0, long j1) const {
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

    Share& Whole() {
        if (!wholeReady) {
            MakeShare(whole, 0, storedX1 - storedX0);
            sourceRow.resize(std::size_t(source->Width()) * 3);
            wholeReady = true;
        }
        return whole;
    }

    std::uint16_t* RingRow(Share& s, int row) const {
        return s.ring.data() + std::size_t(row % ringRows) * s.Width3();
    }

    // The across pass of one source row over the share's columns, into
    // three planes of out.
    void AcrossRow(Share& s, const std::uint8_t* in, std::uint16_t* out) const {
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
    void AcrossPlane(const Share& s, const std::int16_t* plane, std::uint16_t* out) const {
        const std::size_t lanes = acrossLanes;
        const long n = s.j1 - s.j0;
        const std::int16_t* weights = laneWeights.data() + std::size_t(s.j0) * lanes;
        const Taps* taps = across.data() + s.j0;
        plane -= s.sourceX0;
        long j = 0;
#if defined(__SSE2__)
        for (; lanes == 4 && j + 4 <= n; j += 4) {
            auto pair = [&](long i) {
                const __m128i taps0 = _mm_loadl_epi64(
                    reinterpret_cast<const __m128i*>(plane + taps[i].first));
                const __m128i taps1 = _mm_loadl_epi64(
                    reinterpret_cast<const __m128i*>(plane + taps[i + 1].first));
                const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 4 * i));
                return _mm_madd_epi16(_mm_unpacklo_epi64(taps0, taps1), w);
            };
            // Each dot's two halves side by side, then added.
            const __m128 x = _mm_castsi128_ps(pair(j)), y = _mm_castsi128_ps(pair(j + 2));
            __m128i sum = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0))),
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
    void DownRow(Share& s, const Taps& t, std::uint8_t* level) const {
        const std::size_t n = s.Width3();
        const std::int32_t* w = downWeights.data() + t.at;
        const std::uint16_t** rows = s.tapRows.data();
        for (int k = 0; k < t.count; ++k) {
            rows[k] = RingRow(s, t.first + k);
        }
        std::size_t i = 0;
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
                const __m128i wk = _mm_set1_epi32(int(std::uint32_t(w[k + 1]) << 16 |
                                                      (std::uint32_t(w[k]) & 0xFFFF)));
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
    void LayAcrossWeights() {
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
    bool ProduceRow(Share& s, RowFeed& feed, std::uint8_t* out, std::size_t stride,
                    long firstRow) const {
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
    bool ProduceShare(Share& s, RowFeed& feed, std::uint8_t* out, std::size_t stride,
                      long firstRow) const {
        while (s.nextStored < s.endStored) {
            if (!ProduceRow(s, feed, out, stride, firstRow)) {
                return false;
            }
        }
        return true;
    }

    // Where stored dot (sx, sy) lands in out: oriented (x, y) less the
    // visible part's corner and the rows out starts below.
    std::uint8_t* Place(long sx, long sy, std::uint8_t* out, std::size_t stride,
                        long firstRow) const {
        const long x = map.ax * sx + map.bx * sy + map.cxW * (targetWidth - 1) +
                       map.cxH * (targetHeight - 1) - windowX0;
        const long y = map.ay * sx + map.by * sy + map.cyW * (targetWidth - 1) +
                       map.cyH * (targetHeight - 1) - windowY0 - firstRow;
        return out + std::ptrdiff_t(y) * std::ptrdiff_t(stride) + x * 3;
    }

    // The share's stored row that is part of a page row (mirrored across
    // when ax is -1).
    void PutRow(const Share& s, long sy, std::uint8_t* out, std::size_t stride,
                long firstRow) const {
        const long width = s.j1 - s.j0;
        const std::uint8_t* c0 = s.levels.data();
        const std::uint8_t* c1 = c0 + width;
        const std::uint8_t* c2 = c1 + width;
        std::uint8_t* to =
            Place(storedX0 + (map.ax > 0 ? s.j0 : s.j1 - 1), sy, out, stride, firstRow);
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
    void PutBlock(const Share& s, long sy0, std::uint8_t* out, std::size_t stride,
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
            columnsDone = width / 16 * 16;
            rowsDone = rows / 16 * 16;
            std::uint8_t* to[16];
            for (long j = 0; j < columnsDone; j += 16) {
                for (int k = 0; k < rowsDone; k += 16) {
                    for (int m = 0; m < 16; ++m) {
                        to[m] = Place(storedX0 + s.j0 + j + m, sy0 + k + (step < 0 ? 15 : 0),
                                      out, stride, firstRow);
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

    // Workers worth starting for the whole window: none for a small picture,
    // where starting them costs more than they save.
    int Workers() const {
        const long columns = storedX1 - storedX0, rows = storedY1 - storedY0;
        if (threads == 1) {
            return 0;
        }
        long n = threads;
        if (n == 0) {
            if (columns * rows < (1L << 18)) {
                return 0;
            }
            // Four keep well ahead of a JPEG decoder; more only crowd it.
            n = std::min(4L, long(std::thread::hardware_concurrency()) - 1);
            n = std::min(n, columns / 64);
            if (n < 1) {
                return 0;
            }
        }
        return int(std::min(n, columns));
    }

    // Every remaining stored row into out (its row 0 the visible part's
    // firstRow): decoded on this thread while workers resample, when the
    // window is untouched and large enough, else here row by row.
    bool ProduceAll(std::uint8_t* out, std::size_t stride, long firstRow, std::string& error) {
        const int workers = Workers();
        const bool untouched = !begun;
        begun = true;
        const int stripes = Stripes();
        if (stripes > 1 && untouched && Striped(stripes, out, stride, firstRow)) {
            return true;
        }
        if (workers > 0 && untouched) {
            int outcome = Threaded(workers, out, stride, firstRow, error);
            if (outcome >= 0) {
                return outcome == 1;
            }
            // No threads to be had: all of it here, as it was untouched.
        }
        Share& s = Whole();
        SourceFeed feed(*source, sourceRow, error);
        return ProduceShare(s, feed, out, stride, firstRow);
    }

    // Stripes of the window's rows worth reading at once, each from a part
    // reader of its own: a part passes over the rows above it with entropy
    // decoding only, which costs about half a row's full decoding, so the
    // last stripe ends after about half the whole decode plus its own share.
    // Only for a picture large enough to pay for the threads and the extra
    // decoding; 1 or less: none.
    int Stripes() const {
        if (threads == 1) {
            return 1;
        }
        const long rows = storedY1 - storedY0, columns = storedX1 - storedX0;
        if (threads == 0 && rows * columns < (1L << 20)) {
            return 1;
        }
        long n = threads > 0 ? threads : std::min(8L, long(std::thread::hardware_concurrency()));
        // Every stripe should be a good many rows: each starts its decoder anew.
        n = std::min(n, rows / 64);
        return int(std::max(n, 1L));
    }

    // The whole window in stripes of stored rows, each on its own thread
    // from its own part reader, straight into out. A picture that cannot be
    // read in parts, a part that meets damage or a thread that cannot start
    // make this false; out is then written again in order from the source,
    // which nothing here has read, so that the whole read reports what it
    // finds as it always does.
    bool Striped(int stripes, std::uint8_t* out, std::size_t stride, long firstRow) {
        struct Stripe {
            std::unique_ptr<PictureSource> part;
            Share share;
            std::vector<std::uint8_t> row;
            std::string error;
            bool ok = false;
        };
        std::vector<Stripe> parts(static_cast<std::size_t>(stripes));
        const long rows = storedY1 - storedY0, columns = storedX1 - storedX0;
        // A later stripe passes over more rows before its own, so each is
        // shorter than the one above by the same factor, for all to end at
        // about the same time. A row passed over (entropy decoding only)
        // costs a fraction of one decoded and resampled; on a 12 MP picture
        // turned onto A4, factors from 0.7 to 1.0 timed alike within the
        // noise of a shared machine, and 0.9 is kept.
        constexpr double kShorter = 0.9;
        std::vector<long> bounds(std::size_t(stripes) + 1, storedY0);
        double total = 0, length = 1;
        for (int i = 0; i < stripes; ++i, length *= kShorter) {
            total += length;
        }
        double at = 0;
        length = 1;
        for (int i = 1; i < stripes; ++i, length *= kShorter) {
            at += length;
            bounds[std::size_t(i)] = storedY0 + std::lround(double(rows) * at / total);
        }
        bounds[std::size_t(stripes)] = storedY1;
        // The first stripe's part, opened here, tells whether the picture
        // can be read in parts at all; the others open their own on their
        // threads, since opening reads the picture's header and markers.
        // The source is only read from while they do.
        std::string why;
        parts[0].part = source->OpenPart(down[0].first, why);
        if (parts[0].part == nullptr) {
            return false;
        }
        for (int i = 0; i < stripes; ++i) {
            Stripe& st = parts[std::size_t(i)];
            const long from = bounds[std::size_t(i)], to = bounds[std::size_t(i) + 1];
            MakeShare(st.share, 0, columns);
            st.share.nextStored = from;
            st.share.endStored = to;
            st.share.rowsTaken = down[std::size_t(from - storedY0)].first;
            st.row.resize(std::size_t(source->Width()) * 3);
        }
        std::vector<std::thread> running;
        running.reserve(parts.size());
        try {
            SignalsHeldBack held;
            for (Stripe& st : parts) {
                running.emplace_back([this, &st, out, stride, firstRow] {
                    // Whatever goes wrong in a stripe, running out of memory
                    // included, is a failed stripe.
                    try {
                        if (st.part == nullptr) {
                            st.part = source->OpenPart(st.share.rowsTaken, st.error);
                        }
                        if (st.part == nullptr) {
                            return;
                        }
                        SourceFeed feed(*st.part, st.row, st.error);
                        st.ok = ProduceShare(st.share, feed, out, stride, firstRow);
                    } catch (...) {
                        st.ok = false;
                    }
                });
            }
        } catch (const std::system_error&) {
        }
        for (std::thread& t : running) {
            t.join();
        }
        if (running.size() != parts.size()) {
            return false;
        }
        return std::all_of(parts.begin(), parts.end(), [](const Stripe& st) { return st.ok; });
    }

    // The whole window with workers shares of its columns; this thread
    // decodes. 1 done, 0 failed with a message, -1 no worker could start
    // (nothing read yet).
    int Threaded(int workers, std::uint8_t* out, std::size_t stride, long firstRow,
                 std::string& error) {
        // Everything the workers touch is allocated here, before any starts:
        // running out of memory is this thread's, as without workers.
        std::vector<Share> shares(static_cast<std::size_t>(workers));
        const long columns = storedX1 - storedX0;
        for (int i = 0; i < workers; ++i) {
            MakeShare(shares[std::size_t(i)], columns * i / workers, columns * (i + 1) / workers);
        }
        SourceRing ring(std::size_t(source->Width()) * 3);
        ring.taken.assign(std::size_t(workers), 0);
        std::vector<RingFeed> feeds;
        feeds.reserve(std::size_t(workers));
        for (int i = 0; i < workers; ++i) {
            feeds.emplace_back(ring, i);
        }
        std::vector<std::thread> running;
        running.reserve(std::size_t(workers));
        // Whatever ends this call, the workers are told and waited for.
        struct Joiner {
            SourceRing& ring;
            std::vector<std::thread>& running;
            bool done = false;
            ~Joiner() {
                if (!done) {
                    ring.Abandon();
                }
                for (std::thread& t : running) {
                    t.join();
                }
            }
        } joiner{ring, running};
        try {
            SignalsHeldBack held;
            for (int i = 0; i < workers; ++i) {
                running.emplace_back([this, &shares, &feeds, &ring, i, out, stride, firstRow] {
                    ProduceShare(shares[std::size_t(i)], feeds[std::size_t(i)], out, stride,
                                 firstRow);
                    ring.Take(i, std::numeric_limits<int>::max());
                });
            }
        } catch (const std::system_error&) {
            return -1; // the joiner abandons and waits for those that started
        }
        const int needed = RowsNeeded();
        for (int from = 0; from < needed; from += ring.batch) {
            const int count = std::min(ring.batch, needed - from);
            {
                std::unique_lock<std::mutex> hold(ring.lock);
                ring.takenMore.wait(hold, [&] {
                    return ring.LeastTaken() >= from + count - ring.slots;
                });
            }
            std::uint8_t* slot =
                ring.rows.data() + std::size_t(from % ring.slots) * ring.rowBytes;
            if (!source->ReadRows(slot, ring.rowBytes, count, error)) {
                return 0;
            }
            {
                std::lock_guard<std::mutex> hold(ring.lock);
                ring.decoded = from + count;
            }
            ring.decodedMore.notify_all();
        }
        joiner.done = true;
        return 1;
    }
};

PlacedPicture::PlacedPicture() = default;
PlacedPicture::~PlacedPicture() = default;

bool PlacedPicture::Start(PictureSource& source, const PicturePlacement& p, int orientation,
                          PixelOrder order, std::string& error) {
    auto s = std::make_unique<State>();
    s->source = &source;
    s->threads = threads;
    s->redAt = order == PixelOrder::Bgr ? 2 : 0;
    s->map = kOrientations[orientation >= 1 && orientation <= 8 ? orientation : 1];
    s->visible = {std::max(p.left, 0L), std::max(p.top, 0L), std::min(p.right, p.areaWidth),
                  std::min(p.bottom, p.areaHeight)};
    if (s->visible.Width() <= 0 || s->visible.Height() <= 0) {
        error = source.Info().name + ": the picture lies outside the printable area";
        return false;
    }
    const bool swaps = s->map.ax == 0;
    s->targetWidth = swaps ? p.Height() : p.Width();
    s->targetHeight = swaps ? p.Width() : p.Height();
    s->windowX0 = s->visible.left - p.left;
    s->windowY0 = s->visible.top - p.top;
    const long wx1 = s->visible.right - p.left, wy1 = s->visible.bottom - p.top;
    // The stored window: the stored dots whose oriented place is visible.
    auto range = [](int a, long c, long from, long to, long& lo, long& hi) {
        // coordinate = a * stored + c, for a = +-1
        long u = a * (from - c), v = a * (to - 1 - c);
        lo = std::min(u, v);
        hi = std::max(u, v) + 1;
    };
    const OrientationMap& m = s->map;
    const long cx = m.cxW * (s->targetWidth - 1) + m.cxH * (s->targetHeight - 1);
    const long cy = m.cyW * (s->targetWidth - 1) + m.cyH * (s->targetHeight - 1);
    if (!swaps) {
        range(m.ax, cx, s->windowX0, wx1, s->storedX0, s->storedX1);
        range(m.by, cy, s->windowY0, wy1, s->storedY0, s->storedY1);
    } else {
        range(m.ay, cy, s->windowY0, wy1, s->storedX0, s->storedX1);
        range(m.bx, cx, s->windowX0, wx1, s->storedY0, s->storedY1);
    }
    s->streams = m.ay == 0 && m.by == 1;

    source.ReduceTo(int(std::min(s->targetWidth, long(source.Width()))),
                    int(std::min(s->targetHeight, long(source.Height()))));
    MakeTaps(source.Width(), s->targetWidth, s->storedX0, s->storedX1, s->across,
             s->acrossWeights);
    s->LayAcrossWeights();
    MakeTaps(source.Height(), s->targetHeight, s->storedY0, s->storedY1, s->down, s->downWeights);
    for (const Taps& t : s->down) {
        s->ringRows = std::max(s->ringRows, t.count);
    }
    state = std::move(s);
    return true;
}

void PlacedPicture::SetThreads(int count) {
    threads = std::max(count, 0);
    if (state != nullptr) {
        state->threads = threads;
    }
}

const PageRect& PlacedPicture::Visible() const {
    return state->visible;
}

bool PlacedPicture::ReadAll(std::uint8_t* out, std::size_t stride, std::string& error) {
    State& s = *state;
    if (s.streams || !s.begun) {
        // Every stored row lands in out directly, wherever it goes.
        const long firstRow = s.nextPageRow;
        if (!s.ProduceAll(out, stride, firstRow, error)) {
            return false;
        }
        s.nextPageRow = s.visible.Height();
        return true;
    }
    for (long y = s.nextPageRow; y < s.visible.Height(); ++y, out += stride) {
        if (!NextRow(out, error)) {
            return false;
        }
    }
    return true;
}

bool PlacedPicture::NextRow(std::uint8_t* out, std::string& error) {
    State& s = *state;
    const std::size_t bytes = std::size_t(s.visible.Width()) * 3;
    if (s.nextPageRow >= s.visible.Height()) {
        error = s.source->Info().name + ": read past the picture's last row";
        return false;
    }
    if (s.streams) {
        // Stored row r is page row r of the visible part.
        s.begun = true;
        Share& whole = s.Whole();
        SourceFeed feed(*s.source, s.sourceRow, error);
        if (!s.ProduceRow(whole, feed, out, bytes, whole.nextStored - s.storedY0)) {
            return false;
        }
        ++s.nextPageRow;
        return true;
    }
    if (s.page.empty()) {
        s.page.resize(bytes * std::size_t(s.visible.Height()));
        if (!s.ProduceAll(s.page.data(), bytes, 0, error)) {
            return false;
        }
    }
    std::memcpy(out, s.page.data() + bytes * std::size_t(s.nextPageRow), bytes);
    ++s.nextPageRow;
    return true;
}
