// The picture front-end: what comes out of the rows for pictures as cameras
// and editors write them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Picture.h"
#include "TestPictures.h"

namespace {

// Encodes small pictures in memory, opens them through OpenBytes, and either lays them out with
// Placed or pulls plain rows with Rows, then compares the dots with known colours or with another
// read. Opening and reading fail at different stages: a picture cut off after its header still
// opens, and its error turns up while rows are read. A source moves forward as it is read and its
// size can shrink by ReduceTo, so another pass needs the bytes opened again, and sizes are asked
// for after reducing.
struct Read {
    Bytes bytes; // the source reads them as it goes
    // Declared after bytes so that it is destroyed first, while the memory it was opened on still
    // exists.
    std::unique_ptr<PictureSource> source;
    std::string error;
    // Shared with the reader's warning function, which outlives moves of this.
    std::shared_ptr<std::vector<std::string>> warnings =
        std::make_shared<std::vector<std::string>>();
};

// On failure the result holds a null source and the reason in error, so a test checks source
// before using it. Passing an lvalue copies the bytes, which lets one encoded picture be opened
// several times.
Read OpenBytes(Bytes bytes, bool acceptDamaged = false,
               RenderingIntent intent = RenderingIntent::Perceptual) {
    Read r;
    r.bytes = std::move(bytes);
    PictureReadOptions options;
    options.acceptDamaged = acceptDamaged;
    options.intent = intent;
    options.warn = [warnings = r.warnings](const std::string& w) { warnings->push_back(w); };
    // Opened on r.bytes, not on the parameter, whose contents have been moved out by now. Moving
    // the Read keeps the buffer at its address, so the pointer stays good for the caller. Messages
    // about this source start with the name given here, hence the tests' searches for "pic: ".
    r.source = OpenPictureMemory(r.bytes.data(), r.bytes.size(), "pic", options, r.error);
    return r;
}

// The picture laid dot for dot (at its oriented size) and read back.
RgbImage Placed(PictureSource& source, int orientation, long width, long height,
                std::string* error = nullptr) {
    PlacedPicture placed;
    std::string why;
    // The area is exactly as large as the placement, so nothing is clipped. A width or height
    // other than the source's oriented size makes this a resampling, as with 64 x 64 stripes
    // placed at 32 x 32.
    PicturePlacement p = {0, 0, width, height, width, height};
    RgbImage out;
    if (!placed.Start(source, p, orientation, PixelOrder::Rgb, why)) {
        ADD_FAILURE() << why;
        return out;
    }
    out.width = int(placed.Visible().Width());
    out.height = int(placed.Visible().Height());
    out.pixels.resize(std::size_t(out.width) * out.height * 3);
    if (!placed.ReadAll(out.pixels.data(), std::size_t(out.width) * 3, why)) {
        // A caller that passes error expects the read may fail and judges the message itself; for
        // the others a failed read is a test failure. Either way the image comes back at its full
        // size, with whatever rows were written.
        if (error != nullptr) {
            *error = why;
        } else {
            ADD_FAILURE() << why;
        }
    }
    return out;
}

// Orientation 1 is passed whatever the file says, so the dots come back in stored order.
RgbImage ReadWhole(const Bytes& bytes) {
    Read r = OpenBytes(bytes);
    EXPECT_NE(r.source, nullptr) << r.error;
    if (r.source == nullptr) {
        return {};
    }
    return Placed(*r.source, 1, r.source->Width(), r.source->Height());
}

// Samples are interleaved as r, g, b for w * h dots, in the machine's own byte order.
std::vector<std::uint16_t> Solid16(int w, int h, std::uint16_t r, std::uint16_t g,
                                   std::uint16_t b) {
    std::vector<std::uint16_t> s;
    for (int i = 0; i < w * h; ++i) {
        s.insert(s.end(), {r, g, b});
    }
    return s;
}

// 16-bit samples without colour information are sRGB like 8-bit ones; with
// a gamma or a profile saying linear light they are brought to sRGB.
TEST(Picture, SixteenBitSamplesAreSrgbUnlessTheFileSaysOtherwise) {
    PictureExtras linearGamma;
    linearGamma.gamma = 1.0;
    PictureExtras linearProfile;
    linearProfile.icc = LinearRgbProfile();
    struct Case {
        const char* what;
        std::uint16_t sample[3];
        PictureExtras extras;
        // Expected 8-bit values: 200 * 257 is 51400, which scales back to 200. 19661 of 65535 is
        // 30 %; read as sRGB that is 0.3 * 255 = 76.5, so 77, while read as linear light it is
        // encoded as 1.055 * 0.3^(1/2.4) - 0.055 = 0.584, so 149.
        int expected[3];
    } cases[] = {
        {"no gamma", {200 * 257, 100 * 257, 50 * 257}, {}, {200, 100, 50}},
        {"30 % grey, no gamma", {19661, 19661, 19661}, {}, {77, 77, 77}},
        {"30 % grey, gamma 1.0", {19661, 19661, 19661}, linearGamma, {149, 149, 149}},
        {"30 % grey, linear profile", {19661, 19661, 19661}, linearProfile, {149, 149, 149}},
    };
    for (const Case& c : cases) {
        Bytes png = EncodePng16(8, 4, Solid16(8, 4, c.sample[0], c.sample[1], c.sample[2]),
                                c.extras);
        RgbImage image = ReadWhole(png);
        ASSERT_EQ(image.width, 8) << c.what;
        for (int k = 0; k < 3; ++k) {
            // Index 3 * 5 + k is channel k of the dot in column 5; the tolerance of 1 leaves room
            // for rounding in the colour conversion.
            EXPECT_NEAR(image.Row(2)[3 * 5 + k], c.expected[k], 1) << c.what << " channel " << k;
        }
    }
}

TEST(Picture, EmbeddedProfilesOfJpegAndPngAreApplied) {
    PictureExtras linear;
    linear.icc = LinearRgbProfile();
    const RgbImage grey = Solid(16, 16, 77, 77, 77); // 30 % of linear light
    for (const Bytes& bytes : {EncodeJpeg(grey, linear), EncodePng8(grey, linear)}) {
        Read r = OpenBytes(bytes);
        ASSERT_NE(r.source, nullptr) << r.error;
        EXPECT_EQ(r.source->Info().iccProfile, linear.icc) << r.source->Info().format;
        RgbImage image = Placed(*r.source, 1, 16, 16);
        // Index 24 is the red of column 8. 77 / 255 is about 0.302 of linear light, which sRGB
        // encodes as about 149; the tolerance of 2 allows for JPEG's losses as well as rounding.
        EXPECT_NEAR(image.Row(8)[24], 149, 2) << r.source->Info().format;
    }
    // Without a profile the same picture is sRGB already.
    RgbImage plain = ReadWhole(EncodeJpeg(grey));
    EXPECT_NEAR(plain.Row(8)[24], 77, 2);
}

// Each EXIF orientation shows the picture's stored top left dot at the place
// the orientation names.
TEST(Picture, ExifOrientationTurnsAndMirrorsThePicture) {
    // Stored 4 x 2: red at the top left, blue at the bottom right.
    RgbImage stored = Solid(4, 2, 255, 255, 255);
    stored.Row(0)[0] = 255, stored.Row(0)[1] = 0, stored.Row(0)[2] = 0;
    // Bytes 9 to 11 are column 3, the last dot of the 4-dot row.
    stored.Row(1)[9] = 0, stored.Row(1)[10] = 0, stored.Row(1)[11] = 255;
    struct Case {
        int orientation;
        int width, height;     // as viewed
        int redX, redY;        // where the stored top left dot is viewed
        // For orientation 6 the viewed x is the stored height - 1 - y and the viewed y is the
        // stored x: red at (0, 0) goes to (1, 0), and blue at (3, 1) goes to (0, 3).
        int blueX, blueY;      // and the stored bottom right one
    } cases[] = {
        {1, 4, 2, 0, 0, 3, 1}, {2, 4, 2, 3, 0, 0, 1}, {3, 4, 2, 3, 1, 0, 0},
        {4, 4, 2, 0, 1, 3, 0}, {5, 2, 4, 0, 0, 1, 3}, {6, 2, 4, 1, 0, 0, 3},
        {7, 2, 4, 1, 3, 0, 0}, {8, 2, 4, 0, 3, 1, 0},
    };
    for (const Case& c : cases) {
        PictureExtras extras;
        extras.orientation = c.orientation;
        // PNG is lossless, so single coloured dots survive exactly and can be compared without
        // tolerance; JPEG would smear them into the white around them.
        Read r = OpenBytes(EncodePng8(stored, extras));
        ASSERT_NE(r.source, nullptr) << r.error;
        EXPECT_EQ(r.source->Info().orientation, c.orientation);
        EXPECT_EQ(OrientedWidth(r.source->Info()), c.width);
        // The orientation has to be handed to the placement; the source itself delivers rows as
        // stored and just reports the value in Info().
        RgbImage image = Placed(*r.source, c.orientation, c.width, c.height);
        ASSERT_EQ(image.width, c.width);
        const std::uint8_t* red = image.Row(c.redY) + 3 * c.redX;
        const std::uint8_t* blue = image.Row(c.blueY) + 3 * c.blueX;
        EXPECT_TRUE(red[0] == 255 && red[1] == 0 && red[2] == 0) << "orientation " << c.orientation;
        EXPECT_TRUE(blue[0] == 0 && blue[1] == 0 && blue[2] == 255)
            << "orientation " << c.orientation;
    }
    // Orientation 8 shows the stored top left dot at the bottom left, which is an upright picture
    // turned a quarter anticlockwise. Orientation 6 is shown turned clockwise, so the same turn
    // brings it back to 1.
    EXPECT_EQ(TurnedAnticlockwise(1), 8);
    EXPECT_EQ(TurnedAnticlockwise(6), 1);
}

TEST(Picture, ATruncatedPictureIsRefusedUnlessDamageIsAccepted) {
    RgbImage photo = Solid(400, 300, 30, 140, 220);
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            // The cast wraps modulo 256: x = 100, y = 10 gives 730, stored as 218. The variation
            // keeps the files from compressing to almost nothing, so that cutting one in half
            // loses picture data and leaves the header whole.
            photo.Row(y)[3 * x] = std::uint8_t(x * 7 + y * 3);
        }
    }
    for (Bytes bytes : {EncodeJpeg(photo), EncodePng8(photo)}) {
        bytes.resize(bytes.size() / 2);
        Read r = OpenBytes(bytes);
        ASSERT_NE(r.source, nullptr) << r.error;
        std::string error;
        Placed(*r.source, 1, 400, 300, &error);
        EXPECT_NE(error.find("pic: "), std::string::npos) << error;
        EXPECT_NE(error.find("ends early"), std::string::npos) << error;

        Read anyway = OpenBytes(bytes, true);
        ASSERT_NE(anyway.source, nullptr);
        RgbImage image = Placed(*anyway.source, 1, 400, 300);
        EXPECT_EQ(image.height, 300);
        // Exactly one warning for the whole read, however many rows are missing.
        ASSERT_EQ(anyway.warnings->size(), 1u);
        EXPECT_NE((*anyway.warnings)[0].find("ends early"), std::string::npos);
    }
}

