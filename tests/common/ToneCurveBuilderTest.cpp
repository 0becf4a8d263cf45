// Tone curves from colour-adjustment settings: the edge cases that pin the
// construction, worked through Build with the gamma rows of the built
// rendering DLL; the bitmap operations; the editor's load and store; and
// what happens without work memory.
#include <gtest/gtest.h>

#include <hosted/Faults.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "ColorAdjustSettings.h"
#include "ToneCurveBuilder.h"

namespace {

// Starts both stages from their reset state, in which neither is enabled, so a case states only
// what it changes and must switch on the stage it wants to see at work.
struct Settings {
    BasicAdjustSettings basic;
    FineAdjustSettings fine;
    Settings() {
        ResetBasicAdjust(basic);
        ResetFineAdjust(fine);
    }
};

// Puts the curve in multi-point mode and overwrites only the first entries of x and y; the entries
// past count keep their bytes. The points go in as given, neither sorted nor checked, because some
// cases need repeated or falling input levels. It does not enable the fine stage. The count is a
// BYTE, so at most 255 points can be given.
void SetPoints(CurveSettings& curve, std::initializer_list<std::pair<int, int>> points) {
    curve.mode = CurveModeMultiPoint;
    curve.count = static_cast<BYTE>(points.size());
    int k = 0;
    for (auto [x, y] : points) {
        curve.x[k] = static_cast<BYTE>(x);
        curve.y[k] = static_cast<BYTE>(y);
        ++k;
    }
}

// Loads the rendering DLL once for the suite, so the tests can compare the builder's output with
// the gamma rows in that same DLL.
class ToneCurveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = LoadLibraryW(L"zr80rend.dll");
        ASSERT_NE(module_, nullptr);
        HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(kGammaTablesIdRender),
                                    MAKEINTRESOURCEW(kGammaTablesType));
        ASSERT_NE(found, nullptr);
        // This points straight into the resource of the loaded module; it needs no freeing of its
        // own but is valid only until TearDownTestSuite frees the DLL.
        rows_ = static_cast<const BYTE*>(LockResource(LoadResource(module_, found)));
    }
    static void TearDownTestSuite() {
        // The module is null if the load in SetUpTestSuite failed, since a failed ASSERT there
        // returns early but the teardown may still run.
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
    }
    static std::vector<BYTE> Build(const Settings& s) {
        // The result is three tables of 256 levels, red, green, blue, at offsets 0, 256 and 512.
        // The filler makes an entry that Build never wrote show up as 238 instead of passing for a
        // plausible 0.
        std::vector<BYTE> out(768, 0xEE);
        ToneCurveBuilder builder(kGammaTablesIdRender);
        builder.Build(s.basic, s.fine, module_, out.data());
        return out;
    }
    // Rows are 256 bytes each, and the cases below expect a gamma setting g to use row g + 5: -5
    // takes row 0, 3 takes row 8 and 5 takes row 10.
    static int Row(int row, int i) { return rows_[256 * row + i]; }

    static HMODULE module_;
    static const BYTE* rows_;
};
HMODULE ToneCurveTest::module_ = nullptr;
const BYTE* ToneCurveTest::rows_ = nullptr;

// Expected level of colour c (0 red, 1 green, 2 blue) at input i.
using Expected = std::function<int(int c, int i)>;

// The setup receives freshly reset settings, and expected is asked for the level of each colour at
// each of the 256 inputs.
struct Case {
    const char* name;
    std::function<void(Settings&)> setup;
    Expected expected;
};

int Identity(int, int i) {
    return i;
}

