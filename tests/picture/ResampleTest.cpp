// The resampler against a plain one of the same filter written dot by dot,
// over the orientations, scalings, crop windows and thin pictures; and the
// same rows whatever the number of threads, also when a picture breaks off
// while they run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Picture.h"
#include "TestPictures.h"

namespace {

Bytes Ppm(const RgbImage& image) {
    const std::string header =
        "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
    return bytes;
}

// One output index's weights over all source indices: a triangle as wide as
// the scaling (at least one dot) about the output dot's centre, in 14 bits
// summing to 1 << 14, what rounding leaves over given to the first largest;
// beyond the source's edge the nearest dot.
std::vector<int> Weights(int source, long target, long j) {
    const double scale = double(source) / double(target);
    const double support = std::max(scale, 1.0);
    const double centre = (double(j) + 0.5) * scale;
    std::vector<double> v(std::size_t(source), 0.0);
    double sum = 0;
    for (int k = 0; k < source; ++k) {
        v[std::size_t(k)] = std::max(0.0, 1.0 - std::fabs(k + 0.5 - centre) / support);
        sum += v[std::size_t(k)];
    }
    std::vector<int> w(std::size_t(source), 0);
    if (sum <= 0) {
        w[std::size_t(std::clamp(int(centre), 0, source - 1))] = 1 << 14;
        return w;
    }
    int total = 0, largest = 0;
    std::size_t largestAt = 0;
    for (std::size_t k = 0; k < w.size(); ++k) {
        w[k] = int(std::lround(v[k] / sum * (1 << 14)));
        total += w[k];
        if (w[k] > largest) {
            largest = w[k];
            largestAt = k;
        }
    }
    w[largestAt] += (1 << 14) - total;
    return w;
}

// The stored picture resampled to the placed size (across first, kept to
// 6 fraction bits, then down), turned by the orientation and cut to the area.
RgbImage Expected(const RgbImage& in, int orientation, const PicturePlacement& p,
                  PixelOrder order) {
    const bool swaps = orientation >= 5;
    const long tw = swaps ? p.Height() : p.Width(), th = swaps ? p.Width() : p.Height();
    std::vector<int> across(std::size_t(in.height * tw * 3));
    for (long x = 0; x < tw; ++x) {
        const std::vector<int> w = Weights(in.width, tw, x);
        for (int y = 0; y < in.height; ++y) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int k = 0; k < in.width; ++k) {
                    sum += w[std::size_t(k)] * in.Row(y)[3 * k + c];
                }
                across[std::size_t((y * tw + x) * 3 + c)] = (sum + 128) >> 8;
            }
        }
    }
    RgbImage stored = Solid(int(tw), int(th), 0, 0, 0);
    for (long y = 0; y < th; ++y) {
        const std::vector<int> w = Weights(in.height, th, y);
        for (long i = 0; i < tw * 3; ++i) {
            int sum = 0;
            for (int k = 0; k < in.height; ++k) {
                sum += w[std::size_t(k)] * across[std::size_t(k * tw * 3 + i)];
            }
            stored.Row(int(y))[i] = std::uint8_t(std::clamp((sum + (1 << 19)) >> 20, 0, 255));
        }
    }
    const long left = std::max(p.left, 0L), top = std::max(p.top, 0L);
    RgbImage out = Solid(int(std::min(p.right, p.areaWidth) - left),
                         int(std::min(p.bottom, p.areaHeight) - top), 0, 0, 0);
    for (long sy = 0; sy < th; ++sy) {
        for (long sx = 0; sx < tw; ++sx) {
            const long W = tw - 1, H = th - 1;
            const long xs[9] = {0, sx, W - sx, W - sx, sx, sy, H - sy, H - sy, sy};
            const long ys[9] = {0, sy, sy, H - sy, H - sy, sx, sx, W - sx, W - sx};
            const long x = xs[orientation] + p.left - left, y = ys[orientation] + p.top - top;
            if (x < 0 || y < 0 || x >= out.width || y >= out.height) {
                continue;
            }
            const std::uint8_t* from = stored.Row(int(sy)) + 3 * sx;
            std::uint8_t* to = out.Row(int(y)) + 3 * x;
            const bool bgr = order == PixelOrder::Bgr;
            to[0] = from[bgr ? 2 : 0], to[1] = from[1], to[2] = from[bgr ? 0 : 2];
        }
    }
    return out;
}

struct Produced {
    RgbImage image;
    bool ok = false;
    std::string error;
    std::vector<std::string> warnings;
};

