// Loading our DLLs (the driver's two and the language monitor) leaves the
// floating-point state of the host's threads as it was: the thread that loads them keeps its
// control word and MXCSR, and a thread created afterwards starts with the same state as one created
// before.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct FpState {
    unsigned short controlWord;
    unsigned int mxcsr;
    bool operator==(const FpState&) const = default;
};

void PrintTo(const FpState& s, std::ostream* os) {
    char text[48];
    std::snprintf(text, sizeof text, "x87 %04x, mxcsr %08x", s.controlWord, s.mxcsr);
    *os << text;
}

FpState Read() {
    FpState s;
    asm volatile("fnstcw %0" : "=m"(s.controlWord));
    asm volatile("stmxcsr %0" : "=m"(s.mxcsr));
    return s;
}

void Write(const FpState& s) {
    asm volatile("fldcw %0" : : "m"(s.controlWord));
    asm volatile("ldmxcsr %0" : : "m"(s.mxcsr));
}

DWORD WINAPI ReadOnThread(void* out) {
    *static_cast<FpState*>(out) = Read();
    return 0;
}

FpState StateOfANewThread() {
    FpState s{};
    HANDLE thread = CreateThread(nullptr, 0, ReadOnThread, &s, 0, nullptr);
    EXPECT_NE(thread, nullptr);
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    return s;
}

class ThreadFloatingPoint : public ::testing::TestWithParam<const wchar_t*> {};

// The system DLLs ours import are loaded before the state is taken, as they
// are in the spooler and in any application that prints: the first load of
// Wine's user32 sets the SSE precision flag of the loading thread by itself
// (0xdf80 -> 0xdfa0 in a 64-bit prefix, with a DLL of nothing but an entry
// point that imports user32), which is no doing of ours.
void LoadTheSystemDlls() {
    for (const wchar_t* dll : {L"user32.dll", L"gdi32.dll", L"winspool.drv", L"comctl32.dll",
                               L"comdlg32.dll", L"version.dll", L"advapi32.dll"}) {
        ASSERT_NE(LoadLibraryW(dll), nullptr) << "error " << GetLastError();
    }
}

TEST_P(ThreadFloatingPoint, LoadingTheDllChangesNoThreadsState) {
    LoadTheSystemDlls();
    const FpState own = Read();
    const FpState fresh = StateOfANewThread();

    // The loading thread in a state no runtime would choose: 24-bit
    // precision, round down, the invalid-operation exception unmasked, and
    // flush-to-zero with rounding up in the MXCSR.
    const FpState unusual{0x047E, 0xDF80};
    Write(unusual);
    HMODULE dll = LoadLibraryW(GetParam());
    const FpState afterLoad = Read();
    const FpState newThread = StateOfANewThread();
    const FpState loaderAfterThread = Read();
    if (dll)
        FreeLibrary(dll);
    const FpState afterFree = Read();
    Write(own);

    ASSERT_NE(dll, nullptr) << "error " << GetLastError();
    EXPECT_EQ(afterLoad, unusual);
    EXPECT_EQ(newThread, fresh) << "a thread created while the DLL is loaded";
    EXPECT_EQ(loaderAfterThread, unusual);
    EXPECT_EQ(afterFree, unusual);
}

std::string DllName(const ::testing::TestParamInfo<const wchar_t*>& info) {
    std::string name;
    for (const wchar_t* c = info.param; *c && *c != L'.'; ++c)
        name += static_cast<char>(*c);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Dlls, ThreadFloatingPoint,
                         ::testing::Values(L"zr80rend.dll", L"zr80ui.dll", L"zr80lm.dll"), DllName);

} // namespace
