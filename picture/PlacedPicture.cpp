// A picture laid onto the page: the stored window its visible part needs,
// the resampler's weights for it, and how the whole window is made, on how
// many threads.
#include <algorithm>
#include <cstring>

#include "PlacedPictureState.h"
#include "UsableCpus.h"

// How a whole window is shared out, from bench/run's placement figures on
// a camera's 12 MP JPEG turned onto A4 (processor time over one decode's on
// one thread): all of it on this thread 1.50; one worker resampling beside
// this thread's decoding 1.54, done in about the decode's wall time; two to
// five column workers 1.85 to 2.1 and no sooner, the decoder setting the
// pace; stripes from part readers 1.83 (two) to 4.2 (eight), since each
// passes over the rows above its own with entropy decoding, for a 12 MP
// placement 0.057 s instead of 0.069 s on an idle machine and none sooner
// at 40 MP. Left to itself a placement therefore takes one worker where a
// second CPU may be used, none on one CPU; stripes only when a caller asks
// for more than two threads.
int PlacedPicture::State::Workers() const {
    const long columns = storedX1 - storedX0, rows = storedY1 - storedY0;
    if (threads == 1) {
        return 0;
    }
    if (threads == 0) {
        // None for a small picture, where starting one costs more than it saves.
        return columns * rows >= (1L << 18) && columns >= 64 && UsableCpus() >= 2 ? 1 : 0;
    }
    return int(std::min(long(threads) - 1, columns));
}

// Stripes of the window's rows to read at once, each from a part reader of
// its own; 1: none.
int PlacedPicture::State::Stripes() const {
    if (threads <= 2) {
        return 1;
    }
    // Every stripe should be a good many rows: each starts its decoder anew.
    const long n = std::min(long(threads), (storedY1 - storedY0) / 64);
    return int(std::max(n, 1L));
}

// Every remaining stored row into out (its row 0 the visible part's
// firstRow): in stripes or decoded on this thread while workers resample,
// when the window is untouched, else here row by row.
bool PlacedPicture::State::ProduceAll(std::uint8_t* out, std::size_t stride, long firstRow,
                                      std::string& error) {
    const bool untouched = !begun;
    begun = true;
    const int stripes = Stripes();
    if (stripes > 1 && untouched && Striped(stripes, out, stride, firstRow)) {
        return true;
    }
    const int workers = Workers();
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

PlacedPicture::PlacedPicture() = default;
PlacedPicture::~PlacedPicture() = default;

bool PlacedPicture::Start(PictureSource& source, const PicturePlacement& p, int orientation,
                          PixelOrder order, std::string& error) {
    auto s = std::make_unique<State>();
    s->source = &source;
    s->threads = threads;
    s->redAt = order == PixelOrder::Bgr ? 2 : 0;
    s->map = OrientationOf(orientation);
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
    MakeTaps(source.Width(), s->targetWidth, s->storedX0, s->storedX1, s->across, s->acrossWeights);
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

int PlacedPicture::ThreadsStarted() const {
    return state != nullptr ? state->started : 0;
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