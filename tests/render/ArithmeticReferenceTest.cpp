// The arithmetic reference that the windows build is held to under Wine
// (tests/windows/numerics): the hosted build computes the table of
// ArithmeticCases with every kernel and under every rounding mode and finds
// the committed digests. After a deliberate change of the curves, the
// conversion or the sharpening, write the reference anew by running
//   build/hosted/tests/render/render_tests --gtest_filter='ArithmeticReference.*'
// with ZR80_WRITE_ARITHMETIC_REFERENCE=tests/render/ArithmeticReference.inc.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <cstdlib>

#include "ArithmeticCases.h"
#include "Kernel.h"

namespace {

const arithmetic_cases::ReferenceEntry kReference[] = {
#include "ArithmeticReference.inc"
};

class ArithmeticReference : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(L"zr80rend.dll");
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        if (module_)
            FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
};

TEST_F(ArithmeticReference, EveryKernelAndRoundingModeGivesTheReference) {
    if (const char* path = std::getenv("ZR80_WRITE_ARITHMETIC_REFERENCE")) {
        const std::string text =
            "// Written by the hosted build (tests/render/ArithmeticReferenceTest.cpp): the\n"
            "// digests of the cases of ArithmeticCases, name, tone curves, converted planes,\n"
            "// sharpened planes.\n" +
            arithmetic_cases::FormatReference(arithmetic_cases::Compute(module_, Kernel::Plain));
        FILE* f = std::fopen(path, "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    for (Kernel kernel : kKernels) {
        const Kernel before = SelectKernel(kernel);
        const bool runsHere = ActiveKernel() == kernel;
        SelectKernel(before);
        if (!runsHere)
            continue;
        for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
            SCOPED_TRACE(std::string(KernelName(kernel)) + ", rounding mode " +
                         std::to_string(mode));
            const int before = std::fegetround();
            std::fesetround(mode);
            const auto digests = arithmetic_cases::Compute(module_, kernel);
            std::fesetround(before);
            EXPECT_EQ(arithmetic_cases::Compare(digests, kReference, std::size(kReference)), "");
        }
    }
}

} // namespace