TEST_F(ToneCurveTest, EdgeCases) {
    const double sixteen = 16.0;
    const Case cases[] = {
        {"defaults give the identity", [](Settings&) {}, Identity},
        {"both stages on at defaults give the identity",
         [](Settings& s) { s.basic.enabled = s.fine.enabled = 1; }, Identity},
        {"contrast +128 doubles, saturating from 128",
         [](Settings& s) {
             s.basic.enabled = 1;
             // Contrast adds a share of the input, and +128 adds all of it: 100 becomes 200, while
             // 128 would become 256 and is held at 255.
             s.basic.contrast[0] = s.basic.contrast[1] = s.basic.contrast[2] = 128;
         },
         [](int, int i) { return std::min(255, 2 * i); }},
        {"contrast -128 halves",
         [](Settings& s) {
             s.basic.enabled = 1;
             // The scale is not symmetric: -128 takes away half of the input, not all of it.
             // Fractions are cut off, so 255 gives 127.
             s.basic.contrast[0] = s.basic.contrast[1] = s.basic.contrast[2] = -128;
         },
         [](int, int i) { return i / 2; }},
        {"brightness -128 darkens, inputs up to 128 give 0",
         [](Settings& s) {
             s.basic.enabled = 1;
             // Brightness is a plain offset in levels: 129 becomes 1 and 255 becomes 127, while
             // 128 and anything below it end at 0.
             s.basic.brightness[0] = s.basic.brightness[1] = s.basic.brightness[2] = -128;
         },
         [](int, int i) { return std::max(0, i - 128); }},
        {"gamma +5 on red only takes row 10 for red",
         [](Settings& s) {
             s.basic.enabled = 1;
             s.basic.gammaSame = 1; // the Same flag is not consulted
             s.basic.gamma[0] = 5;
         },
         [](int c, int i) { return c == 0 ? Row(10, i) : i; }},
        {"gamma -5 takes row 0",
         [](Settings& s) {
             s.basic.enabled = 1;
             s.basic.gamma[0] = s.basic.gamma[1] = s.basic.gamma[2] = -5;
         },
         [](int, int i) { return Row(0, i); }},
        {"gamma 6 and -6 fall back to the identity row",
         [](Settings& s) {
             s.basic.enabled = 1;
             // By the g + 5 rule these would ask for rows 11, -1 and 305, all outside rows 0 to
             // 10. One case covers all three because each channel has its own gamma.
             s.basic.gamma[0] = 6;
             s.basic.gamma[1] = -6;
             s.basic.gamma[2] = 300;
         },
         Identity},
        {"gamma then contrast then brightness per channel",
         [](Settings& s) {
             s.basic.enabled = 1;
             s.basic.gamma[1] = 3;
             s.basic.contrast[1] = 64;
             s.basic.brightness[1] = -20;
         },
         [](int c, int i) {
             if (c != 1)
                 return i;
             // The contrast share, 64/128 = 0.5, is taken from the input i and not from the gamma
             // result, and clamping comes once, after the whole sum. If the row gave 170 at input
             // 200, the sum would be 170 + 100 - 20 = 250; clamping before the brightness step
             // would give 235 instead.
             const double v = Row(8, i) + i * 0.5 - 20;
             return v < 0 ? 0 : v > 255 ? 255 : int(v);
         }},
        {"single point 64 -> 128 is 16 sqrt(i)",
         [](Settings& s) {
             s.fine.enabled = 1;
             // The curve is 256 * (i/256)^e, with e chosen so that it passes through the point:
             // log(128/256) / log(64/256) = 0.5. That reduces to 16 * sqrt(i), which gives 128 at
             // input 64.
             s.fine.curves[CurveAll].mode = CurveModeSinglePoint;
             s.fine.curves[CurveAll].pointIn = 64;
             s.fine.curves[CurveAll].pointOut = 128;
         },
         [sixteen](int, int i) { return int(sixteen * std::sqrt(double(i))); }},
        {"two points (0, 255) (255, 0) invert",
         [](Settings& s) {
             s.fine.enabled = 1;
             SetPoints(s.fine.curves[CurveAll], {{0, 255}, {255, 0}});
         },
         [](int, int i) { return 255 - i; }},
        {"spline through three points on the diagonal is the identity",
         [](Settings& s) {
             s.fine.enabled = 1;
             // Points on a line leave a natural spline with no bend, so the result must be exact.
             // Levels are truncated, so even a tiny rounding error below a whole number would show
             // as a level one too low.
             SetPoints(s.fine.curves[CurveAll], {{0, 0}, {128, 128}, {255, 255}});
         },
         Identity},
        {"spline through four points on the diagonal is the identity",
         [](Settings& s) {
             s.fine.enabled = 1;
             // Four points leave two inner second derivatives to solve for, where three leave only
             // one, so this also exercises the coupling between them.
             SetPoints(s.fine.curves[CurveAll], {{0, 0}, {100, 100}, {200, 200}, {255, 255}});
         },
         Identity},
        {"eachColor 0 uses the All curve even when the others differ",
         [](Settings& s) {
             s.fine.enabled = 1;
             // Each colour's curve ends at a different low level and the All curve is inverted, so
             // picking the wrong curve cannot give the expected table.
             SetPoints(s.fine.curves[CurveRed], {{0, 0}, {255, 10}});
             SetPoints(s.fine.curves[CurveGreen], {{0, 0}, {255, 20}});
             SetPoints(s.fine.curves[CurveBlue], {{0, 0}, {255, 30}});
             SetPoints(s.fine.curves[CurveAll], {{0, 255}, {255, 0}});
         },
         [](int, int i) { return 255 - i; }},
        {"eachColor 1 gives each colour its own curve",
         [](Settings& s) {
             s.fine.enabled = s.fine.eachColor = 1;
             // The end levels are 1, 2 and 3 fifths of 255, so input 100 must give 20 for red, 40
             // for green and 60 for blue. The inverted All curve would stand out if it were used.
             SetPoints(s.fine.curves[CurveRed], {{0, 0}, {255, 51}});
             SetPoints(s.fine.curves[CurveGreen], {{0, 0}, {255, 102}});
             SetPoints(s.fine.curves[CurveBlue], {{0, 0}, {255, 153}});
             SetPoints(s.fine.curves[CurveAll], {{0, 255}, {255, 0}});
         },
         [](int c, int i) { return i * 51 * (c + 1) / 255; }},
        {"curves are ignored while fine adjustment is off",
         [](Settings& s) {
             // Only the points are set here; enabled stays 0 from the reset.
             SetPoints(s.fine.curves[CurveAll], {{0, 255}, {255, 0}});
         },
         Identity},
        {"the fine curve takes the output of the basic stage",
         [](Settings& s) {
             s.basic.enabled = s.fine.enabled = 1;
             // Doubling and inverting do not commute, which pins the order of the stages: input 64
             // is doubled to 128 and then inverted to 127, whereas inverting first would give 191
             // and then a saturated 255.
             s.basic.contrast[0] = s.basic.contrast[1] = s.basic.contrast[2] = 128;
             SetPoints(s.fine.curves[CurveAll], {{0, 255}, {255, 0}});
         },
         [](int, int i) { return 255 - std::min(255, 2 * i); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        c.setup(s);
        const std::vector<BYTE> out = Build(s);
        // Caps the report at four mismatches per case, since a wrong table could otherwise add up
        // to 768 failures. The failures are not fatal, so the remaining cases still run.
        int mismatches = 0;
        for (int colour = 0; colour < 3; ++colour)
            for (int i = 0; i < 256; ++i)
                if (out[256 * colour + i] != c.expected(colour, i) && mismatches++ < 4)
                    ADD_FAILURE() << "colour " << colour << " input " << i << ": got "
                                  << int(out[256 * colour + i]) << ", want "
                                  << c.expected(colour, i);
    }
}

TEST_F(ToneCurveTest, TellingPointsOfTheEdgeCases) {
    Settings s;
    s.basic.enabled = 1;
    s.basic.gamma[0] = s.basic.gamma[1] = s.basic.gamma[2] = -5;
    // A literal level, not one read through Row, so it also pins the content of the DLL's gamma
    // row: row 0 does not reach 255 at the top input.
    EXPECT_EQ(Build(s)[255], 253);

    Settings single;
    single.fine.enabled = 1;
    single.fine.curves[CurveAll].mode = CurveModeSinglePoint;
    single.fine.curves[CurveAll].pointIn = 64;
    single.fine.curves[CurveAll].pointOut = 128;
    const std::vector<BYTE> out = Build(single);
    EXPECT_EQ(out[64], 128);
    // 16 * sqrt(255) is about 255.5, which truncates to 255.
    EXPECT_EQ(out[255], 255);
}

// Natural splines against values worked out independently (second
// derivatives from the full tridiagonal system, the textbook segment form),
// truncated; inputs chosen away from integer boundaries.
TEST_F(ToneCurveTest, SplinesMatchAnIndependentSolution) {
    // The initializer_list does not own its points. Their arrays live as long as cases only
    // because this is an aggregate initialised in braces; a copy kept beyond cases would dangle.
    struct SplineCase {
        std::initializer_list<std::pair<int, int>> points;
        std::vector<std::pair<int, int>> values; // input, level
    };
    // The first case by hand: the second derivative at 128 is 6 * (55/127 - 200/128) / 510, about
    // -0.0133. At input 64, midway, the chord gives 100 and the bend adds 128 * 128 * 0.0133 / 16,
    // about 13.6, so the level is 113 after truncation.
    const SplineCase cases[] = {
        {{{0, 0}, {128, 200}, {255, 255}}, {{0, 0}, {64, 113}, {128, 200}, {200, 243}, {255, 255}}},
        {{{0, 0}, {64, 100}, {192, 150}, {255, 255}},
         {{10, 18}, {32, 57}, {100, 119}, {128, 123}, {160, 129}, {230, 206}, {250, 245}}},
        // Overshoots far below 0 between 60 and 210: clamped to 0.
        {{{0, 0}, {30, 200}, {60, 20}, {255, 255}},
         {{15, 137}, {45, 139}, {75, 0}, {135, 0}, {195, 0}, {225, 84}, {240, 168}}},
    };
    for (const SplineCase& c : cases) {
        Settings s;
        s.fine.enabled = 1;
        SetPoints(s.fine.curves[CurveAll], c.points);
        const std::vector<BYTE> out = Build(s);
        for (auto [input, level] : c.values)
            EXPECT_EQ(out[input], level)
                << "input " << input << " of a " << c.points.size() << "-point spline";
    }
}

// Values the editors never store still give a defined table.
TEST_F(ToneCurveTest, StoredValuesTheEditorsNeverWrite) {
    // The setup receives only the All curve; the loop below enables the fine stage and leaves
    // eachColor at 0, so that curve serves all colours.
    struct Foreign {
        const char* name;
        std::function<void(CurveSettings&)> setup;
        Expected expected;
    };
    const Foreign cases[] = {
        {"pointIn and pointOut 0 read as 1: the identity",
         [](CurveSettings& c) {
             c.mode = CurveModeSinglePoint;
             // A zero has no usable logarithm. With both read as 1, the exponent is log(1/256) /
             // log(1/256) = 1, which is the identity.
             c.pointIn = c.pointOut = 0;
         },
         Identity},
        {"pointIn 0 reads as 1",
         [](CurveSettings& c) {
             c.mode = 7; // any mode but 1 is single-point
             // Read as 1, this gives the exponent 1/8, so the curve climbs from 0 at input 0 to
             // about half the range at input 1.
             c.pointIn = 0;
             c.pointOut = 128;
         },
         [](int, int i) {
             const double e = std::log(128 / 256.0) / std::log(1 / 256.0);
             return int(256.0 * std::pow(i / 256.0, e));
         }},
        {"a repeated input level is passed over",
         [](CurveSettings& c) {
             // The point (128, 10) would make a segment of zero width, and so a division by zero.
             // Without it the other three lie on the diagonal.
             SetPoints(c, {{0, 0}, {128, 128}, {128, 10}, {255, 255}});
         },
         Identity},
        {"a falling input level is passed over",
         [](CurveSettings& c) {
             // Input levels must rise from one kept point to the next, so 50 after 200 is dropped
             // and 255 is still accepted.
             SetPoints(c, {{0, 0}, {200, 200}, {50, 90}, {255, 255}});
         },
         Identity},
        {"all points at one level give a flat curve",
         [](CurveSettings& c) {
             // The first point at a level wins. The other two do not lie beyond 40, which leaves a
             // single point and its level 90 for every input.
             SetPoints(c, {{40, 90}, {40, 10}, {40, 250}});
         },
         [](int, int) { return 90; }},
        {"count 0 is the line between y[0] and y[1]",
         [](CurveSettings& c) {
             // SetPoints is not used, so the reset's multi-point mode and its x values 0 and 255
             // remain; a count below two is still drawn as the line between the first two entries.
             c.count = 0;
             c.y[0] = 255;
             c.y[1] = 0;
         },
         [](int, int i) { return 255 - i; }},
    };
    for (const Foreign& f : cases) {
        SCOPED_TRACE(f.name);
        Settings s;
        s.fine.enabled = 1;
        f.setup(s.fine.curves[CurveAll]);
        const std::vector<BYTE> out = Build(s);
        // Checking the first table is enough, as the All curve serves each colour here. The ASSERT
        // leaves the whole test, so cases after a failing one do not run.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(out[i], f.expected(0, i)) << "input " << i;
    }
}

TEST_F(ToneCurveTest, MissingGammaRowsSkipOnlyTheGammaStep) {
    Settings s;
    s.basic.enabled = 1;
    // A gamma other than 0 is set so that the rows would be wanted; with none to be found, the
    // table must be the one that contrast alone gives.
    s.basic.gamma[0] = 5;
    s.basic.contrast[0] = 128;
    std::vector<BYTE> out(768);
    ToneCurveBuilder builder(kGammaTablesIdRender);
    builder.Build(s.basic, s.fine, nullptr, out.data());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(out[i], std::min(255, 2 * i)) << i;

    ToneCurveBuilder wrongId(999);
    wrongId.Build(s.basic, s.fine, module_, out.data());
    EXPECT_EQ(out[100], 200);
}

TEST_F(ToneCurveTest, BitmapsAreMappedInPlaceAndKeepTheirPadding) {
    // 2 x 2 pixels, rows of 6 bytes padded to 8.
    struct {
        BITMAPINFOHEADER header;
        BYTE pixels[16];
    } dib = {};
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biWidth = 2;
    dib.header.biHeight = 2;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 24;
    const BYTE original[16] = {10, 20, 30, 40,  50,  60,  0xA1, 0xA2,
                               70, 80, 90, 100, 110, 120, 0xB1, 0xB2};

    Settings s;
    s.basic.enabled = 1;
    // The three offsets differ so that the channel order shows. Pixels are stored blue, green,
    // red, so the first one, 10, 20, 30, becomes 13, 22, 31.
    s.basic.brightness[0] = 1; // red
    s.basic.brightness[1] = 2; // green
    s.basic.brightness[2] = 3; // blue
    s.fine.enabled = s.fine.eachColor = 1;
    // Red is inverted, green is left as it is and blue is flattened to 0, so the first pixel must
    // become 0, 20, 225.
    SetPoints(s.fine.curves[CurveRed], {{0, 255}, {255, 0}});
    SetPoints(s.fine.curves[CurveGreen], {{0, 0}, {255, 255}});
    SetPoints(s.fine.curves[CurveBlue], {{0, 0}, {255, 0}});

    ToneCurveBuilder builder(kGammaTablesIdRender);
    builder.SetBasic(s.basic, module_);
    builder.LoadCurves(s.fine);

    std::memcpy(dib.pixels, original, sizeof original);
    builder.ApplyBasicToBitmap(&dib.header, nullptr); // pixels follow the header
    const BYTE afterBasic[16] = {13, 22, 31, 43,  52,  61,  0xA1, 0xA2,
                                 73, 82, 91, 103, 112, 121, 0xB1, 0xB2};
    EXPECT_EQ(0, std::memcmp(dib.pixels, afterBasic, 16));

    // The mapping is done in place, so the pixels are restored first to see the curves alone. Red
    // 30 must give 225; run on the output of the basic stage it would be 31 and give 224.
    std::memcpy(dib.pixels, original, sizeof original);
    builder.ApplyCurvesToBitmap(&dib.header, dib.pixels);
    const BYTE afterCurves[16] = {0, 20, 225, 0, 50,  195, 0xA1, 0xA2,
                                  0, 80, 165, 0, 110, 135, 0xB1, 0xB2};
    EXPECT_EQ(0, std::memcmp(dib.pixels, afterCurves, 16));

    // The All curve serves every byte while eachColor is 0.
    s.fine.eachColor = 0;
    SetPoints(s.fine.curves[CurveAll], {{0, 255}, {255, 0}});
    builder.LoadCurves(s.fine);
    std::memcpy(dib.pixels, original, sizeof original);
    builder.ApplyCurvesToBitmap(&dib.header, dib.pixels);
    // Samples the first row's pixel bytes and the first and last of the second row, leaving out
    // the padding at 6, 7, 14 and 15. Taking rows as 6 bytes wide would map bytes 6 and 7 as
    // pixels.
    for (int i : {0, 1, 2, 3, 4, 5, 8, 13})
        EXPECT_EQ(dib.pixels[i], 255 - original[i]) << i;
    EXPECT_EQ(dib.pixels[6], 0xA1);
    EXPECT_EQ(dib.pixels[15], 0xB2);
}

TEST_F(ToneCurveTest, BitmapsTheOperationsLeaveAlone) {
    struct {
        BITMAPINFOHEADER header;
        BYTE pixels[64];
    } dib = {};
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biBitCount = 24;
    Settings s;
    s.basic.enabled = s.fine.enabled = 1;
    s.basic.brightness[0] = s.basic.brightness[1] = s.basic.brightness[2] = 50;
    SetPoints(s.fine.curves[CurveAll], {{0, 255}, {255, 0}});
    ToneCurveBuilder builder(kGammaTablesIdRender);
    builder.SetBasic(s.basic, module_);
    builder.LoadCurves(s.fine);

    const struct {
        // Covers empty, negative and very wide bitmaps and a depth other than 24 bits. The
        // negative height, which marks a top-down DIB, is left alone as well. The buffer holds
        // only 64 bytes, while a row of 65536 pixels takes 196608, so that shape has to be turned
        // away before any pixel is touched.
        LONG width, height;
        WORD bits;
    } shapes[] = {{0, 2, 24}, {2, 0, 24}, {-2, 2, 24}, {2, -2, 24}, {65536, 1, 24}, {2, 2, 32}};
    for (const auto& shape : shapes) {
        dib.header.biWidth = shape.width;
        dib.header.biHeight = shape.height;
        dib.header.biBitCount = shape.bits;
        // Either operation would change a 7, brightness to 57 and the inverted curve to 248, so an
        // untouched buffer shows that both held back.
        std::memset(dib.pixels, 7, sizeof dib.pixels);
        builder.ApplyBasicToBitmap(&dib.header, dib.pixels);
        builder.ApplyCurvesToBitmap(&dib.header, dib.pixels);
        for (BYTE b : dib.pixels)
            ASSERT_EQ(b, 7) << shape.width << " x " << shape.height << " at " << shape.bits;
    }

    // Switched off, nothing changes either.
    s.basic.enabled = s.fine.enabled = 0;
    builder.SetBasic(s.basic, module_);
    builder.LoadCurves(s.fine);
    // This shape would be mapped if the stages were on, so only the switches can be keeping the 7s
    // in place.
    dib.header.biWidth = dib.header.biHeight = 2;
    dib.header.biBitCount = 24;
    builder.ApplyBasicToBitmap(&dib.header, dib.pixels);
    builder.ApplyCurvesToBitmap(&dib.header, dib.pixels);
    for (BYTE b : dib.pixels)
        ASSERT_EQ(b, 7);
}

TEST_F(ToneCurveTest, EditorStateRoundTrips) {
    Settings s;
    s.fine.enabled = 1;
    s.fine.eachColor = 1;
    s.fine.selectedColor = 2;
    for (int c = 0; c < CurveCount; ++c)
        for (int k = 0; k < 256; ++k) { // bytes beyond count travel unchanged
            // The products wrap at 256 and the offset c makes each curve's bytes differ, so
            // swapped curves or a copy that stops at count would be noticed.
            s.fine.curves[c].x[k] = static_cast<BYTE>(k * 7 + c);
            s.fine.curves[c].y[k] = static_cast<BYTE>(k * 13 + c);
        }
    SetPoints(s.fine.curves[CurveGreen], {{0, 10}, {90, 30}, {255, 240}});
    s.fine.curves[CurveBlue].mode = CurveModeSinglePoint;
    s.fine.curves[CurveBlue].pointIn = 30;
    s.fine.curves[CurveBlue].pointOut = 200;

    ToneCurveBuilder builder(kGammaTablesIdRender);
    builder.SetBasic(s.basic, module_);
    builder.LoadCurves(s.fine);
    ASSERT_TRUE(builder.IsValid());
    FineAdjustSettings back;
    // The comparison covers the whole struct, so the filler exposes any byte that StoreCurves does
    // not write.
    std::memset(&back, 0xCC, sizeof back);
    builder.StoreCurves(back);
    EXPECT_EQ(0, std::memcmp(&back, &s.fine, sizeof back));

    BasicAdjustSettings basic;
    // Basic() gives access to the builder's working settings, and GetBasic must return an edit
    // made there together with the untouched values, such as the reset's gammaSame of 1.
    builder.Basic()->settings.contrast[2] = -40;
    builder.GetBasic(basic);
    EXPECT_EQ(basic.contrast[2], -40);
    EXPECT_EQ(basic.gammaSame, 1);

    // The editor changes a curve in place and recomputes only it.
    CurveWork* green = builder.Curve(CurveGreen);
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green->dragX, 0);
    EXPECT_EQ(green->table[90], 30);
    // Moves the point at input 90 from level 30 to 200; the table follows once RecomputeCurve has
    // run. The slope now falls from 190/90 to 40/165 at that point, hence the negative z there,
    // while a natural spline has no bend at its ends.
    green->y[1] = 200;
    builder.RecomputeCurve(CurveGreen);
    EXPECT_EQ(green->table[90], 200);
    EXPECT_EQ(green->z[0], 0.0);
    EXPECT_LT(green->z[1], 0.0); // bent down at the raised point
    EXPECT_EQ(builder.Curve(4), nullptr);
    EXPECT_EQ(builder.Curve(-1), nullptr);
    builder.RecomputeCurve(4); // out of range: nothing to do
}

TEST_F(ToneCurveTest, BuildWithoutWorkMemoryGivesTheSameCurves) {
    Settings s;
    s.basic.enabled = s.fine.enabled = 1;
    // Gamma, contrast and brightness each act on a different channel and the curve has three
    // points, so the path without work memory has to reproduce each kind of step.
    s.basic.gamma[0] = 2;
    s.basic.contrast[1] = -30;
    s.basic.brightness[2] = 17;
    SetPoints(s.fine.curves[CurveAll], {{0, 20}, {70, 120}, {255, 230}});
    const std::vector<BYTE> expected = Build(s);

    // Allocations of one Build: FineWork, BasicWork, the gamma rows' copy.
    for (unsigned n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        // Counted before the builder exists. The inner block destroys the builder before the count
        // is compared, so a block left behind after a partly failed construction shows up.
        const size_t live = hosted::LiveGlobalBlocks();
        std::vector<BYTE> out(768);
        if (n <= 3)
            hosted::FailNthAllocation(n);
        else
            hosted::FailAllocationsFrom(1);
        {
            ToneCurveBuilder builder(kGammaTablesIdRender);
            // The first two allocations belong to the constructor. The third, the gamma rows'
            // copy, comes later in Build, so a builder that will fail there is still valid at this
            // point.
            EXPECT_EQ(builder.IsValid(), n == 3);
            builder.Build(s.basic, s.fine, module_, out.data());
            EXPECT_EQ(out, expected);
        }
        hosted::ResetAllocationFaults();
        EXPECT_EQ(hosted::LiveGlobalBlocks(), live);
    }
}

TEST(ColorAdjustDefaults, ResetGivesTheStoredDefaults) {
    ColorAdjustSettings s;
    // Dirty memory first, so that a field the reset forgets cannot pass by already being zero.
    std::memset(&s, 0x5A, sizeof s);
    ResetColorAdjust(s);
    EXPECT_EQ(s.fineAdjust.enabled, 0);
    EXPECT_EQ(s.fineAdjust.eachColor, 0);
    EXPECT_EQ(s.fineAdjust.selectedColor, 0);
    for (const CurveSettings& c : s.fineAdjust.curves) {
        EXPECT_EQ(c.mode, 1);
        EXPECT_EQ(c.pointIn, 128);
        EXPECT_EQ(c.pointOut, 128);
        EXPECT_EQ(c.count, 2);
        EXPECT_EQ(c.x[0], 0);
        EXPECT_EQ(c.y[0], 0);
        EXPECT_EQ(c.x[1], 255);
        EXPECT_EQ(c.y[1], 255);
        // Unused entries are not all zero: x is 0 but y is 255.
        for (int k = 2; k < 256; ++k) {
            ASSERT_EQ(c.x[k], 0);
            ASSERT_EQ(c.y[k], 255);
        }
    }
    // The 18 bytes not listed are zero by the rules of initialisation, so this expects enabled
    // off, three bytes of 1 and no gamma, contrast or brightness change.
    const BYTE basic[22] = {0, 1, 1, 1};
    EXPECT_EQ(0, std::memcmp(&s.basicAdjust, basic, sizeof basic));
}

} // namespace
