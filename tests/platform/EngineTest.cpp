// The hosted GDI engine: bitmap layout, handle checks, fault injection and
// the stretch blit with its modes, mirroring and clipping.
#include <windows.h>
#include <winddi.h>

#include <hosted/Engine.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Planted as the last error before a call, so a test can tell an error the call set from one it
// left alone.
constexpr DWORD kUntouched = 0xDEADBEEF;

// A 24-bit surface whose dots are grey levels (blue = green = red), so the
// pictures in the tables below read as one number per dot.
class Grey {
public:
    // Leaves the stride and the memory to the engine: a width of 0 lets it choose the stride, and
    // null bits make it allocate them. With fl at 0 the surface is bottom-up, with BMF_TOPDOWN
    // top-down.
    Grey(LONG width, LONG height, FLONG fl = 0) {
        hsurf =
            reinterpret_cast<HSURF>(EngCreateBitmap({width, height}, 0, BMF_24BPP, fl, nullptr));
        so = EngLockSurface(hsurf);
    }
    // The levels are listed row by row from the top, whichever way the surface lies in memory, and
    // there must be at least width * height of them.
    Grey(LONG width, LONG height, const std::vector<BYTE>& levels) : Grey(width, height) {
        for (LONG y = 0; y < height; ++y) {
            for (LONG x = 0; x < width; ++x) {
                Set(x, y, levels[size_t(y * width + x)]);
            }
        }
    }
    ~Grey() { EngDeleteSurface(hsurf); }

    // pvScan0 is the top row and lDelta the signed step to the next one down, negative for a
    // bottom-up surface, so the same coordinates work for both layouts. On a bottom-up surface 3
    // dots wide with a stride of 12, dot (1, 1) lies at pvScan0 - 12 + 3. No range check is made.
    BYTE* At(LONG x, LONG y) const {
        return static_cast<BYTE*>(so->pvScan0) + ptrdiff_t(y) * so->lDelta + 3 * x;
    }
    void Set(LONG x, LONG y, BYTE v) { std::memset(At(x, y), v, 3); }
    // Reads the first byte of each dot, which speaks for all three as long as the dots are grey.
    // The order is that of the constructor's list, so the two can be compared directly.
    std::vector<BYTE> Levels() const {
        std::vector<BYTE> out;
        for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
            for (LONG x = 0; x < so->sizlBitmap.cx; ++x) {
                out.push_back(At(x, y)[0]);
            }
        }
        return out;
    }
    // Writes the dots only, not the padding at the end of a row.
    void Fill(BYTE v) {
        for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
            for (LONG x = 0; x < so->sizlBitmap.cx; ++x) {
                Set(x, y, v);
            }
        }
    }

    HSURF hsurf = nullptr;
    // Obtained by locking hsurf; it must not be used once the surface is deleted.
    SURFOBJ* so = nullptr;
};