TEST(Picture, ResolutionIsTakenFromJfifAndPhys) {
    PictureExtras extras;
    extras.dpi = 300;
    const RgbImage small = Solid(8, 8, 1, 2, 3);
    for (const Bytes& bytes : {EncodeJpeg(small, extras), EncodePng8(small, extras)}) {
        Read r = OpenBytes(bytes);
        ASSERT_NE(r.source, nullptr);
        // pHYs counts whole dots per metre, so 300 dpi is written as 11811 and comes back as about
        // 299.9994; an exact comparison would fail.
        EXPECT_NEAR(r.source->Info().dpiX, 300, 0.1);
        EXPECT_NEAR(r.source->Info().dpiY, 300, 0.1);
    }
    Read none = OpenBytes(EncodeJpeg(small));
    // 0 means the file states no resolution, so it must be tested for before it is used as a
    // divisor.
    EXPECT_EQ(none.source->Info().dpiX, 0);
}

// Resampling keeps flat colour exact, averages when it reduces, and leaves a
// picture of the placed size dot for dot.
TEST(Picture, ResamplingReducesEnlargesAndKeepsTheDotForDotCase) {
    RgbImage stripes = Solid(64, 64, 0, 0, 0);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; x += 2) {
            std::fill_n(stripes.Row(y) + 3 * x, 3, 200);
        }
    }
    Bytes png = EncodePng8(stripes);
    {
        Read r = OpenBytes(png);
        RgbImage same = Placed(*r.source, 1, 64, 64);
        EXPECT_EQ(same.pixels, stripes.pixels);
    }
    {
        Read r = OpenBytes(png);
        RgbImage half = Placed(*r.source, 1, 32, 32);
        ASSERT_EQ(half.width, 32);
        // Output column 16 is centred at 16.5 * 2 = 33 in the source. The triangle gives columns
        // 31 to 34 the weights 0.25, 0.75, 0.75 and 0.25; the lit even columns 32 and 34 hold half
        // of the total, so 200 becomes 100.
        EXPECT_NEAR(half.Row(16)[3 * 16], 100, 2) << "stripes average to their mean";
    }
    {
        Read r = OpenBytes(EncodePng8(Solid(10, 10, 12, 130, 250)));
        // Neither 3.7 nor 2.3 is a whole factor, so the weights differ from dot to dot; flat
        // colour stays exact only if each set sums to exactly one after rounding.
        RgbImage big = Placed(*r.source, 1, 37, 23);
        for (std::size_t i = 0; i < big.pixels.size(); i += 3) {
            ASSERT_EQ(big.pixels[i], 12);
            ASSERT_EQ(big.pixels[i + 1], 130);
            ASSERT_EQ(big.pixels[i + 2], 250);
        }
    }
}

