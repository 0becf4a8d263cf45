// The colour-adjustment file's record: every setting back after a round
// trip, each field at its byte offset, the tone curves computed with the
// interface DLL's gamma rows, and the checked reader of a file's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "ColorAdjustRecord.h"
#include "ColorAdjustSettings.h"

namespace {

// Checks the packed colour-adjustment record from both sides: what PackRecord writes, and what
// UnpackRecord and ReadColorAdjustRecord give back. Settings joins the basic and fine halves and
// starts from their defaults, so a test sets just the fields it is about. Varied settings go
// through Pack into plain bytes, which are then compared by offset, unpacked again or damaged
// before reading. The interface DLL is loaded once for the suite and shared by its tests, because
// packing needs its gamma tables.
struct Settings {
    BasicAdjustSettings basic;
    FineAdjustSettings fine;
    Settings() {
        ResetBasicAdjust(basic);
        ResetFineAdjust(fine);
    }
};

// Every field different from every other and from its default, curves with
// bytes beyond count, values outside the editors' ranges kept as they are.
Settings Varied() {
    Settings s;
    BasicAdjustSettings& b = s.basic;
    // The flags get values beyond 0 and 1 so that two of them swapped in the record, or one
    // reduced to a plain truth value, would show.
    b.enabled = 1;
    b.gammaSame = 0;
    b.contrastSame = 2;
    b.brightnessSame = 3;
    // Negative values and values above 127 test both bytes of each 16-bit field: -300 is 0xFED4
    // and is stored low byte first, as D4 FE.
    const SHORT gamma[3] = {-2, 5, 3}, contrast[3] = {-128, 64, 200},
                brightness[3] = {-7, 90, -300};
    for (int c = 0; c < 3; ++c) {
        b.gamma[c] = gamma[c];
        b.contrast[c] = contrast[c];
        b.brightness[c] = brightness[c];
    }
    FineAdjustSettings& f = s.fine;
    f.enabled = 1;
    f.eachColor = 1;
    f.selectedColor = 2;
    for (int c = 0; c < CurveCount; ++c) {
        CurveSettings& curve = f.curves[c];
        curve.mode =
            static_cast<BYTE>(c == CurveGreen ? CurveModeSinglePoint : CurveModeMultiPoint);
        curve.pointIn = static_cast<BYTE>(10 + c);
        curve.pointOut = static_cast<BYTE>(20 + c);
        curve.count = static_cast<BYTE>(3 + c); // red 3, green 4, blue 5, All 6
        for (int k = 0; k < 256; ++k) {
            // The casts wrap modulo 256, and the offsets by c keep the curves apart: in the All
            // curve (c = 3) x[1] is 7 + 93 = 100, and y[255] is 3315 + 51 + 5 = 3371, stored as
            // 43.
            curve.x[k] = static_cast<BYTE>(k * 7 + c * 31);
            curve.y[k] = static_cast<BYTE>(k * 13 + c * 17 + 5);
        }
        // Pins the counted points to the ends of the range and keeps their x ascending: red, with
        // 3 points, has 0, 7, 255 where the formula alone would end at 14.
        curve.x[0] = 0;
        curve.x[curve.count - 1] = 255;
    }
    return s;
}

class ColorAdjustRecordTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ui_ = LoadLibraryW(L"zr80ui.dll");
        ASSERT_NE(ui_, nullptr);
    }
    static void TearDownTestSuite() {
        // The handle is still null here when the load failed, as the teardown runs all the same.
        if (ui_)
            FreeLibrary(ui_);
        ui_ = nullptr;
    }
    static std::vector<BYTE> Pack(const Settings& s) {
        ColorAdjustRecord record;
        std::memset(&record, 0xA5, sizeof record); // nothing of it may survive
        PackRecord(s.basic, s.fine, ui_, record);
        const BYTE* bytes = reinterpret_cast<const BYTE*>(&record);
        return std::vector<BYTE>(bytes, bytes + sizeof record);
    }
    static HMODULE ui_;
};
HMODULE ColorAdjustRecordTest::ui_ = nullptr;