// Creates a 3 x 4 bitmap for each mix of direction, stride and owner of the bits, then checks the
// SURFOBJ fields against one another and against the memory.
TEST(Engine, BitmapsAreLaidOutAsTheSystemLaysThemOut) {
    struct Case {
        FLONG fl;
        bool callerBits;
        // lWidth is the stride asked for, 0 leaving it to the engine; stride is the one expected.
        LONG lWidth, stride;
    };
    const Case cases[] = {
        {0, false, 0, 12},           // 3 dots: 9 bytes raised to 12
        {0, false, 20, 20},          // the caller's stride stands
        {BMF_TOPDOWN, false, 0, 12}, // top-down: scan 0 is the first row in memory
        {BMF_TOPDOWN, true, 16, 16}, // the caller's bits
        {0, true, 12, 12},
    };
    for (const Case& c : cases) {
        // Packs the case into one number that differs for each row of the table: top-down with the
        // caller's bits and a width of 16 reads 126.
        SCOPED_TRACE(c.fl * 100 + c.callerBits * 10 + c.lWidth);
        // 256 bytes, more than the 64 that the widest case with caller's bits needs. The 0x77
        // shows whether the engine cleared memory that isn't its own.
        std::vector<BYTE> own(64 * 4, 0x77);
        HBITMAP bm =
            EngCreateBitmap({3, 4}, c.lWidth, BMF_24BPP, c.fl, c.callerBits ? own.data() : nullptr);
        ASSERT_NE(bm, nullptr);
        const HSURF hs = reinterpret_cast<HSURF>(bm);
        SURFOBJ* so = EngLockSurface(hs);
        ASSERT_NE(so, nullptr);
        EXPECT_EQ(so->hsurf, hs);
        EXPECT_EQ(so->sizlBitmap.cx, 3);
        EXPECT_EQ(so->sizlBitmap.cy, 4);
        EXPECT_EQ(so->iBitmapFormat, ULONG(BMF_24BPP));
        EXPECT_EQ(so->iType, USHORT(STYPE_BITMAP));
        EXPECT_EQ(so->cjBits, ULONG(c.stride * 4));
        EXPECT_EQ(so->dhpdev, nullptr);
        auto* bits = static_cast<BYTE*>(so->pvBits);
        if (c.callerBits) {
            EXPECT_EQ(bits, own.data());
            EXPECT_EQ(bits[0], 0x77); // never cleared
        } else {
            EXPECT_EQ(bits[0], 0);
            // First and last byte together show that the engine's own memory was cleared up to its
            // end.
            EXPECT_EQ(bits[so->cjBits - 1], 0);
        }
        if (c.fl & BMF_TOPDOWN) {
            EXPECT_EQ(so->pvScan0, so->pvBits);
            EXPECT_EQ(so->lDelta, c.stride);
        } else {
            // Bottom-up, the top row is the last of the four in memory: with a stride of 12 it
            // starts at byte 36 and each next row lies 12 bytes lower.
            EXPECT_EQ(static_cast<BYTE*>(so->pvScan0), bits + 3 * c.stride);
            EXPECT_EQ(so->lDelta, -c.stride);
        }
        hosted::SurfaceInfo info = {};
        ASSERT_TRUE(hosted::QuerySurface(hs, &info));
        EXPECT_EQ(info.ownsBits, !c.callerBits);
        EXPECT_TRUE(EngDeleteSurface(hs));
        // A deleted handle can no longer be locked.
        EXPECT_EQ(EngLockSurface(hs), nullptr);
    }
}

