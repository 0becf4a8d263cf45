// The fixture of the conversion kernels' tests: the tables of the built
// zr80rend.dll, curves that differ per channel, and the plain per-dot
// reference to hold each kernel to. The tests that need only this run in both
// builds (under Wine in the windows one); those that inject faults are in
// ColorConversionTest.cpp, hosted only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ColorAdjustSettings.h"
#include "ColorConversion.h"
#include "ConversionReference.h"
#include "ConversionTables.h"
#include "Kernel.h"

namespace conversion_kernels {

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
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    void Load(bool adjust) {
        FreePageTables(tables_);
        basic_.enabled = adjust;
        ASSERT_TRUE(LoadPageTables(module_, basic_, fine_, tables_));
        PrepareRowConversion(tables_);
    }
    // width x rows dots converted row by row with the kernel in use, bound
    // to the tables as the driver binds it at the start of a page.
    Planes Convert(const std::vector<BYTE>& bgr, LONG width, LONG rows) {
        BindRowKernel(tables_);
        Planes out(size_t(width) * rows);
        for (LONG r = 0; r < rows; ++r) {
            const size_t at = size_t(r) * width;
            EXPECT_TRUE(ConvertRow(tables_, &bgr[at * 3], width, &out.yellow[at], &out.magenta[at],
                                   &out.cyan[at]));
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

inline std::vector<Kernel> Kernels() {
    std::vector<Kernel> kernels;
    for (Kernel k : kKernels) {
        if (int(k) <= int(BestKernel())) {
            kernels.push_back(k);
        }
    }
    return kernels;
}

} // namespace conversion_kernels
