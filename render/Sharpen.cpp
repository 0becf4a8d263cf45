// Sharpening filter.
//
// For a dot of value c and each of its eight taps k, with n the value of the
// tap's neighbour (coordinates outside the image are moved to the nearest
// edge, so edge dots and rows repeat):
//
//     d   = (c - n) / 2               truncated toward zero, -127..127
//     s_k = CoringTable_k[d]          0 inside (-thrNeg, thrPos), else the
//                                     distance beyond the threshold times the
//                                     tap's gain, clamped to -128..127
//     out = c + ((2 * (s_0 + ... + s_7) + 4) >> 3)    floor shift, clamped 0..255
//
// The fixed gain of 2 and the shift by 3 make the sum of the taps a quarter of
// the correction, rounded. Output depends only on the unfiltered input.
//
// Rows come from a window of seven line buffers, each the image width plus
// seven repeated edge dots on either side, so the inner loop reads every tap
// without a bounds test. The window slides one row per output row.
#include "Sharpen.h"

#include <string.h>

#include <algorithm>

#include "BandNode.h"
#include "Kernel.h"
#include "SharpenKernels.h"

namespace {

struct TypeGains {
    int filterType;
    SHORT diagNeg, diagPos;   // taps 0 and 2, the companions of tap 1
    SHORT mainNeg, mainPos;   // tap 1, the strongest
    SHORT otherNeg, otherPos; // taps 3 to 7
    SHORT threshold;          // thrNeg = thrPos, the same for every tap
};

constexpr TypeGains kTypes[] = {
    {0, 0, 0, 4, 4, 0, 0, 16},   {3, 2, 2, 12, 12, 1, 1, 6}, {4, 2, 2, 15, 15, 1, 1, 3},
    {5, 2, 3, 15, 18, 2, 2, 3},  {6, 3, 4, 18, 24, 2, 2, 2}, {7, 4, 6, 24, 31, 2, 4, 2},
    {9, 8, 12, 31, 31, 6, 8, 1},
};

struct Offset {
    LONG dx, dy;
};

// Direction 2 for pages printed as drawn, 3 for pages the printer turns.
constexpr Offset kDirection2[SharpenFilter::kTaps] = {{1, 1},  {0, 1},  {-1, 1}, {1, 0},
                                                      {-1, 0}, {1, -1}, {0, -1}, {-1, -1}};
constexpr Offset kDirection3[SharpenFilter::kTaps] = {{-1, 1}, {-1, 0}, {-1, -1}, {0, 1},
                                                      {0, -1}, {1, 1},  {1, 0},   {1, -1}};

int ClampCoring(int v) {
    return std::clamp(v, -128, 127);
}

} // namespace

void CoringTable::Build(const TapSetting& tap) {
    for (int d = -128; d <= 127; ++d) {
        int v = 0;
        if (d < -tap.thrNeg) {
            v = ClampCoring((d + tap.thrNeg) * tap.gainNeg);
        } else if (d >= tap.thrPos) {
            v = ClampCoring((d - tap.thrPos) * tap.gainPos);
        }
        values[d + 128] = static_cast<signed char>(v);
    }
}

int SharpenFilter::FilterTypeFor(int sharpness) {
    switch (sharpness) {
    case 0:
        return kNone;
    case 1:
        return 0;
    case 2:
        return 3;
    case 3:
        return 4;
    case 4:
        return 5;
    case 5:
        return 6;
    case 6:
        return 7;
    case 7:
        return 9;
    default:
        // Any other setting (an old or foreign DEVMODE) prints as "Normal".
        return 5;
    }
}

bool SharpenFilter::Configure(int filterType, int filterDirection) {
    const TypeGains* gains = nullptr;
    for (const TypeGains& t : kTypes) {
        if (t.filterType == filterType) {
            gains = &t;
        }
    }
    if (gains == nullptr || (filterDirection != 2 && filterDirection != 3)) {
        return false;
    }
    const Offset* offsets = filterDirection == 2 ? kDirection2 : kDirection3;
    for (int k = 0; k < kTaps; ++k) {
        TapSetting& tap = taps[k];
        tap.dx = offsets[k].dx;
        tap.dy = offsets[k].dy;
        if (k == 1) {
            tap.gainNeg = gains->mainNeg;
            tap.gainPos = gains->mainPos;
        } else if (k == 0 || k == 2) {
            tap.gainNeg = gains->diagNeg;
            tap.gainPos = gains->diagPos;
        } else {
            tap.gainNeg = gains->otherNeg;
            tap.gainPos = gains->otherPos;
        }
        tap.thrNeg = tap.thrPos = gains->threshold;
    }
    return true;
}