// Compares raw bytes, so curve points beyond count must survive as well. The loop over the curves
// comes first to name the one that differs; the last comparison also covers the flags outside the
// curves.
void ExpectSame(const Settings& got, const Settings& want) {
    EXPECT_EQ(0, std::memcmp(&got.basic, &want.basic, sizeof want.basic));
    for (int c = 0; c < CurveCount; ++c)
        EXPECT_EQ(0, std::memcmp(&got.fine.curves[c], &want.fine.curves[c], sizeof(CurveSettings)))
            << "curve " << c;
    EXPECT_EQ(0, std::memcmp(&got.fine, &want.fine, sizeof want.fine));
}

// Overwrites the defaults the constructor set with 0xCD. A field the reader forgets then shows up
// as a difference instead of passing by chance on its default value.
Settings Scribbled() {
    Settings s;
    std::memset(&s.basic, 0xCD, sizeof s.basic);
    std::memset(&s.fine, 0xCD, sizeof s.fine);
    return s;
}

TEST_F(ColorAdjustRecordTest, RoundTripKeepsEverySetting) {
    const Settings original = Varied();
    const std::vector<BYTE> bytes = Pack(original);
    ColorAdjustRecord record;
    std::memcpy(&record, bytes.data(), sizeof record);
    Settings back = Scribbled();
    UnpackRecord(record, back.basic, back.fine);
    ExpectSame(back, original);
}

TEST_F(ColorAdjustRecordTest, FieldsSitAtTheirOffsets) {
    const Settings s = Varied();
    const std::vector<BYTE> bytes = Pack(s);
    // Stops the test on a wrong size before the offsets below, which reach 2872, index past the
    // vector. The size is 809 bytes ahead of the curves plus four curves of 4 + 256 + 256 = 516
    // bytes each.
    ASSERT_EQ(bytes.size(), 2873u);
    struct At {
        size_t offset;
        int value;
    };
    const BYTE signature[8] = {0x5A, 0x52, 0x7F, 0x1A, 0x38, 0x30, 0x30, 0x30};
    const BYTE zeros[8] = {};
    EXPECT_EQ(0, std::memcmp(bytes.data(), signature, 8));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 8, zeros, 8)); // over a record filled with A5
    // clang-format off
    const At expected[] = {
        {784, 1},                                                      // basic enabled
        {785, 0},                                                      // gammaSame
        {786, 0xFE}, {787, 0xFF}, {788, 5}, {790, 3},                  // gamma -2, 5, 3
        {792, 3},                                                      // brightnessSame
        {793, 0xF9}, {794, 0xFF}, {795, 90}, {797, 0xD4}, {798, 0xFE}, // brightness -7, 90, -300
        {799, 2},                                                      // contrastSame
        {800, 0x80}, {801, 0xFF}, {802, 64}, {804, 200},               // contrast -128, 64, 200
        {806, 1}, {807, 1}, {808, 2},           // fine enabled, eachColor, selectedColor
        {809, 1}, {810, 13}, {811, 23}, {812, 6}, // All curve: mode, pointIn, pointOut, count
        {809 + 4 + 1, s.fine.curves[CurveAll].x[1]},
        {809 + 260 + 255, s.fine.curves[CurveAll].y[255]},
        {1325, 1}, {1326, 10}, {1328, 3},       // red curve
        {1841, 0}, {1842, 11}, {1844, 4},       // green curve, single point
        {2357, 1}, {2358, 12}, {2360, 5},       // blue curve
        {2872, s.fine.curves[CurveBlue].y[255]},
    };
    // clang-format on
    for (const At& at : expected)
        EXPECT_EQ(bytes[at.offset], at.value) << "offset " << at.offset;
}