TEST(Engine, BadBitmapsAreRefused) {
    struct Case {
        SIZEL size;
        LONG lWidth;
        ULONG format;
        DWORD error;
    };
    // Each row breaks one rule. In the last, a row of 0x7FFFFFF0 dots would need over 6.4 billion
    // bytes, more than 32 bits can count, so the size has to be refused rather than wrapped to a
    // small one.
    const Case cases[] = {
        {{4, 4}, 0, BMF_32BPP, ERROR_NOT_SUPPORTED},
        {{0, 4}, 0, BMF_24BPP, ERROR_INVALID_PARAMETER},
        {{4, -1}, 0, BMF_24BPP, ERROR_INVALID_PARAMETER},
        {{4, 4}, 11, BMF_24BPP, ERROR_INVALID_PARAMETER}, // a row needs 12 bytes
        {{0x7FFFFFF0, 2}, 0, BMF_24BPP, ERROR_INVALID_PARAMETER},
    };
    // Compared again at the end: a refused creation must not leave a surface behind.
    const int live = hosted::LiveSurfaceCount();
    for (const Case& c : cases) {
        SetLastError(kUntouched);
        EXPECT_EQ(EngCreateBitmap(c.size, c.lWidth, c.format, 0, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(hosted::LiveSurfaceCount(), live);
}

// Handles that were valid once must be refused after their object is deleted, by each call that
// takes them, while a surface still alive stays usable.
TEST(Engine, UnknownHandlesAreRefused) {
    Grey band(2, 2);
    // A device created and deleted at once gives a handle that did exist but no longer does.
    const HDEV gone = hosted::CreateDevice();
    hosted::DeleteDevice(gone);
    EXPECT_FALSE(EngAssociateSurface(band.hsurf, gone, HOOK_STRETCHBLT));
    // This handle is still alive, as band owns it; the last check relies on that.
    const HSURF stale = band.hsurf;
    HSURF fresh = reinterpret_cast<HSURF>(EngCreateBitmap({1, 1}, 0, BMF_24BPP, 0, nullptr));
    EXPECT_TRUE(EngDeleteSurface(fresh));
    // Only the second deletion has its error code checked, so the marker is planted right before
    // it.
    SetLastError(kUntouched);
    EXPECT_FALSE(EngDeleteSurface(fresh));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(EngMarkBandingSurface(fresh));
    EXPECT_FALSE(EngAssociateSurface(fresh, nullptr, 0));
    HPALETTE pal = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    EXPECT_TRUE(EngDeletePalette(pal));
    EXPECT_FALSE(EngDeletePalette(pal));
    EXPECT_EQ(EngCreatePalette(0x80, 0, nullptr, 0, 0, 0), nullptr);
    // An indexed palette of four colours needs a colour table, and none is given.
    EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 4, nullptr, 0, 0, 0), nullptr);
    EXPECT_NE(EngLockSurface(stale), nullptr); // the other surface is untouched
}

TEST(Engine, AssociationGivesTheSurfaceItsDevice) {
    Grey band(2, 2);
    const HDEV hdev = hosted::CreateDevice();
    // Only the address of this variable matters: it serves as a recognisable device pointer that
    // is handed through and never followed.
    int instance = 0;
    const DHPDEV dhpdev = reinterpret_cast<DHPDEV>(&instance);
    // Bound before the association, which is when the surface is expected to take over the
    // pointer.
    hosted::BindDevice(hdev, dhpdev);
    ASSERT_TRUE(EngAssociateSurface(band.hsurf, hdev, HOOK_STRETCHBLT));
    ASSERT_TRUE(EngMarkBandingSurface(band.hsurf));
    // band.so was locked before the association, so this also shows that the existing SURFOBJ is
    // updated in place.
    EXPECT_EQ(band.so->hdev, hdev);
    EXPECT_EQ(band.so->dhpdev, dhpdev);
    hosted::SurfaceInfo info = {};
    ASSERT_TRUE(hosted::QuerySurface(band.hsurf, &info));
    EXPECT_EQ(info.hooks, FLONG(HOOK_STRETCHBLT));
    EXPECT_TRUE(info.banding);
    hosted::DeleteDevice(hdev);
}

// Asks for the second creation of a kind to fail and makes three: the first and third must
// succeed, so the fault strikes once and then is spent.
TEST(Engine, InjectedFailuresHitTheNthCreationOfTheirKind) {
    for (auto kind : {hosted::EngineObject::Bitmap, hosted::EngineObject::Palette}) {
        hosted::FailEngineCreation(kind, 2);
        std::vector<bool> made;
        for (int i = 0; i < 3; ++i) {
            if (kind == hosted::EngineObject::Bitmap) {
                HBITMAP bm = EngCreateBitmap({1, 1}, 0, BMF_24BPP, 0, nullptr);
                made.push_back(bm != nullptr);
                // Also runs on the turn that failed, with a null handle; the result is not looked
                // at.
                EngDeleteSurface(reinterpret_cast<HSURF>(bm));
            } else {
                HPALETTE pal = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
                made.push_back(pal != nullptr);
                EngDeletePalette(pal);
                // A bitmap in between does not count towards the palettes.
                EngDeleteSurface(
                    reinterpret_cast<HSURF>(EngCreateBitmap({1, 1}, 0, BMF_24BPP, 0, nullptr)));
            }
        }
        // If bitmaps counted in the palette round, the first one in between would use up the fault
        // and all three palettes would be made.
        EXPECT_EQ(made, (std::vector<bool>{true, false, true}));
    }
}

// ---------------------------------------------------------------------------
// EngStretchBlt

struct StretchCase {
    // Also becomes the test's name in the suite, so it may hold only letters, digits and
    // underscores, and must be unique.
    const char* name;
    LONG srcW, srcH;
    std::vector<BYTE> src;
    // In source dots, right and bottom excluded.
    RECTL from;
    LONG dstW, dstH;
    // May reach past the surface, and may run backwards: left greater than right mirrors across,
    // top greater than bottom mirrors down.
    RECTL to;
    ULONG mode;
    std::vector<BYTE> want; // 0x11 marks dots the blit must not touch
};

// Carries no state; it only ties the table of cases to the test body.
class Stretch : public ::testing::TestWithParam<StretchCase> {};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of StretchCase;
// otherwise a failure would print the raw bytes of the case.
void PrintTo(const StretchCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(Stretch, DrawsTheExpectedDots) {
    const StretchCase& c = GetParam();
    Grey src(c.srcW, c.srcH, c.src);
    Grey dst(c.dstW, c.dstH);
    // Gives the dots the blit leaves alone a known level, the one the tables expect there.
    dst.Fill(0x11);
    // The case is const while the engine takes plain pointers, so it gets copies.
    RECTL to = c.to;
    RECTL from = c.from;
    ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &to,
                              &from, nullptr, c.mode));
    EXPECT_EQ(dst.Levels(), c.want);
}

