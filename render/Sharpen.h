// Sharpening of the finished page's ink planes: a 3 x 3 neighbourhood filter
// with a separate coring curve per neighbour, run band by band but stitched
// so the page is filtered as one image.
#pragma once

#include <windows.h>

struct BandNode;

struct TapSetting {
    LONG dx; // +1 is the next dot to the right
    LONG dy; // +1 is the next row down the page
    SHORT gainNeg;
    SHORT thrNeg;
    SHORT gainPos;
    SHORT thrPos;
};

// Maps a half difference d (-128..127) between a dot and one neighbour to that
// neighbour's share of the correction. Small differences are noise and add
// nothing (the coring); beyond the thresholds the difference is amplified.
class CoringTable {
public:
    void Build(const TapSetting& tap);
    int At(int d) const { return values[d + 128]; }
    // The entry of d = 0, so that Centre()[d] is the entry of d.
    const signed char* Centre() const { return values + 128; }

private:
    signed char values[256];
};

// The rows of a filter run's input, which need not lie in one block: a band
// of a page reads some of its rows from its neighbours.
class RowSource {
public:
    virtual const BYTE* Row(LONG r) const = 0;

protected:
    ~RowSource() = default;
};

class SharpenFilter {
public:
    static constexpr int kTaps = 8;
    static constexpr int kGain = 2;
    // The line window covers taps up to +-3 rows and +-7 dots; the filter
    // types in use reach only +-1.
    static constexpr int kWindowRows = 7;
    static constexpr int kEdgeDots = 7;

    // filterType for the sharpness setting; kNone for 0 ("none").
    static constexpr int kNone = -1;
    static int FilterTypeFor(int sharpness);
    // Tap 1 always points across the printer's feed direction, which turns
    // with the page.
    static int DirectionFor(BOOL rotated) { return rotated ? 3 : 2; }

    // False for a filter type or direction this filter does not know.
    bool Configure(int filterType, int filterDirection);
    const TapSetting& Tap(int k) const { return taps[k]; }

    // Filters width x height bytes into output (same size, not overlapping).
    bool Run(const BYTE* image, LONG width, LONG height, BYTE* output) const;

    // Filters rows first to last - 1 of a width x height input into output,
    // (last - first) rows of width bytes. Input rows are read before the
    // output row that covers them is written, so output may be where those
    // rows of the input are.
    bool Run(const RowSource& input, LONG width, LONG height, LONG first, LONG last,
             BYTE* output) const;

private:
    TapSetting taps[kTaps] = {};
};

// One filter run; false (output untouched) for an empty image, an unknown
// type or direction, or no line memory.
bool Filter(const BYTE* image, LONG width, LONG height, BYTE* output, int filterType,
            int filterDirection);

// Filters plane 1, 2 or 3 of every band of a page in place. The list is in
// page order from the bottom band up, as the band walk builds it. False when
// work memory was short, so some band (or the whole plane) stayed unfiltered.
bool SharpenPlane(BandNode* bandHead, int plane, int filterType, int filterDirection);