namespace {

// The seven line buffers; logical row r (which may lie outside the image)
// lives in slot r mod 7 and holds image row r clamped to the image.
class LineWindow {
public:
    LineWindow(const RowSource& image, LONG width, LONG height)
        : image(image), width(width), height(height),
          lineBytes(SIZE_T(width) + 2 * SharpenFilter::kEdgeDots),
          lines(
              static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, lineBytes * SharpenFilter::kWindowRows))) {
    }
    ~LineWindow() {
        if (lines != nullptr) {
            GlobalFree(lines);
        }
    }
    LineWindow(const LineWindow&) = delete;
    LineWindow& operator=(const LineWindow&) = delete;

    bool Ok() const { return lines != nullptr; }

    void Load(LONG r) {
        const BYTE* row = image.Row(std::clamp(r, LONG(0), height - 1));
        BYTE* line = Slot(r);
        memset(line, row[0], SharpenFilter::kEdgeDots);
        memcpy(line + SharpenFilter::kEdgeDots, row, width);
        memset(line + SharpenFilter::kEdgeDots + width, row[width - 1], SharpenFilter::kEdgeDots);
    }

    // Column 0 of logical row r.
    const BYTE* Row(LONG r) const { return Slot(r) + SharpenFilter::kEdgeDots; }

private:
    BYTE* Slot(LONG r) const {
        LONG slot = ((r % SharpenFilter::kWindowRows) + SharpenFilter::kWindowRows) %
                    SharpenFilter::kWindowRows;
        return lines + SIZE_T(slot) * lineBytes;
    }

    const RowSource& image;
    LONG width;
    LONG height;
    SIZE_T lineBytes;
    BYTE* lines;
};

// The rows of one block of memory.
class ImageRows : public RowSource {
public:
    ImageRows(const BYTE* image, LONG width) : image(image), width(width) {}
    const BYTE* Row(LONG r) const override { return image + SIZE_T(r) * width; }

private:
    const BYTE* image;
    LONG width;
};

// The vector kernels' way through an image. With taps that reach one row and
// one dot, a row needs only the rows above and below it, so the rows are
// read where they lie rather than copied into the line window; the two dots
// at the ends of a row, whose neighbours lie outside it, and what is left
// after the vector steps are done dot by dot with the edge repeated. Results
// reach the output one row late: a row of the output may be where the input
// row of that index is, which the next row still reads.
bool ReachOneDot(const TapSetting taps[SharpenFilter::kTaps]) {
    for (int k = 0; k < SharpenFilter::kTaps; ++k) {
        if (taps[k].dx < -1 || taps[k].dx > 1 || taps[k].dy < -1 || taps[k].dy > 1) {
            return false;
        }
    }
    return true;
}

BYTE EdgeDot(const BYTE* const around[3], LONG x, LONG width,
             const TapSetting taps[SharpenFilter::kTaps], const CoringTable coring[]) {
    const int c = around[1][x];
    int sum = 0;
    for (int k = 0; k < SharpenFilter::kTaps; ++k) {
        const int n = around[taps[k].dy + 1][std::clamp(x + taps[k].dx, LONG(0), width - 1)];
        sum += coring[k].At((c - n) / 2);
    }
    return static_cast<BYTE>(std::clamp(c + ((SharpenFilter::kGain * sum + 4) >> 3), 0, 255));
}

