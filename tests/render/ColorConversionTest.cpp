// Band colour conversion with the tables built into zr80rend: the colours
// whose ink the printer has always produced, greys and a chart of ordinary
// colours printed and read back, the optimised row loop against a plain
// per-dot reference, the page tables' loading and failures, and every kernel
// on pages whose arrangement could not be allocated.
#include <gtest/gtest.h>

#include <hosted/Faults.h>
#include <hosted/Resources.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "ColorAdjustSettings.h"
#include "ColorConversion.h"
#include "ConversionKernels.h"
#include "ConversionReference.h"
#include "PageContent.h"

namespace {

using conversion_reference::Ink;
using conversion_reference::Reference;

class ColorConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(L"zr80rend.dll");
        ASSERT_NE(module_, nullptr);
        ResetBasicAdjust(basic_);
        ResetFineAdjust(fine_);
    }
    void TearDown() override {
        FreePageTables(tables_);
        hosted::ShowAllResources();
        hosted::ResetAllocationFaults();
        if (module_)
            FreeLibrary(module_);
    }
    void Load() {
        ASSERT_TRUE(LoadPageTables(module_, basic_, fine_, tables_));
        PrepareRowConversion(tables_);
    }
    Ink Convert(int r, int g, int b) {
        const BYTE dot[3] = {BYTE(b), BYTE(g), BYTE(r)};
        BYTE y = 0, m = 0, c = 0;
        EXPECT_TRUE(ConvertRow(tables_, dot, 1, &y, &m, &c));
        return {y, m, c};
    }
    bool AllNull() const {
        PageTables empty = {};
        return std::memcmp(&tables_, &empty, sizeof empty) == 0;
    }

    HMODULE module_ = nullptr;
    BasicAdjustSettings basic_;
    FineAdjustSettings fine_;
    PageTables tables_ = {};
};

TEST_F(ColorConversionTest, ProductTablesHoldTheirTellingEntries) {
    Load();
    EXPECT_EQ(tables_.yTable[3], 229);
    EXPECT_EQ(tables_.yTable[255], 19518);
    EXPECT_EQ(tables_.cbTable[767], 32640);
    int y, cb, cr;
    const Reference ref{tables_, false};
    ref.Components(0, 0, 255, y, cb, cr);
    EXPECT_EQ(cb, 255); // saturated blue clamps
    ref.Components(255, 0, 0, y, cb, cr);
    EXPECT_EQ(cr, 255); // and so does saturated red
}

TEST_F(ColorConversionTest, TellingColoursGiveTheirInk) {
    Load();
    const struct {
        int r, g, b;
        Ink ink;
    } cases[] = {
        {255, 255, 255, {0, 0, 0}},
        {0, 0, 0, {255, 255, 255}},
        {128, 128, 128, {127, 127, 127}},
        {255, 0, 0, {233, 235, 3}},
    };
    for (const auto& c : cases) {
        const Ink ink = Convert(c.r, c.g, c.b);
        EXPECT_EQ(ink.yellow, c.ink.yellow) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(ink.magenta, c.ink.magenta) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(ink.cyan, c.ink.cyan) << c.r << "," << c.g << "," << c.b;
    }
}

// Printed and read back (level = 255 - ink), greys stay exactly themselves.
TEST_F(ColorConversionTest, GreyRampComesBackExactlyAndNeutral) {
    Load();
    std::vector<BYTE> row(256 * 3), y(256), m(256), c(256);
    for (int g = 0; g < 256; ++g)
        row[3 * g] = row[3 * g + 1] = row[3 * g + 2] = static_cast<BYTE>(g);
    ASSERT_TRUE(ConvertRow(tables_, row.data(), 256, y.data(), m.data(), c.data()));
    for (int g = 0; g < 256; ++g) {
        ASSERT_EQ(255 - y[g], g) << g;
        ASSERT_EQ(255 - m[g], g) << g;
        ASSERT_EQ(255 - c[g], g) << g;
    }
}

// Ordinary photographic colours (inside what the inks reach) come back
// within two levels per channel; the saturated primaries are pressed into
// the inks' range, but keep their hue.
TEST_F(ColorConversionTest, ColourChartComesBackAsItself) {
    Load();
    const int chart[][3] = {
        {200, 150, 120}, {90, 140, 200}, {80, 140, 60},   {180, 60, 60},   {60, 60, 160},
        {230, 200, 80},  {120, 90, 70},  {240, 220, 210}, {50, 80, 40},    {160, 120, 180},
        {30, 40, 60},    {210, 120, 40}, {70, 160, 160},  {150, 150, 140}, {100, 60, 120},
    };
    for (const auto& rgb : chart) {
        const Ink ink = Convert(rgb[0], rgb[1], rgb[2]);
        const int back[3] = {255 - ink.cyan, 255 - ink.magenta, 255 - ink.yellow};
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_LE(std::abs(back[ch] - rgb[ch]), 2)
                << rgb[0] << "," << rgb[1] << "," << rgb[2] << " channel " << ch << " came back "
                << back[ch];
    }
    const struct {
        int r, g, b;
        int strong; // the channel that must stay far above the other two
    } primaries[] = {{255, 0, 0, 0}, {0, 255, 0, 1}, {0, 0, 255, 2}};
    for (const auto& p : primaries) {
        const Ink ink = Convert(p.r, p.g, p.b);
        const int back[3] = {255 - ink.cyan, 255 - ink.magenta, 255 - ink.yellow};
        for (int ch = 0; ch < 3; ++ch) {
            if (ch != p.strong) {
                EXPECT_LT(back[ch] + 150, back[p.strong]) << p.r << "," << p.g << "," << p.b;
            }
        }
    }
}

