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

// One share of the window's stored columns, [j0, j1) as indices into the
// across taps, with its own rows of the across pass. Shares never wait on
// each other, and every dot comes out the same whatever the split.
struct Share {
    long j0 = 0, j1 = 0;
    std::vector<std::uint16_t> ring; // rows of the across pass
    std::vector<std::int32_t> sums;
    std::vector<std::uint8_t> levels; // one output row, or a block of them when turned
    int blockRows = 0;
    int rowsTaken = 0; // source rows passed through the across pass or over
    long nextStored = 0; // next stored window row to produce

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
struct SourceRing {
    static constexpr int kBatch = 8;
    static constexpr int kSlots = 4 * kBatch;

    std::mutex lock;
    std::condition_variable decodedMore, takenMore;
    std::vector<std::uint8_t> rows;
    std::size_t rowBytes = 0;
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
        } else if (row - told >= SourceRing::kBatch) {
            // Slots free as the share goes, so the decoder need not wait for
            // it to catch up completely.
            ring.Take(index, row);
            told = row;
        }
        return ring.rows.data() + std::size_t(row % SourceRing::kSlots) * ring.rowBytes;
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
    int acrossTaps = 0; // the padded tap count of every across dot, 0: each its own
    std::vector<std::int32_t> paddedWeights;
    std::vector<int> paddedFirst;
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
        s.ring.assign(std::size_t(ringRows) * s.Width3(), 0);
        s.sums.assign(s.Width3(), 0);
        s.levels.assign(s.Width3() * (Turned() ? kBlock : 1), 0);
        s.blockRows = 0;
        s.rowsTaken = 0;
        s.nextStored = storedY0;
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

    void AcrossRow(const Share& s, const std::uint8_t* in, std::uint16_t* out) const {
        switch (acrossTaps) {
        case 1: Across<1>(s, in, out); break;
        case 2: Across<2>(s, in, out); break;
        case 3: Across<3>(s, in, out); break;
        case 4: Across<4>(s, in, out); break;
        case 5: Across<5>(s, in, out); break;
        case 6: Across<6>(s, in, out); break;
        default: Across<0>(s, in, out); break;
        }
    }

    // The across pass of one source row over the share's columns. With
    // K > 0 every output dot has exactly K taps (padded with zero weights),
    // which the compiler unrolls; K = 0 takes each dot's own count.
    template <int K>
    void Across(const Share& s, const std::uint8_t* in, std::uint16_t* out) const {
        for (std::size_t j = std::size_t(s.j0); j < std::size_t(s.j1); ++j, out += 3) {
            const Taps& t = across[j];
            const int taps = K > 0 ? K : t.count;
            const std::int32_t* w = K > 0 ? paddedWeights.data() + j * K : acrossWeights.data() + t.at;
            const std::uint8_t* p = in + std::size_t(K > 0 ? paddedFirst[j] : t.first) * 3;
            std::int32_t r = 0, g = 0, b = 0;
            for (int k = 0; k < taps; ++k, p += 3) {
                r += w[k] * p[0];
                g += w[k] * p[1];
                b += w[k] * p[2];
            }
            // The channels go in the order asked for from here on.
            out[redAt] = std::uint16_t((r + (1 << 7)) >> 8);
            out[1] = std::uint16_t((g + (1 << 7)) >> 8);
            out[2 - redAt] = std::uint16_t((b + (1 << 7)) >> 8);
        }
    }