bool RunVector(const RowSource& image, LONG width, LONG height, LONG first, LONG last, BYTE* output,
               const TapSetting taps[SharpenFilter::kTaps], const VectorTaps& vectorTaps,
               bool wide) {
    constexpr int kTaps = SharpenFilter::kTaps;
    auto* pending = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, 2 * SIZE_T(width)));
    if (pending == nullptr) {
        return false;
    }
    CoringTable coring[kTaps];
    for (int k = 0; k < kTaps; ++k) {
        coring[k].Build(taps[k]);
    }
    // Dots 1 to width - 2 have both side neighbours inside the row.
    const LONG inner = width > 2 ? width - 2 : 0;
    for (LONG y = first; y < last; ++y) {
        const BYTE* const around[3] = {image.Row(std::max(y - 1, LONG(0))), image.Row(y),
                                       image.Row(std::min(y + 1, height - 1))};
        BYTE* out = pending + SIZE_T((y - first) & 1) * width;
        LONG done = 0;
        if (inner > 0) {
            const BYTE* neighbours[kTaps];
            for (int k = 0; k < kTaps; ++k) {
                neighbours[k] = around[taps[k].dy + 1] + 1 + taps[k].dx;
            }
            done = wide ? SharpenRowAvx512(around[1] + 1, neighbours, inner, out + 1, vectorTaps)
                        : SharpenRowAvx2(around[1] + 1, neighbours, inner, out + 1, vectorTaps);
        }
        out[0] = EdgeDot(around, 0, width, taps, coring);
        for (LONG x = 1 + done; x < width; ++x) {
            out[x] = EdgeDot(around, x, width, taps, coring);
        }
        if (y > first) {
            memcpy(output + SIZE_T(y - 1 - first) * width,
                   pending + SIZE_T((y - 1 - first) & 1) * width, width);
        }
    }
    memcpy(output + SIZE_T(last - 1 - first) * width,
           pending + SIZE_T((last - 1 - first) & 1) * width, width);
    GlobalFree(pending);
    return true;
}

} // namespace

bool SharpenFilter::Run(const BYTE* image, LONG width, LONG height, BYTE* output) const {
    if (image == nullptr) {
        return false;
    }
    return Run(ImageRows(image, width), width, height, 0, height, output);
}

bool SharpenFilter::Run(const RowSource& image, LONG width, LONG height, LONG first, LONG last,
                        BYTE* output) const {
    if (width <= 0 || height <= 0 || first < 0 || last > height || first >= last) {
        return false;
    }
    const Kernel kernel = ActiveKernel();
    VectorTaps vectorTaps;
    if (SharpensWithVectors(kernel) && ReachOneDot(taps) && MakeVectorTaps(taps, vectorTaps)) {
        return RunVector(image, width, height, first, last, output, taps, vectorTaps,
                         SharpensWithAvx512(kernel));
    }
    LineWindow window(image, width, height);
    if (!window.Ok()) {
        return false;
    }
    CoringTable coring[kTaps];
    for (int k = 0; k < kTaps; ++k) {
        coring[k].Build(taps[k]);
    }
    const LONG reach = kWindowRows / 2;
    for (LONG r = first - reach; r <= first + reach; ++r) {
        window.Load(r);
    }
    static_assert(kTaps == 8, "the loop below names every tap");
    // Each tap's neighbour row and coring table in locals of their own: the
    // byte stores of the output could otherwise alias them and force the
    // compiler to reload all sixteen pointers for every dot.
    const signed char* t0 = coring[0].Centre();
    const signed char* t1 = coring[1].Centre();
    const signed char* t2 = coring[2].Centre();
    const signed char* t3 = coring[3].Centre();
    const signed char* t4 = coring[4].Centre();
    const signed char* t5 = coring[5].Centre();
    const signed char* t6 = coring[6].Centre();
    const signed char* t7 = coring[7].Centre();
    for (LONG y = first; y < last; ++y) {
        if (y > first) {
            window.Load(y + reach);
        }
        const BYTE* centre = window.Row(y);
        const BYTE* n0 = window.Row(y + taps[0].dy) + taps[0].dx;
        const BYTE* n1 = window.Row(y + taps[1].dy) + taps[1].dx;
        const BYTE* n2 = window.Row(y + taps[2].dy) + taps[2].dx;
        const BYTE* n3 = window.Row(y + taps[3].dy) + taps[3].dx;
        const BYTE* n4 = window.Row(y + taps[4].dy) + taps[4].dx;
        const BYTE* n5 = window.Row(y + taps[5].dy) + taps[5].dx;
        const BYTE* n6 = window.Row(y + taps[6].dy) + taps[6].dx;
        const BYTE* n7 = window.Row(y + taps[7].dy) + taps[7].dx;
        BYTE* out = output + SIZE_T(y - first) * width;
        for (LONG x = 0; x < width; ++x) {
            const int c = centre[x];
            const int sum = t0[(c - n0[x]) / 2] + t1[(c - n1[x]) / 2] + t2[(c - n2[x]) / 2] +
                            t3[(c - n3[x]) / 2] + t4[(c - n4[x]) / 2] + t5[(c - n5[x]) / 2] +
                            t6[(c - n6[x]) / 2] + t7[(c - n7[x]) / 2];
            out[x] = static_cast<BYTE>(std::clamp(c + ((kGain * sum + 4) >> 3), 0, 255));
        }
    }
    return true;
}