// A placement beyond the area delivers only the visible part, and BGR order
// for the driver's bitmaps.
TEST(Picture, PlacementClipsToTheAreaAndDeliversBgrRows) {
    RgbImage left = Solid(100, 50, 255, 0, 0);
    for (int y = 0; y < 50; ++y) {
        for (int x = 50; x < 100; ++x) {
            left.Row(y)[3 * x] = 0, left.Row(y)[3 * x + 2] = 255;
        }
    }
    Read r = OpenBytes(EncodePng8(left));
    PicturePlacement crop = PlaceCropped(100, 50, 50, 50);
    // The picture fills the area's height at 100 x 50, and half of the 50 surplus columns goes to
    // each side. Stored columns 25 to 74 stay visible, so the row starts in the red half and ends
    // in the blue one.
    EXPECT_EQ(crop.left, -25);
    EXPECT_EQ(crop.Width(), 100);
    EXPECT_TRUE(crop.Crops());
    PlacedPicture placed;
    std::string error;
    ASSERT_TRUE(placed.Start(*r.source, crop, 1, PixelOrder::Bgr, error)) << error;
    EXPECT_EQ(placed.Visible().Width(), 50);
    std::vector<std::uint8_t> row(150);
    ASSERT_TRUE(placed.NextRow(row.data(), error)) << error;
    EXPECT_EQ(row[2], 255) << "red, in BGR order, at the visible part's left";
    EXPECT_EQ(row[3 * 49], 255) << "blue at its right";

    PicturePlacement fit = PlaceFitted(100, 50, 50, 50);
    // Fitted to 50 x 25, the picture leaves 25 rows over, and 25 / 2 rounds down to 12 above it.
    // Halving the width to 25 leaves the same odd remainder at the sides, hence left = 12 below.
    EXPECT_EQ(fit.top, 12);
    EXPECT_EQ(fit.Height(), 25);
    PicturePlacement half = ScalePlacement(fit, 50);
    EXPECT_EQ(half.Width(), 25);
    EXPECT_EQ(half.left, 12);
}