// Nearest shrinking takes the source dot under each output dot's centre: from four to two, centres
// 0.5 and 1.5 fall at 1 and 3, giving 100 and 255. HALFTONE averages, 227.5 rounding up to 228.
// BLACKONWHITE ANDs the dots (0xF0 & 0x3C = 0x30) and WHITEONBLACK ORs them (0xF0 | 0x0C = 0xFC).
// In the clipped case the picture moves one left and one down, so only its top right dot, 2, lands
// on the surface, at (0, 1). An empty destination succeeds and draws nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Stretch,
    ::testing::Values(
        StretchCase{"Copy",
                    3,
                    2,
                    {1, 2, 3, 4, 5, 6},
                    {0, 0, 3, 2},
                    3,
                    2,
                    {0, 0, 3, 2},
                    COLORONCOLOR,
                    {1, 2, 3, 4, 5, 6}},
        StretchCase{"Enlarge",
                    2,
                    1,
                    {10, 20},
                    {0, 0, 2, 1},
                    4,
                    2,
                    {0, 0, 4, 2},
                    COLORONCOLOR,
                    {10, 10, 20, 20, 10, 10, 20, 20}},
        StretchCase{"MirrorAcross",
                    3,
                    1,
                    {1, 2, 3},
                    {0, 0, 3, 1},
                    3,
                    1,
                    {3, 0, 0, 1},
                    COLORONCOLOR,
                    {3, 2, 1}},
        StretchCase{"MirrorDown",
                    1,
                    3,
                    {1, 2, 3},
                    {0, 0, 1, 3},
                    1,
                    3,
                    {0, 3, 1, 0},
                    COLORONCOLOR,
                    {3, 2, 1}},
        StretchCase{"PartOfTheSource",
                    3,
                    2,
                    {1, 2, 3, 4, 5, 6},
                    {1, 1, 3, 2},
                    2,
                    1,
                    {0, 0, 2, 1},
                    COLORONCOLOR,
                    {5, 6}},
        StretchCase{"ShrinkNearest",
                    4,
                    1,
                    {0, 100, 200, 255},
                    {0, 0, 4, 1},
                    2,
                    1,
                    {0, 0, 2, 1},
                    COLORONCOLOR,
                    {100, 255}},
        StretchCase{"ShrinkHalftoneAverages",
                    4,
                    1,
                    {0, 100, 200, 255},
                    {0, 0, 4, 1},
                    2,
                    1,
                    {0, 0, 2, 1},
                    HALFTONE,
                    {50, 228}},
        StretchCase{"ShrinkBlackOnWhiteKeepsDark",
                    4,
                    1,
                    {0xF0, 0x3C, 0xFF, 0x81},
                    {0, 0, 4, 1},
                    2,
                    1,
                    {0, 0, 2, 1},
                    BLACKONWHITE,
                    {0x30, 0x81}},
        StretchCase{"ShrinkWhiteOnBlackKeepsLight",
                    4,
                    1,
                    {0xF0, 0x0C, 0x00, 0x81},
                    {0, 0, 4, 1},
                    2,
                    1,
                    {0, 0, 2, 1},
                    WHITEONBLACK,
                    {0xFC, 0x81}},
        StretchCase{"ClippedToTheSurface",
                    2,
                    2,
                    {1, 2, 3, 4},
                    {0, 0, 2, 2},
                    2,
                    2,
                    {-1, 1, 1, 3},
                    COLORONCOLOR,
                    {0x11, 0x11, 2, 0x11}},
        StretchCase{
            "EmptyDestination", 1, 1, {9}, {0, 0, 1, 1}, 1, 1, {0, 0, 0, 1}, COLORONCOLOR, {0x11}}),
    [](const ::testing::TestParamInfo<StretchCase>& info) { return std::string(info.param.name); });