    // Gives every across tap list the same length, where the source is wide
    // enough and the longest list is short enough to unroll.
    void PadAcross(int sourceWidth) {
        int most = 0;
        for (const Taps& t : across) {
            most = std::max(most, t.count);
        }
        acrossTaps = most <= 6 && most <= sourceWidth ? most : 0;
        if (acrossTaps == 0) {
            return;
        }
        paddedWeights.assign(across.size() * std::size_t(acrossTaps), 0);
        paddedFirst.resize(across.size());
        for (std::size_t j = 0; j < across.size(); ++j) {
            const Taps& t = across[j];
            const int first = std::min(t.first, sourceWidth - acrossTaps);
            paddedFirst[j] = first;
            for (int k = 0; k < t.count; ++k) {
                paddedWeights[j * std::size_t(acrossTaps) + std::size_t(t.first - first + k)] =
                    acrossWeights[t.at + std::size_t(k)];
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
        const std::size_t n = s.Width3();
        const std::int32_t* w = downWeights.data() + t.at;
        const std::uint16_t* top = RingRow(s, t.first);
        std::int32_t* sum = s.sums.data();
        for (std::size_t i = 0; i < n; ++i) {
            sum[i] = w[0] * top[i];
        }
        for (int k = 1; k < t.count; ++k) {
            const std::uint16_t* row = RingRow(s, t.first + k);
            for (std::size_t i = 0; i < n; ++i) {
                sum[i] += w[k] * row[i];
            }
        }
        // A turned picture's rows are gathered in blocks and written across,
        // or every dot would land on its own cache line.
        std::uint8_t* level = s.levels.data() + (Turned() ? std::size_t(s.blockRows) * n : 0);
        for (std::size_t i = 0; i < n; ++i) {
            level[i] = std::uint8_t(std::clamp((sum[i] + (1 << 19)) >> 20, 0, 255));
        }
        if (!Turned()) {
            PutRow(s, s.nextStored, out, stride, firstRow);
        } else if (++s.blockRows == kBlock || s.nextStored + 1 == storedY1) {
            PutBlock(s, s.nextStored + 1 - s.blockRows, out, stride, firstRow);
            s.blockRows = 0;
        }
        ++s.nextStored;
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
        const std::uint8_t* row = s.levels.data();
        std::uint8_t* to =
            Place(storedX0 + (map.ax > 0 ? s.j0 : s.j1 - 1), sy, out, stride, firstRow);
        if (map.ax > 0) {
            std::memcpy(to, row, std::size_t(width) * 3);
            return;
        }
        for (long i = width - 1; i >= 0; --i, to += 3) {
            std::memcpy(to, row + 3 * i, 3);
        }
    }

    // blockRows stored rows from sy0 on, each part of a page column: every
    // stored column of the block is a run of dots along one page row.
    void PutBlock(const Share& s, long sy0, std::uint8_t* out, std::size_t stride,
                  long firstRow) const {
        const long width = s.j1 - s.j0;
        const std::size_t n = s.Width3();
        const std::ptrdiff_t step = map.bx * 3; // along the page row as sy grows
        for (long j = 0; j < width; ++j) {
            std::uint8_t* to = Place(storedX0 + s.j0 + j, sy0, out, stride, firstRow);
            const std::uint8_t* from = s.levels.data() + std::size_t(j) * 3;
            for (int k = 0; k < s.blockRows; ++k, to += step, from += n) {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
            }
        }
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
            n = std::min(8L, long(std::thread::hardware_concurrency()));
            n = std::min(n, columns / 64);
            if (n < 2) {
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
        if (workers > 0 && untouched) {
            int outcome = Threaded(workers, out, stride, firstRow, error);
            if (outcome >= 0) {
                return outcome == 1;
            }
            // No threads to be had: all of it here, as it was untouched.
        }
        Share& s = Whole();
        SourceFeed feed(*source, sourceRow, error);
        while (s.nextStored < storedY1) {
            if (!ProduceRow(s, feed, out, stride, firstRow)) {
                return false;
            }
        }
        return true;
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
        SourceRing ring;
        ring.rowBytes = std::size_t(source->Width()) * 3;
        ring.rows.resize(ring.rowBytes * SourceRing::kSlots);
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
                    Share& s = shares[std::size_t(i)];
                    while (s.nextStored < storedY1 &&
                           ProduceRow(s, feeds[std::size_t(i)], out, stride, firstRow)) {
                    }
                    ring.Take(i, std::numeric_limits<int>::max());
                });
            }
        } catch (const std::system_error&) {
            return -1; // the joiner abandons and waits for those that started
        }
        const int needed = RowsNeeded();
        for (int from = 0; from < needed; from += SourceRing::kBatch) {
            const int count = std::min(SourceRing::kBatch, needed - from);
            {
                std::unique_lock<std::mutex> hold(ring.lock);
                ring.takenMore.wait(hold, [&] {
                    return ring.LeastTaken() >= from + count - SourceRing::kSlots;
                });
            }
            std::uint8_t* slot =
                ring.rows.data() + std::size_t(from % SourceRing::kSlots) * ring.rowBytes;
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
    s->PadAcross(source.Width());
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