// JPEG's DCT scaling serves a reduction to a half or less.
TEST(Picture, JpegReducesInTheDecoder) {
    Read r = OpenBytes(EncodeJpeg(Solid(800, 600, 90, 90, 90)));
    ASSERT_NE(r.source, nullptr);
    RgbImage small = Placed(*r.source, 1, 190, 140);
    // The decoder's reduction by 4 gives 200 x 150, still at least the 190 x 140 wanted, while by
    // 8 it would give 100 x 75. The source reports the reduced size from then on, and the
    // resampler covers the rest.
    EXPECT_EQ(r.source->Width(), 200);
    EXPECT_EQ(r.source->Height(), 150);
    EXPECT_NEAR(small.Row(70)[3 * 95], 90, 2);
}

// Reads on from the source's current row. An empty result means failure for a count above 0, with
// the reason in error. The buffer is sized from the present Width(), so any ReduceTo has to come
// first.
std::vector<std::uint8_t> Rows(PictureSource& source, int count, std::string& error) {
    std::vector<std::uint8_t> rows(std::size_t(source.Width()) * 3 * std::size_t(count));
    const std::size_t stride = std::size_t(source.Width()) * 3;
    if (count > 0 && !source.ReadRows(rows.data(), stride, count, error)) {
        rows.clear();
    }
    return rows;
}