bool Filter(const BYTE* image, LONG width, LONG height, BYTE* output, int filterType,
            int filterDirection) {
    SharpenFilter filter;
    if (!filter.Configure(filterType, filterDirection)) {
        return false;
    }
    return filter.Run(image, width, height, output);
}

// Band stitching. Each band is filtered as part of a work image that borrows
// up to three unfiltered rows from each neighbouring band:
//
//     last rows of the band above (the next node; not filtered yet)
//     the band's own rows
//     first rows of the band below (saved before that band was filtered)
//
// Only the band's own rows of the result are kept, so every dot sees the same
// neighbours as in a filter run over the whole page; the page's top and bottom
// rows are the only ones that see repeated edges. The work image is not
// copied together: its rows are read where they are, and the band's results
// go straight back into its plane (the filter's line window holds the rows it
// still needs), so a page costs one pass over its planes.
namespace {

constexpr DWORD kStitchRows = 3;

void CopyRows(BYTE* to, const BYTE* from, DWORD rows, DWORD width) {
    memcpy(to, from, SIZE_T(rows) * width);
}

// The work image of one band: above rows, the band's rows, below rows.
class BandRows : public RowSource {
public:
    BandRows(const BYTE* above, DWORD aboveRows, const BYTE* band, DWORD bandRows,
             const BYTE* below, DWORD width)
        : above(above), aboveRows(aboveRows), band(band), bandRows(bandRows), below(below),
          width(width) {}

    const BYTE* Row(LONG r) const override {
        const DWORD row = DWORD(r);
        if (row < aboveRows) {
            return above + SIZE_T(row) * width;
        }
        if (row < aboveRows + bandRows) {
            return band + SIZE_T(row - aboveRows) * width;
        }
        return below + SIZE_T(row - aboveRows - bandRows) * width;
    }

private:
    const BYTE* above;
    DWORD aboveRows;
    const BYTE* band;
    DWORD bandRows;
    const BYTE* below;
    DWORD width;
};

} // namespace

bool SharpenPlane(BandNode* bandHead, int plane, int filterType, int filterDirection) {
    SharpenFilter filter;
    if (bandHead == nullptr || !filter.Configure(filterType, filterDirection)) {
        return true; // nothing to filter
    }
    const DWORD width = bandHead->rowBytes;
    for (const BandNode* band = bandHead; band != nullptr; band = band->next) {
        if (band->rowBytes != width) {
            return true; // bands of a page always span its full width
        }
    }
    // Two stores: the first rows of the band below, which this band reads,
    // and this band's own first rows, which the band above will read.
    auto* stores = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, 2 * SIZE_T(kStitchRows) * width));
    if (stores == nullptr) {
        // Without the store the bands would not join up: leave the plane
        // as it is and say so.
        return false;
    }
    bool filtered = true;
    BYTE* below = stores;
    BYTE* saved = stores + SIZE_T(kStitchRows) * width;
    DWORD belowRows = 0;
    for (BandNode* band = bandHead; band != nullptr; band = band->next) {
        BYTE* raster = band->Plane(plane)->Raster();
        const DWORD rows = band->rows;
        const BandNode* above = band->next;
        const DWORD aboveRows = above != nullptr ? std::min(kStitchRows, above->rows) : 0;
        const BYTE* aboveLast = above != nullptr ? above->Plane(plane)->Raster() +
                                                       SIZE_T(above->rows - aboveRows) * width
                                                 : nullptr;
        // The band above needs this band's top rows as they were before filtering.
        const DWORD savedRows = std::min(kStitchRows, rows);
        CopyRows(saved, raster, savedRows, width);
        const BandRows work(aboveLast, aboveRows, raster, rows, below, width);
        // Without line memory the band stays as it is.
        filtered = filter.Run(work, LONG(width), LONG(aboveRows + rows + belowRows),
                              LONG(aboveRows), LONG(aboveRows + rows), raster) &&
                   filtered;
        std::swap(below, saved);
        belowRows = savedRows;
    }
    GlobalFree(stores);
    return filtered;
}
