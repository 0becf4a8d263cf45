// Every conversion kernel against the plain per-dot reference: whole A4 pages
// of random and photographic content, with and without adjustment, rows of
// every length around the kernels' steps, and the tables and settings for
// which the fast kernels must stand aside.
#include <gtest/gtest.h>

#include <hosted/Faults.h>

#include <vector>

#include "ColorAdjustSettings.h"
#include "ColorConversion.h"
#include "ConversionReference.h"
#include "ConversionTables.h"
#include "Kernel.h"
#include "PageContent.h"

namespace {

using conversion_reference::Ink;
using conversion_reference::Reference;

constexpr LONG kA4Width = 2508;
constexpr LONG kA4Height = 3134;

struct Planes {
    std::vector<BYTE> yellow, magenta, cyan;
    explicit Planes(size_t dots) : yellow(dots, 0xAA), magenta(dots, 0xAA), cyan(dots, 0xAA) {}
    bool operator==(const Planes&) const = default;
};

class ConversionKernels : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(L"zr80rend.dll");
        ASSERT_NE(module_, nullptr);
        ResetBasicAdjust(basic_);
        ResetFineAdjust(fine_);
        // Curves that differ per channel, so a curve on the wrong ink shows.
        basic_.contrast[0] = 40;
        basic_.brightness[1] = -25;
        basic_.gamma[2] = -3;
        before_ = ActiveKernel();
    }
    void TearDown() override {
        SelectKernel(before_);
        FreePageTables(tables_);
        hosted::ResetAllocationFaults();
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    void Load(bool adjust) {
        FreePageTables(tables_);
        basic_.enabled = adjust;
        ASSERT_TRUE(LoadPageTables(module_, basic_, fine_, tables_));
    }
    // width x rows dots converted row by row with the kernel in use.
    Planes Convert(const std::vector<BYTE>& bgr, LONG width, LONG rows) {
        Planes out(size_t(width) * rows);
        for (LONG r = 0; r < rows; ++r) {
            const size_t at = size_t(r) * width;
            EXPECT_TRUE(ConvertRow(tables_, basic_, fine_, &bgr[at * 3], width, &out.yellow[at],
                                   &out.magenta[at], &out.cyan[at]));
        }
        return out;
    }
    Planes Expected(const std::vector<BYTE>& bgr, bool adjust) {
        const Reference ref{tables_, adjust};
        Planes out(bgr.size() / 3);
        for (size_t i = 0; i < out.yellow.size(); ++i) {
            const Ink ink = ref.Convert(bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i]);
            out.yellow[i] = BYTE(ink.yellow);
            out.magenta[i] = BYTE(ink.magenta);
            out.cyan[i] = BYTE(ink.cyan);
        }
        return out;
    }
    // The first dot where the planes differ, for a readable failure.
    static std::string FirstDifference(const Planes& got, const Planes& want) {
        for (size_t i = 0; i < got.yellow.size(); ++i) {
            if (got.yellow[i] != want.yellow[i] || got.magenta[i] != want.magenta[i] ||
                got.cyan[i] != want.cyan[i]) {
                return "first difference at dot " + std::to_string(i);
            }
        }
        return "equal";
    }

    HMODULE module_ = nullptr;
    BasicAdjustSettings basic_;
    FineAdjustSettings fine_;
    PageTables tables_ = {};
    Kernel before_ = Kernel::Plain;
};

std::vector<Kernel> Kernels() {
    std::vector<Kernel> kernels;
    for (Kernel k : kKernels) {
        if (int(k) <= int(BestKernel())) {
            kernels.push_back(k);
        }
    }
    return kernels;
}

TEST_F(ConversionKernels, WholePagesEqualTheReference) {
    const struct {
        const char* name;
        std::vector<BYTE> bgr;
    } pages[] = {
        {"random", page_content::Random(size_t(kA4Width) * kA4Height * 3, 11)},
        {"photograph", page_content::Photo(kA4Width, kA4Height, 12)},
    };
    for (bool adjust : {false, true}) {
        Load(adjust);
        for (const auto& page : pages) {
            const Planes want = Expected(page.bgr, adjust);
            for (Kernel k : Kernels()) {
                SelectKernel(k);
                const Planes got = Convert(page.bgr, kA4Width, kA4Height);
                EXPECT_TRUE(got == want) << KernelName(k) << ", " << page.name << ", adjust "
                                         << adjust << ": " << FirstDifference(got, want);
            }
        }
    }
}

// Rows shorter than a vector step, around the steps and the scalar passes,
// and starting at every byte offset, so the tails and unaligned loads of
// each kernel are used.
TEST_F(ConversionKernels, RowsOfEveryLengthAndOffsetEqualTheReference) {
    Load(true);
    const LONG lengths[] = {1, 2, 7, 8, 15, 16, 17, 31, 33, 127, 128, 129, 143, 257, 3134};
    const std::vector<BYTE> pixels = page_content::Random(3 * 3134 + 64, 21);
    for (Kernel k : Kernels()) {
        SelectKernel(k);
        for (LONG width : lengths) {
            for (size_t offset : {size_t(0), size_t(1), size_t(5)}) {
                const std::vector<BYTE> row(pixels.begin() + offset,
                                            pixels.begin() + offset + 3 * width);
                EXPECT_TRUE(Convert(row, width, 1) == Expected(row, true))
                    << KernelName(k) << ", " << width << " dots at offset " << offset;
            }
        }
    }
}

// The shipped tables are straight lines, so the vector kernel computes the
// products; a table with a bend, or products whose sums leave 16 bits, must
// send it to the portable loop rather than to wrong ink.
TEST_F(ConversionKernels, TablesTheVectorKernelCannotComputeTakeTheTableLoop) {
    Load(false);
    ASSERT_NE(tables_.arranged, nullptr);
    EXPECT_TRUE(tables_.arranged->linear);

    const std::vector<BYTE> page = page_content::Random(size_t(kA4Width) * 40 * 3, 31);
    const struct {
        const char* name;
        WORD* entry;
        WORD value;
    } edits[] = {
        {"a bend in Y of green", &tables_.yTable[256 + 100], WORD(tables_.yTable[256 + 100] + 1)},
        {"Cb of blue beyond 16 bits", &tables_.cbTable[512 + 255], 65000},
        {"a product at 0", &tables_.crTable[0], 1},
    };
    for (const auto& edit : edits) {
        const WORD kept = *edit.entry;
        *edit.entry = edit.value;
        GlobalFree(tables_.arranged);
        tables_.arranged = BuildConversionTables(tables_, false);
        ASSERT_NE(tables_.arranged, nullptr);
        EXPECT_FALSE(tables_.arranged->linear) << edit.name;
        const Planes want = Expected(page, false);
        for (Kernel k : Kernels()) {
            SelectKernel(k);
            EXPECT_TRUE(Convert(page, kA4Width, 40) == want) << KernelName(k) << ", " << edit.name;
        }
        *edit.entry = kept;
    }
}

// Without its arrangement (no memory for it), or converted with settings
// other than those it was built for, a page still comes out as the
// reference has it.
TEST_F(ConversionKernels, PagesWithoutAFittingArrangementEqualTheReference) {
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
    basic_.enabled = 1; // the rows ask for the curves the tables lack
    const Planes want = Expected(page, true);
    for (Kernel k : Kernels()) {
        SelectKernel(k);
        EXPECT_TRUE(Convert(page, kA4Width, 24) == want) << KernelName(k);
    }
}

} // namespace
