// The i686 build's arithmetic against the hosted build's: the table of
// tests/render/ArithmeticCases (tone curves, band conversion over the colour
// tables of the built zr80rend.dll, sharpening), computed here under Wine
// with every kernel this processor runs, in each x87 precision a host thread
// may be in and on a thread created after the DLL was loaded, must give the
// digests that the hosted build wrote into ArithmeticReference.inc.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "ArithmeticCases.h"
#include "Kernel.h"

namespace {

const arithmetic_cases::ReferenceEntry kReference[] = {
#include "ArithmeticReference.inc"
};

unsigned short ControlWord() {
    unsigned short cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

void SetControlWord(unsigned short cw) {
    asm volatile("fldcw %0" : : "m"(cw));
}

std::string Check(HMODULE module, Kernel kernel) {
    return arithmetic_cases::Compare(arithmetic_cases::Compute(module, kernel), kReference,
                                     std::size(kReference));
}

bool RunsHere(Kernel kernel) {
    const Kernel before = SelectKernel(kernel);
    const bool runs = ActiveKernel() == kernel;
    SelectKernel(before);
    return runs;
}

class ArithmeticUnderWine : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(L"zr80rend.dll");
        ASSERT_NE(module_, nullptr) << "error " << GetLastError();
    }
    void TearDown() override {
        if (module_)
            FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
};

TEST_F(ArithmeticUnderWine, EveryPrecisionOfTheCallingThreadGivesTheHostedBytes) {
    const struct {
        const char* name;
        unsigned short controlWord;
    } modes[] = {
        {"24-bit precision (as Direct3D leaves a thread)", 0x007F},
        {"53-bit precision (a Windows thread's default)", 0x027F},
        {"64-bit precision (after fninit)", 0x037F},
        {"64-bit precision, rounding down", 0x077F},
        {"64-bit precision, invalid, zero divide and overflow unmasked", 0x1372},
    };
    std::printf("kernels on this processor:");
    for (Kernel kernel : kKernels)
        if (RunsHere(kernel))
            std::printf(" %s", KernelName(kernel));
    std::printf("\n");
    const unsigned short own = ControlWord();
    for (auto mode : modes) {
        for (Kernel kernel : kKernels) {
            if (!RunsHere(kernel))
                continue;
            SCOPED_TRACE(std::string(mode.name) + ", " + KernelName(kernel) + " kernel");
            SetControlWord(mode.controlWord);
            const std::string differences = Check(module_, kernel);
            const unsigned short after = ControlWord();
            SetControlWord(own);
            EXPECT_EQ(differences, "");
            EXPECT_EQ(after, mode.controlWord) << "the caller's control word is given back";
        }
    }
}

struct ThreadRun {
    HMODULE module;
    unsigned short controlWord;
    std::string differences;
};

DWORD WINAPI RunOnThread(void* param) {
    ThreadRun* run = static_cast<ThreadRun*>(param);
    run->controlWord = ControlWord();
    run->differences = Check(run->module, BestKernel());
    return 0;
}

TEST_F(ArithmeticUnderWine, AThreadCreatedAfterLoadingGivesTheHostedBytes) {
    ThreadRun run{module_, 0, "not run"};
    HANDLE thread = CreateThread(nullptr, 0, RunOnThread, &run, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    std::printf("new thread: control word %04x\n", run.controlWord);
    EXPECT_EQ(run.differences, "");
}

} // namespace