// Reads the three 256-byte tables that start at byte 16, in the order red, green, blue, and
// compares each entry with a formula for that colour and input.
TEST_F(ColorAdjustRecordTest, ToneCurvesAreBuiltFromTheSettings) {
    struct Case {
        const char* name;
        std::function<void(Settings&)> setup;
        std::function<int(int colour, int i)> expected;
    };
    const Case cases[] = {
        {"defaults give the identity", [](Settings&) {}, [](int, int i) { return i; }},
        {"each colour in its own place",
         [](Settings& s) {
             s.basic.enabled = 1;
             s.basic.brightness[0] = 10;
             s.basic.brightness[1] = -20;
             s.basic.brightness[2] = 30;
         },
         [](int c, int i) {
             return std::clamp(i + (c == 0 ? 10 : c == 1 ? -20 : 30), 0, 255);
         }},
        {"the fine curves follow the basic stage",
         [](Settings& s) {
             // Contrast -128 halves the level and the All curve then inverts it, and the result
             // depends on that order: input 0 gives 255 - 0 = 255, whereas inverting first and
             // halving afterwards would give 127.
             s.basic.enabled = s.fine.enabled = 1;
             s.basic.contrast[0] = s.basic.contrast[1] = s.basic.contrast[2] = -128;
             CurveSettings& all = s.fine.curves[CurveAll];
             all.y[0] = 255;
             all.y[1] = 0;
         },
         [](int, int i) { return 255 - i / 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        c.setup(s);
        const std::vector<BYTE> bytes = Pack(s);
        for (int colour = 0; colour < 3; ++colour)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(bytes[16 + 256 * colour + i], c.expected(colour, i))
                    << "colour " << colour << " input " << i;
    }

    // The gamma rows come from the module handed in: gamma +5 on red takes
    // the lightest row of zr80ui's tables.
    Settings s;
    s.basic.enabled = 1;
    s.basic.gamma[0] = 5;
    const std::vector<BYTE> bytes = Pack(s);
    EXPECT_EQ(bytes[16 + 1], 28);
    EXPECT_EQ(bytes[16 + 64], 147);
    EXPECT_EQ(bytes[16 + 128], 194);
    // Green starts at 272 = 16 + 256 and keeps the identity, so red's gamma has not spilled into
    // its neighbour.
    EXPECT_EQ(bytes[272 + 64], 64);
}

// The reader of a file's bytes: a record's worth with the signature is
// taken, whatever its stored curves and words say; anything else leaves the
// caller's settings as they were.
TEST_F(ColorAdjustRecordTest, ReaderChecksSizeAndSignatureOnly) {
    const Settings original = Varied();
    struct Case {
        const char* name;
        std::function<void(std::vector<BYTE>&)> change;
        bool accepted;
    };
    const Case cases[] = {
        {"a packed record", [](std::vector<BYTE>&) {}, true},
        {"a longer file", [](std::vector<BYTE>& f) { f.resize(3000, 0x77); }, true},
        {"stored curves and words that disagree",
         [](std::vector<BYTE>& f) {
             // Changes bytes 8 to 783, everything between the signature and the first setting. The
             // settings must still come back equal to the original, which shows they are read from
             // their own fields and not worked out from the stored curves.
             for (size_t i = 8; i < 784; ++i)
                 f[i] = static_cast<BYTE>(i * 3);
         },
         true},
        {"one byte short", [](std::vector<BYTE>& f) { f.pop_back(); }, false},
        {"empty", [](std::vector<BYTE>& f) { f.clear(); }, false},
        {"first byte differs", [](std::vector<BYTE>& f) { f[0] ^= 1; }, false},
        {"last signature byte differs", [](std::vector<BYTE>& f) { f[7] = '1'; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> file = Pack(original);
        c.change(file);
        Settings got = Scribbled();
        // A refused file must leave the 0xCD pattern whole, so a reader that copied some fields
        // before finding the fault would fail here.
        const Settings untouched = Scribbled();
        EXPECT_EQ(ReadColorAdjustRecord(file.data(), file.size(), got.basic, got.fine), c.accepted);
        ExpectSame(got, c.accepted ? original : untouched);
    }
    // The size given is a full record's, so the null pointer is the sole reason to refuse.
    Settings got = Scribbled();
    EXPECT_FALSE(ReadColorAdjustRecord(nullptr, 2873, got.basic, got.fine));
}

} // namespace
