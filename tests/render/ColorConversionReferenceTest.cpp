// Every conversion kernel against the plain per-dot reference: whole A4 pages
// of random and photographic content, with and without adjustment, rows of
// every length around the kernels' steps, and the tables and settings for
// which the fast kernels must stand aside.
#include <gtest/gtest.h>

#include <vector>

#include "ConversionKernels.h"
#include "PageContent.h"

namespace {

using conversion_kernels::ConversionKernels;
using conversion_kernels::Kernels;
using conversion_kernels::Planes;
constexpr LONG kA4Width = conversion_kernels::kA4Width;
constexpr LONG kA4Height = conversion_kernels::kA4Height;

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

} // namespace