// A part reader's rows are the whole read's rows from its first row on, for
// the samplings cameras write, restart markers, grey pictures and the
// decoder's reduction, wherever the part starts (inside an MCU row too).
TEST(Picture, JpegPartsReadTheSameRowsAsTheWholePicture) {
    struct Case {
        const char* what;
        // 203 x 157 is no multiple of 8 or 16, so the last blocks across and down are only partly
        // used.
        int width, height;
        PictureExtras extras;
        int reduceTo; // ReduceTo's minimum width and height; 0: none
    };
    auto with = [](int h, int v, bool grey = false, int restart = 0) {
        PictureExtras e;
        e.lumaH = h;
        e.lumaV = v;
        e.grey = grey;
        e.restartRows = restart;
        return e;
    };
    const Case cases[] = {
        {"4:2:0", 203, 157, with(2, 2), 0},
        {"4:2:2", 203, 157, with(2, 1), 0},
        {"4:4:0", 203, 157, with(1, 2), 0},
        {"4:4:4", 203, 157, with(1, 1), 0},
        {"grey", 203, 157, with(1, 1, true), 0},
        {"restart markers", 203, 157, with(2, 2, false, 1), 0},
        {"reduced by 2", 203, 157, with(2, 2), 90},
        {"reduced by 4", 203, 157, with(2, 2), 40},
        {"one row", 61, 1, with(2, 2), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Noise makes rows differ from one another, so a part that started at the wrong row would
        // not match by chance.
        const Bytes bytes = EncodeJpeg(Noise(c.width, c.height, 3), c.extras);
        Read whole = OpenBytes(bytes);
        ASSERT_NE(whole.source, nullptr) << whole.error;
        if (c.reduceTo > 0) {
            whole.source->ReduceTo(c.reduceTo, c.reduceTo);
        }
        // Taken after ReduceTo, which changes both dimensions; the start rows and offsets below
        // count reduced rows.
        const int height = whole.source->Height();
        const std::size_t rowBytes = std::size_t(whole.source->Width()) * 3;
        Read parts = OpenBytes(bytes);
        ASSERT_NE(parts.source, nullptr);
        if (c.reduceTo > 0) {
            parts.source->ReduceTo(c.reduceTo, c.reduceTo);
        }
        std::vector<std::unique_ptr<PictureSource>> readers;
        std::vector<int> starts;
        // The starts lie on and around the 8 and 16 row boundaries of JPEG blocks, then in the
        // middle and on the last row. A height of 1 leaves only row 0, tried three times.
        for (int first : {0, 1, 7, 8, 15, 16, 17, height / 2, height - 1}) {
            if (first >= height) {
                continue;
            }
            std::string error;
            readers.push_back(parts.source->OpenPart(first, error));
            ASSERT_NE(readers.back(), nullptr) << "from row " << first << ": " << error;
            EXPECT_EQ(readers.back()->Width(), whole.source->Width());
            // RowsRead counts from the top of the picture, not from the part's own start.
            EXPECT_EQ(readers.back()->RowsRead(), first);
            starts.push_back(first);
        }
        const std::vector<std::uint8_t> all = Rows(*whole.source, height, whole.error);
        ASSERT_FALSE(all.empty()) << whole.error;
        // The parts are read after one another here; each stands alone.
        for (std::size_t i = 0; i < readers.size(); ++i) {
            std::string error;
            const std::vector<std::uint8_t> rows = Rows(*readers[i], height - starts[i], error);
            // Needed before the comparison, since std::equal over an empty range is true and would
            // hide a failed read.
            ASSERT_FALSE(rows.empty()) << "from row " << starts[i] << ": " << error;
            EXPECT_TRUE(std::equal(rows.begin(), rows.end(),
                                   all.begin() + std::ptrdiff_t(rowBytes) * starts[i]))
                << "from row " << starts[i];
        }
        EXPECT_TRUE(whole.warnings->empty());
        EXPECT_TRUE(parts.warnings->empty());
    }
}

// Where a part would cost a whole decode or cannot read the bytes again,
// there is none; damage is an error of the part, never a warning, even
// where the whole read accepts it.
TEST(Picture, JpegPartsOnlyWhereTheyPayAndDamageFailsThem) {
    const RgbImage image = Noise(160, 120, 4);
    PictureExtras progressive;
    progressive.progressive = true;
    {
        Read r = OpenBytes(EncodeJpeg(image, progressive));
        ASSERT_NE(r.source, nullptr);
        std::string error;
        // Null with an empty error means that no part is offered, and the caller reads the picture
        // in order instead; null with a message would be a failure.
        EXPECT_EQ(r.source->OpenPart(40, error), nullptr);
        EXPECT_TRUE(error.empty());
    }
    const Bytes bytes = EncodeJpeg(image);
    {
        // A stream cannot be read again from its start.
        std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
        ASSERT_NE(stream, nullptr);
        std::string error;
        auto source = OpenPictureStream(stream, "stream", {}, error);
        ASSERT_NE(source, nullptr) << error;
        EXPECT_EQ(source->OpenPart(40, error), nullptr);
        // The source reads from the stream, so it is released before the stream is closed.
        source.reset();
        std::fclose(stream);
    }
    {
        // A file by its path can, through its own descriptor.
        const std::string path = ::testing::TempDir() + "parts.jpg";
        SaveBytes(path, bytes);
        std::string error;
        auto source = OpenPicture(path, {}, error);
        ASSERT_NE(source, nullptr) << error;
        auto part = source->OpenPart(64, error);
        ASSERT_NE(part, nullptr) << error;
        Read whole = OpenBytes(bytes);
        const std::vector<std::uint8_t> all = Rows(*whole.source, 120, whole.error);
        const std::vector<std::uint8_t> rows = Rows(*part, 56, error);
        ASSERT_FALSE(rows.empty()) << error;
        // Row 64 starts at byte 160 * 3 * 64 = 30720, and the 56 rows read are what remains of
        // 120.
        EXPECT_TRUE(std::equal(rows.begin(), rows.end(), all.begin() + 160 * 3 * 64));
        part.reset();
        source.reset();
        std::remove(path.c_str());
    }
    {
        Read r = OpenBytes(bytes);
        std::vector<std::uint8_t> one(160 * 3);
        ASSERT_TRUE(r.source->ReadRows(one.data(), one.size(), 1, r.error));
        std::string error;
        EXPECT_EQ(r.source->OpenPart(40, error), nullptr) << "after the first row";
    }
    const Bytes cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2));
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "damage accepted" : "damage refused");
        Read r = OpenBytes(cut, accept);
        ASSERT_NE(r.source, nullptr) << r.error;
        std::string error;
        auto before = r.source->OpenPart(0, error);
        ASSERT_NE(before, nullptr) << error;
        // A failed read gives no rows, and then it must give a message; silence on both sides
        // would hide the damage.
        EXPECT_FALSE(Rows(*before, 120, error).empty() && error.empty());
        EXPECT_NE(error.find("ends early"), std::string::npos) << error;
        // Starting past the cut, the part fails on its first row.
        error.clear();
        auto after = r.source->OpenPart(112, error);
        ASSERT_NE(after, nullptr) << error;
        EXPECT_TRUE(Rows(*after, 8, error).empty());
        EXPECT_NE(error.find("pic: the JPEG data ends early"), std::string::npos) << error;
        // The placement answers a part's failure by reading the whole picture again in order, and
        // that read gives the warning; one from a part would make it appear twice.
        EXPECT_TRUE(r.warnings->empty());
    }
}