TEST_F(ColorConversionTest, RowsMatchTheReferenceWithAndWithoutAdjustment) {
    // A tone curve per channel that differs from the other two, so a curve
    // applied to the wrong ink shows.
    basic_.enabled = 1;
    basic_.contrast[0] = 40;
    basic_.brightness[1] = -25;
    basic_.gamma[2] = -3;
    Load();
    std::mt19937 random(1234);
    const LONG width = 2508; // one A4 band row
    std::vector<BYTE> row(width * 3);
    for (BYTE& b : row)
        b = static_cast<BYTE>(random());
    for (bool adjust : {false, true}) {
        SCOPED_TRACE(adjust);
        // The same curves, applied to the page or not.
        tables_.adjusted = adjust;
        BindRowKernel(tables_);
        std::vector<BYTE> y(width), m(width), c(width);
        ASSERT_TRUE(ConvertRow(tables_, row.data(), width, y.data(), m.data(), c.data()));
        const Reference ref{tables_, adjust};
        for (LONG col = 0; col < width; ++col) {
            const Ink want = ref.Convert(row[3 * col + 2], row[3 * col + 1], row[3 * col]);
            ASSERT_EQ(y[col], want.yellow) << col;
            ASSERT_EQ(m[col], want.magenta) << col;
            ASSERT_EQ(c[col], want.cyan) << col;
        }
    }
}

TEST_F(ColorConversionTest, AdjustmentWithIdentityCurvesChangesNothing) {
    std::mt19937 random(99);
    const LONG width = 1000;
    std::vector<BYTE> row(width * 3);
    for (BYTE& b : row)
        b = static_cast<BYTE>(random());
    std::vector<BYTE> plain(3 * width), adjusted(3 * width);
    Load();
    ASSERT_TRUE(
        ConvertRow(tables_, row.data(), width, &plain[0], &plain[width], &plain[2 * width]));
    FreePageTables(tables_);

    basic_.enabled = 1;
    fine_.enabled = 1;
    Load();
    ASSERT_TRUE(ConvertRow(tables_, row.data(), width, &adjusted[0], &adjusted[width],
                           &adjusted[2 * width]));
    EXPECT_EQ(plain, adjusted);
}

TEST_F(ColorConversionTest, MissingTableFailsTheLoadAfterTryingTheRest) {
    const size_t live = hosted::LiveGlobalBlocks();
    const unsigned long before = hosted::AllocationCount();
    Load();
    const unsigned long complete = hosted::AllocationCount() - before;
    FreePageTables(tables_);
    EXPECT_TRUE(AllNull());

    hosted::HideResource("zr80rend.dll", kColorTableType, kYellowLevelMapId);
    const unsigned long start = hosted::AllocationCount();
    EXPECT_FALSE(LoadPageTables(module_, basic_, fine_, tables_));
    // Every table but the hidden one was copied, the curves built (the
    // arrangement for the fast loops is not), and all of it released again.
    EXPECT_EQ(hosted::AllocationCount() - start, complete - 2);
    EXPECT_TRUE(AllNull());
    EXPECT_EQ(hosted::LiveGlobalBlocks(), live);

    // A row converted without tables gets no ink instead of a crash.
    const BYTE dot[3] = {0, 0, 0};
    BYTE y = 9, m = 9, c = 9;
    EXPECT_FALSE(ConvertRow(tables_, dot, 1, &y, &m, &c));
    EXPECT_EQ(y + m + c, 0);
}

TEST_F(ColorConversionTest, EveryFailedAllocationFailsTheLoadCleanly) {
    const size_t live = hosted::LiveGlobalBlocks();
    // The nine copies and the tone curves; the builder's own blocks only
    // degrade, they do not fail the page.
    for (unsigned n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        hosted::FailNthAllocation(n);
        EXPECT_FALSE(LoadPageTables(module_, basic_, fine_, tables_));
        hosted::ResetAllocationFaults();
        EXPECT_TRUE(AllNull());
        EXPECT_EQ(hosted::LiveGlobalBlocks(), live);
    }
    FreePageTables(tables_); // twice in a row is harmless
    EXPECT_TRUE(AllNull());
}

// The conversion kernels where memory runs out, which only the hosted layer
// can arrange.
class ConversionKernelsWithFaults : public conversion_kernels::ConversionKernels {
protected:
    void TearDown() override {
        hosted::ResetAllocationFaults();
        ConversionKernels::TearDown();
    }
};

using conversion_kernels::kA4Width;
using conversion_kernels::Kernels;
using conversion_kernels::Planes;

// Without its arrangement (no memory for it), or with an arrangement built
// for other settings than the page's, a page still comes out as the
// reference has it.
TEST_F(ConversionKernelsWithFaults, PagesWithoutAFittingArrangementEqualTheReference) {
    const std::vector<BYTE> page = page_content::Photo(kA4Width, 24, 41);
    // Allocation 11 and on: the tone builder's work blocks, then the
    // arrangement; the load must succeed whichever of them fails.
    int withoutArrangement = 0;
    for (unsigned n = 11; n <= 16; ++n) {
        hosted::FailNthAllocation(n);
        Load(true);
        hosted::ResetAllocationFaults();
        withoutArrangement += tables_.arranged == nullptr;
        const Planes want = Expected(page, true);
        for (Kernel k : Kernels()) {
            SelectKernel(k);
            EXPECT_TRUE(Convert(page, kA4Width, 24) == want) << KernelName(k) << ", failure " << n;
        }
    }
    EXPECT_EQ(withoutArrangement, 1);
    Load(false);
    tables_.adjusted = true; // the page asks for curves its arrangement lacks
    const Planes want = Expected(page, true);
    for (Kernel k : Kernels()) {
        SelectKernel(k);
        EXPECT_TRUE(Convert(page, kA4Width, 24) == want) << KernelName(k);
    }
}

} // namespace