// One source dot is stretched over 3 x 3, so what stays 0x11 is exactly what the clip kept out.
TEST(Engine, StretchHonoursARectangularClip) {
    Grey src(1, 1, std::vector<BYTE>{7});
    Grey dst(3, 3);
    dst.Fill(0x11);
    CLIPOBJ clip = {};
    clip.iDComplexity = DC_RECT;
    // Right is excluded, so only the middle column may be drawn.
    clip.rclBounds = {1, 0, 2, 3};
    RECTL to = {0, 0, 3, 3};
    RECTL from = {0, 0, 1, 1};
    ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, &clip, nullptr, nullptr, nullptr, &to, &from,
                              nullptr, COLORONCOLOR));
    EXPECT_EQ(dst.Levels(), (std::vector<BYTE>{0x11, 7, 0x11, 0x11, 7, 0x11, 0x11, 7, 0x11}));

    // The bounds stay as they were: with DC_TRIVIAL they must be ignored and all nine dots drawn.
    clip.iDComplexity = DC_TRIVIAL;
    dst.Fill(0x11);
    ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, &clip, nullptr, nullptr, nullptr, &to, &from,
                              nullptr, COLORONCOLOR));
    EXPECT_EQ(dst.Levels(), std::vector<BYTE>(9, 7));
}