TEST(Picture, DamagedAndUnknownInputsAreNamed) {
    struct Case {
        Bytes bytes;
        const char* mentions;
    } cases[] = {
        {{}, "pic: the file is empty"},
        {{'h', 'e', 'l', 'l', 'o'}, "pic: not a picture in a format that can be read"},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0, 2}, "pic:"},
        {{'P', '6', ' ', '9', 'x'}, "pic: damaged PPM header"},
    };
    Bytes header = EncodeJpeg(Solid(64, 64, 1, 2, 3));
    header.resize(300); // cut inside the tables
    // The header promises 2 x 2 dots, 12 bytes, but only one dot's 3 bytes follow. Opening needs
    // just the header, so this case fails in ReadRows and is tested apart from those whose opening
    // fails.
    Bytes ppm = {'P', '6', ' ', '2', ' ', '2', ' ', '2', '5', '5', '\n', 1, 2, 3};
    std::vector<Case> more = {{header, "pic: the JPEG data ends early"}};
    for (const Case& c : cases) {
        more.push_back(c);
    }
    {
        Read r = OpenBytes(ppm);
        ASSERT_NE(r.source, nullptr) << r.error;
        std::vector<std::uint8_t> rows(12);
        std::string error;
        EXPECT_FALSE(r.source->ReadRows(rows.data(), 6, 2, error));
        EXPECT_NE(error.find("pic: the PPM data ends early"), std::string::npos) << error;
    }
    for (const Case& c : more) {
        Read r = OpenBytes(c.bytes);
        EXPECT_EQ(r.source, nullptr);
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
    }
}

} // namespace