Produced Place(const Bytes& bytes, int orientation, const PicturePlacement& p, PixelOrder order,
               int threads, bool rowByRow = false, bool acceptDamaged = false) {
    Produced r;
    PictureReadOptions options;
    options.acceptDamaged = acceptDamaged;
    options.warn = [&r](const std::string& w) { r.warnings.push_back(w); };
    auto source = OpenPictureMemory(bytes.data(), bytes.size(), "pic", options, r.error);
    if (source == nullptr) {
        return r;
    }
    PlacedPicture placed;
    placed.SetThreads(threads);
    if (!placed.Start(*source, p, orientation, order, r.error)) {
        return r;
    }
    r.image = Solid(int(placed.Visible().Width()), int(placed.Visible().Height()), 0, 0, 0);
    if (!rowByRow) {
        r.ok = placed.ReadAll(r.image.pixels.data(), std::size_t(r.image.width) * 3, r.error);
        return r;
    }
    for (int y = 0; y < r.image.height; ++y) {
        if (!placed.NextRow(r.image.Row(y), r.error)) {
            return r;
        }
    }
    r.ok = true;
    return r;
}

TEST(Resample, MatchesAPlainResamplerOfTheSameFilter) {
    struct Case {
        const char* what;
        int width, height;
        PicturePlacement p;
    } cases[] = {
        {"reduced", 37, 23, {0, 0, 16, 11, 16, 11}},
        {"enlarged", 9, 7, {0, 0, 23, 30, 23, 30}},
        {"cut on every side", 41, 29, {-5, -3, 30, 40, 21, 33}},
        {"one row", 13, 1, {0, 2, 20, 5, 25, 9}},
        {"one column", 1, 17, {3, 0, 4, 9, 8, 9}},
        {"many rows, cut", 150, 131, {-7, 4, 97, 61, 90, 70}},
        {"enlarged past a block, cut", 23, 90, {0, 0, 70, 200, 70, 180}},
        {"reduced a lot", 211, 5, {0, 0, 9, 3, 9, 3}},
        {"reduced as a camera's picture onto A4", 160, 120, {0, 0, 125, 94, 125, 94}},
    };
    for (const Case& c : cases) {
        const RgbImage stored = Noise(c.width, c.height, unsigned(c.width * 7 + c.height));
        const Bytes ppm = Ppm(stored);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const PixelOrder order = orientation % 2 ? PixelOrder::Rgb : PixelOrder::Bgr;
            const RgbImage want = Expected(stored, orientation, c.p, order);
            for (int threads : {1, 3}) {
                for (bool rowByRow : {false, true}) {
                    Produced got = Place(ppm, orientation, c.p, order, threads, rowByRow);
                    ASSERT_TRUE(got.ok) << got.error;
                    ASSERT_EQ(got.image.width, want.width) << c.what;
                    ASSERT_EQ(got.image.height, want.height) << c.what;
                    EXPECT_EQ(got.image.pixels, want.pixels)
                        << c.what << ", orientation " << orientation << ", " << threads
                        << " threads" << (rowByRow ? ", row by row" : "");
                }
            }
        }
    }
}

// A photograph's worth of rows through several batches of the source ring:
// the same bytes from any number of threads.
TEST(Resample, RowsAreTheSameWhateverTheThreads) {
    const Bytes jpeg = EncodeJpeg(Noise(640, 480, 5));
    struct Case {
        int orientation;
        PicturePlacement p;
    } cases[] = {
        {8, {0, 0, 517, 700, 517, 700}},     // turned onto a portrait page
        {1, {-40, 10, 900, 690, 850, 700}},  // enlarged, cut
        {6, {3, -2, 180, 230, 200, 220}},    // reduced, cut
    };
    for (const Case& c : cases) {
        const Produced one = Place(jpeg, c.orientation, c.p, PixelOrder::Bgr, 1);
        ASSERT_TRUE(one.ok) << one.error;
        for (int threads : {0, 2, 5, 8}) {
            const Produced many = Place(jpeg, c.orientation, c.p, PixelOrder::Bgr, threads);
            ASSERT_TRUE(many.ok) << many.error;
            EXPECT_TRUE(many.image.pixels == one.image.pixels)
                << "orientation " << c.orientation << ", " << threads << " threads";
        }
    }
    // Rows so wide that the ring takes them a few at a time.
    const Bytes wide = Ppm(Noise(60000, 50, 3));
    const PicturePlacement strip = {0, 0, 700, 31, 700, 31};
    for (int orientation : {1, 8}) {
        const Produced one = Place(wide, orientation, strip, PixelOrder::Rgb, 1);
        const Produced many = Place(wide, orientation, strip, PixelOrder::Rgb, 3);
        ASSERT_TRUE(one.ok && many.ok) << one.error << many.error;
        EXPECT_TRUE(many.image.pixels == one.image.pixels) << "orientation " << orientation;
    }
}

