// What the placed picture's files share: the state of one placement, the
// shares of its columns that threads resample, and where their source rows
// come from. Internal to the picture front-end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Orientation.h"
#include "Picture.h"

// Resampling weights of one output coordinate.
struct Taps {
    int first = 0; // first source index
    int count = 0;
    std::size_t at = 0; // into the weight table
};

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
    int rowsTaken = 0;   // source rows passed through the across pass or over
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

// Weights for output indices [from, to) of a scaling of sourceSize onto
// targetSize.
void MakeTaps(int sourceSize, long targetSize, long from, long to, std::vector<Taps>& taps,
              std::vector<std::int32_t>& weights);

struct PlacedPicture::State {
    PictureSource* source = nullptr;
    int redAt = 0; // 0 for RGB, 2 for BGR
    OrientationMap map = {};
    PageRect visible;
    long windowX0 = 0, windowY0 = 0;        // the visible part in oriented picture dots
    long targetWidth = 0, targetHeight = 0; // the placed size, stored orientation
    long storedX0 = 0, storedX1 = 0, storedY0 = 0, storedY1 = 0; // stored window
    bool streams = false; // stored rows are page rows (orientations 1 and 2)
    int threads = 0;      // 0: chosen from the CPUs; 1: none besides the caller's
    int started = 0;      // threads started besides the caller's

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

    void MakeShare(Share& s, long j0, long j1) const;
    Share& Whole();
    std::uint16_t* RingRow(Share& s, int row) const {
        return s.ring.data() + std::size_t(row % ringRows) * s.Width3();
    }
    void LayAcrossWeights();

    // The resampling (Resample.cpp).
    void AcrossRow(Share& s, const std::uint8_t* in, std::uint16_t* out) const;
    void AcrossPlane(const Share& s, const std::int16_t* plane, std::uint16_t* out) const;
    void DownRow(Share& s, const Taps& t, std::uint8_t* level) const;
    bool ProduceRow(Share& s, RowFeed& feed, std::uint8_t* out, std::size_t stride,
                    long firstRow) const;
    bool ProduceShare(Share& s, RowFeed& feed, std::uint8_t* out, std::size_t stride,
                      long firstRow) const;
    std::uint8_t* Place(long sx, long sy, std::uint8_t* out, std::size_t stride,
                        long firstRow) const;
    void PutRow(const Share& s, long sy, std::uint8_t* out, std::size_t stride,
                long firstRow) const;
    void PutBlock(const Share& s, long sy0, std::uint8_t* out, std::size_t stride,
                  long firstRow) const;

    // How the whole window is made, and on how many threads (PlacedPicture.cpp).
    int Workers() const;
    int Stripes() const;
    bool ProduceAll(std::uint8_t* out, std::size_t stride, long firstRow, std::string& error);

    // The threads (PlacementThreads.cpp).
    bool Striped(int stripes, std::uint8_t* out, std::size_t stride, long firstRow);
    int Threaded(int workers, std::uint8_t* out, std::size_t stride, long firstRow,
                 std::string& error);
};