// Each case changes one argument of an otherwise valid blit, and the identity translation is the
// one that must succeed.
TEST(Engine, StretchRefusesWhatItCannotDoSafely) {
    Grey src(2, 2, std::vector<BYTE>{1, 2, 3, 4});
    Grey dst(2, 2);
    CLIPOBJ region = {};
    region.iDComplexity = DC_COMPLEX;
    XLATEOBJ palette = {};
    palette.flXlate = 0; // a real colour translation
    XLATEOBJ identity = {};
    identity.flXlate = XO_TRIVIAL;
    struct Case {
        const char* name;
        SURFOBJ* mask;
        CLIPOBJ* clip;
        XLATEOBJ* xlate;
        // Unlike the destination, the source is neither clipped nor mirrored: it has to lie inside
        // its surface and run forwards.
        RECTL from, to;
        ULONG mode;
        DWORD error; // 0: succeeds
    };
    // The huge destination is 4294967294 wide, more than a LONG holds, so a plain subtraction of
    // its edges would overflow.
    const Case cases[] = {
        {"region clip",
         nullptr,
         &region,
         nullptr,
         {0, 0, 2, 2},
         {0, 0, 2, 2},
         COLORONCOLOR,
         ERROR_NOT_SUPPORTED},
        {"mask",
         src.so,
         nullptr,
         nullptr,
         {0, 0, 2, 2},
         {0, 0, 2, 2},
         COLORONCOLOR,
         ERROR_NOT_SUPPORTED},
        {"translation",
         nullptr,
         nullptr,
         &palette,
         {0, 0, 2, 2},
         {0, 0, 2, 2},
         COLORONCOLOR,
         ERROR_NOT_SUPPORTED},
        {"identity translation",
         nullptr,
         nullptr,
         &identity,
         {0, 0, 2, 2},
         {0, 0, 2, 2},
         COLORONCOLOR,
         0},
        {"source past the right",
         nullptr,
         nullptr,
         nullptr,
         {1, 0, 3, 2},
         {0, 0, 2, 2},
         COLORONCOLOR,
         ERROR_INVALID_PARAMETER},
        {"source above the top",
         nullptr,
         nullptr,
         nullptr,
         {0, -1, 2, 2},
         {0, 0, 2, 2},
         COLORONCOLOR,
         ERROR_INVALID_PARAMETER},
        {"source upside down",
         nullptr,
         nullptr,
         nullptr,
         {0, 2, 2, 0},
         {0, 0, 2, 2},
         COLORONCOLOR,
         ERROR_INVALID_PARAMETER},
        {"huge destination",
         nullptr,
         nullptr,
         nullptr,
         {0, 0, 2, 2},
         {-0x7FFFFFFF, 0, 0x7FFFFFFF, 2},
         COLORONCOLOR,
         ERROR_INVALID_PARAMETER},
        {"unknown mode",
         nullptr,
         nullptr,
         nullptr,
         {0, 0, 2, 2},
         {0, 0, 2, 2},
         9,
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECTL from = c.from;
        RECTL to = c.to;
        SetLastError(kUntouched);
        const BOOL ok = EngStretchBlt(dst.so, src.so, c.mask, c.clip, c.xlate, nullptr, nullptr,
                                      &to, &from, nullptr, c.mode);
        EXPECT_EQ(ok != FALSE, c.error == 0);
        // Success must leave the last error as it was, so the marker is expected to survive.
        EXPECT_EQ(GetLastError(), c.error == 0 ? kUntouched : c.error);
    }
}

// The direction of the rows in memory must not show in the picture: the same blit goes to both
// layouts and is read back through coordinates.
TEST(Engine, BottomUpAndTopDownSurfacesDrawTheSamePicture) {
    Grey src(2, 2, std::vector<BYTE>{1, 2, 3, 4});
    Grey up(2, 2, 0);
    Grey down(2, 2, BMF_TOPDOWN);
    RECTL to = {0, 0, 2, 2};
    RECTL from = {0, 0, 2, 2};
    for (Grey* dst : {&up, &down}) {
        ASSERT_TRUE(EngStretchBlt(dst->so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &to,
                                  &from, nullptr, COLORONCOLOR));
        EXPECT_EQ(dst->Levels(), (std::vector<BYTE>{1, 2, 3, 4}));
    }
    // In memory the bottom-up surface holds its last row first.
    EXPECT_EQ(static_cast<BYTE*>(up.so->pvBits)[0], 3);
    // Top-down memory starts with the first row, so its first byte is the level 1.
    EXPECT_EQ(static_cast<BYTE*>(down.so->pvBits)[0], 1);
}

TEST(Engine, HostFillsRectanglesInsideTheSurface) {
    Grey band(3, 2);
    // Reaches past the top and the right; on a 3 x 2 surface only dot (2, 0) is left of it.
    const RECTL rect = {2, -5, 9, 1};
    ASSERT_TRUE(hosted::FillRect(band.so, &rect, 0x00102030));
    // The colour holds red in its high byte and blue in its low one, so 0x00102030 lies in memory
    // as 0x30, 0x20, 0x10.
    EXPECT_EQ(band.At(2, 0)[0], 0x30); // blue first
    EXPECT_EQ(band.At(2, 0)[1], 0x20);
    EXPECT_EQ(band.At(2, 0)[2], 0x10);
    // The neighbours to the left and below keep the 0 the bitmap was created with.
    EXPECT_EQ(band.At(1, 0)[0], 0);
    EXPECT_EQ(band.At(2, 1)[0], 0);
}

} // namespace