// A picture that breaks off in the middle fails with the same message with
// threads as without, and the threads are gone when the call returns; when
// damage is accepted the rows and the one warning are the same too.
TEST(Resample, APictureBrokenOffMidwayEndsTheThreadsWithItsMessage) {
    RgbImage photo = Noise(400, 300, 9);
    Bytes jpeg = EncodeJpeg(photo);
    jpeg.resize(jpeg.size() / 2);
    Bytes ppm = Ppm(photo);
    ppm.resize(ppm.size() * 2 / 3);
    const PicturePlacement turned = {0, 0, 300, 400, 300, 400};
    for (const Bytes& bytes : {jpeg, ppm}) {
        const Produced alone = Place(bytes, 8, turned, PixelOrder::Bgr, 1);
        ASSERT_FALSE(alone.ok);
        EXPECT_NE(alone.error.find("pic: "), std::string::npos) << alone.error;
        EXPECT_NE(alone.error.find("ends early"), std::string::npos) << alone.error;
        for (int threads : {2, 6}) {
            const Produced many = Place(bytes, 8, turned, PixelOrder::Bgr, threads);
            EXPECT_FALSE(many.ok);
            EXPECT_EQ(many.error, alone.error);
        }
        const Produced accepted = Place(bytes, 8, turned, PixelOrder::Bgr, 1, false, true);
        ASSERT_TRUE(accepted.ok) << accepted.error;
        ASSERT_EQ(accepted.warnings.size(), 1u);
        for (int threads : {2, 6}) {
            const Produced many = Place(bytes, 8, turned, PixelOrder::Bgr, threads, false, true);
            ASSERT_TRUE(many.ok) << many.error;
            EXPECT_EQ(many.warnings, accepted.warnings);
            EXPECT_TRUE(many.image.pixels == accepted.image.pixels) << threads << " threads";
        }
    }
}

// A JPEG is read in stripes, each from its own part reader; a stripe that
// meets damage part way makes the whole picture be read again in order, so
// the message, the warning and the rows are those of the read in order,
// wherever the damage falls.
TEST(Resample, DamageInAStripeReadsThePictureAgainInOrder) {
    const Bytes whole = EncodeJpeg(Noise(600, 480, 11));
    const PicturePlacement turned = {0, 0, 480, 600, 480, 600};
    for (double kept : {0.3, 0.75, 0.97}) {
        SCOPED_TRACE(kept);
        const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(double(whole.size()) * kept));
        for (bool accept : {false, true}) {
            const Produced alone = Place(cut, 8, turned, PixelOrder::Bgr, 1, false, accept);
            ASSERT_EQ(alone.ok, accept) << alone.error;
            for (int threads : {2, 4, 7}) {
                const Produced many = Place(cut, 8, turned, PixelOrder::Bgr, threads, false, accept);
                EXPECT_EQ(many.ok, alone.ok);
                EXPECT_EQ(many.error, alone.error);
                EXPECT_EQ(many.warnings, alone.warnings);
                if (accept) { // a failed read leaves its rows undefined
                    EXPECT_TRUE(many.image.pixels == alone.image.pixels) << threads << " threads";
                }
            }
        }
    }
}

// A picture whose reader runs out of memory part way: the exception leaves
// ReadAll with the threads told and waited for (a thread left joinable would
// end the process, one left blocked would hang the test), and nothing more
// is read after it.
class StarvedSource final : public PictureSource {
public:
    StarvedSource(int w, int h, int failingRow) : failAt(failingRow) {
        info.name = "starved";
        info.width = width = w;
        info.height = height = h;
    }
    bool ReadRows(std::uint8_t* out, std::size_t stride, int count, std::string&) override {
        for (int i = 0; i < count; ++i, ++rowsRead) {
            if (rowsRead == failAt) {
                throw std::bad_alloc();
            }
            std::memset(out + std::size_t(i) * stride, rowsRead & 0xFF, std::size_t(width) * 3);
        }
        return true;
    }

private:
    int failAt;
};

TEST(Resample, RunningOutOfMemoryMidwayLeavesNoThreadBehind) {
    const PicturePlacement page = {0, 0, 600, 800, 600, 800};
    for (int orientation : {1, 8}) {
        for (int threads : {1, 4}) {
            StarvedSource source(900, 700, 350);
            PlacedPicture placed;
            placed.SetThreads(threads);
            std::string error;
            ASSERT_TRUE(placed.Start(source, page, orientation, PixelOrder::Bgr, error)) << error;
            std::vector<std::uint8_t> out(600 * 800 * 3);
            EXPECT_THROW(placed.ReadAll(out.data(), 600 * 3, error), std::bad_alloc);
            EXPECT_EQ(source.RowsRead(), 350) << "orientation " << orientation << ", " << threads;
        }
    }
}

} // namespace
