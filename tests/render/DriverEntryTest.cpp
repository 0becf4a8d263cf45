// The rendering DLL's front door, called through its exports as GDI calls it.
#include <windows.h>
#include <winddi.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Loads the rendering DLL once for the suite, looks up its exports by name and checks what each
// call returns, writes and leaves alone. The module handle is shared, while SetUp fetches the
// query and enable pointers afresh for each test. The parameter checks fill outputs and the last
// error with a marker before a call, so an untouched value can be told from a written one. The
// hook table test ties the pointers that enable hands out to the same DLL's exports.
constexpr DWORD kSentinel = 0xDEADBEEF;

// The step through void (*)() keeps compilers from warning about a cast between unrelated function
// types. A missing export comes back as null, so callers assert the pointer before using it.
template <typename Fn> Fn Export(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class DriverEntry : public testing::Test {
protected:
    static void SetUpTestSuite() { module = LoadLibraryW(L"zr80rend.dll"); }
    static void TearDownTestSuite() { FreeLibrary(module); }
    void SetUp() override {
        ASSERT_NE(module, nullptr);
        query = Export<PFN_DrvQueryDriverInfo>(module, "DrvQueryDriverInfo");
        enable = Export<PFN_DrvEnableDriver>(module, "DrvEnableDriver");
        ASSERT_TRUE(query && enable);
    }
    static inline HMODULE module = nullptr;
    PFN_DrvQueryDriverInfo query = nullptr;
    PFN_DrvEnableDriver enable = nullptr;
};

TEST_F(DriverEntry, QueryDriverInfo) {
    struct Case {
        DWORD mode;
        bool buffer;
        DWORD cbBuf;
        BOOL result;
        DWORD error;  // kSentinel: untouched
        DWORD needed; // kSentinel: untouched
    };
    // DRVQUERY_USERMODE is 1, so 0 and 2 are the modes on either side of it. A short or absent
    // buffer still yields the needed size, but a wrong mode leaves it alone.
    const Case cases[] = {
        {DRVQUERY_USERMODE, true, 4, TRUE, kSentinel, 4},
        {DRVQUERY_USERMODE, true, 8, TRUE, kSentinel, 4},
        {DRVQUERY_USERMODE, false, 0, FALSE, ERROR_INSUFFICIENT_BUFFER, 4},
        {DRVQUERY_USERMODE, false, 4, FALSE, ERROR_INSUFFICIENT_BUFFER, 4},
        {DRVQUERY_USERMODE, true, 3, FALSE, ERROR_INSUFFICIENT_BUFFER, 4},
        {0, true, 4, FALSE, ERROR_INVALID_PARAMETER, kSentinel},
        {2, true, 4, FALSE, ERROR_INVALID_PARAMETER, kSentinel},
    };
    for (const Case& c : cases) {
        DWORD buffer[2] = {kSentinel, kSentinel};
        DWORD needed = kSentinel;
        // The last error survives from call to call, so without this a failing case that set no
        // error could pass on the previous case's code.
        SetLastError(kSentinel);
        EXPECT_EQ(query(c.mode, c.buffer ? buffer : nullptr, c.cbBuf, &needed), c.result)
            << c.mode << "/" << c.cbBuf;
        EXPECT_EQ(GetLastError(), c.error) << c.mode << "/" << c.cbBuf;
        EXPECT_EQ(needed, c.needed) << c.mode << "/" << c.cbBuf;
        EXPECT_EQ(buffer[0], c.result ? 1u : kSentinel); // 1: the driver runs in user mode
        // Holds for cbBuf 8 too: only the first DWORD may be written, however large the buffer.
        EXPECT_EQ(buffer[1], kSentinel);
    }
}

TEST_F(DriverEntry, EnableDriverChecksVersionAndSize) {
    struct Case {
        ULONG version;
        ULONG cj;
        BOOL result;
    };
    const ULONG size = sizeof(DRVENABLEDATA); // 12 in the 32-bit driver
    // A newer version and a larger size are accepted, while one below either limit is refused:
    // with size 12, 20 passes and 11 fails.
    const Case cases[] = {
        {DDI_DRIVER_VERSION_NT4, size, TRUE},      {DDI_DRIVER_VERSION_NT5_01, size + 8, TRUE},
        {DDI_DRIVER_VERSION_NT4 - 1, size, FALSE}, {DDI_DRIVER_VERSION_NT4, size - 1, FALSE},
        {DDI_DRIVER_VERSION_NT4, 0, FALSE},
    };
    for (const Case& c : cases) {
        DRVENABLEDATA data;
        std::memset(&data, 0xCC, sizeof data);
        SetLastError(kSentinel);
        EXPECT_EQ(enable(c.version, c.cj, &data), c.result) << std::hex << c.version << "/" << c.cj;
        if (c.result) {
            EXPECT_EQ(data.iDriverVersion, static_cast<ULONG>(DDI_DRIVER_VERSION_NT4));
            EXPECT_EQ(data.c, 13u);
            EXPECT_NE(data.pdrvfn, nullptr);
            EXPECT_EQ(GetLastError(), kSentinel);
        } else {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_DRIVER_LEVEL));
            EXPECT_EQ(data.c, 0xCCCCCCCCu); // nothing written
        }
    }
    SetLastError(kSentinel);
    // Version and size are valid here, so the null pointer alone decides the error, which differs
    // from the bad-level one.
    EXPECT_FALSE(enable(DDI_DRIVER_VERSION_NT4, size, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(DriverEntry, HookTableRowsAreTheExportedHooks) {
    struct Row {
        ULONG index;
        const char* name;
    };
    // Order matters: row i is compared with pdrvfn[i], so a hook moved in the driver's table has
    // to move here as well.
    const Row rows[] = {
        {INDEX_DrvEnablePDEV, "DrvEnablePDEV"},
        {INDEX_DrvResetPDEV, "DrvResetPDEV"},
        {INDEX_DrvCompletePDEV, "DrvCompletePDEV"},
        {INDEX_DrvDisablePDEV, "DrvDisablePDEV"},
        {INDEX_DrvEnableSurface, "DrvEnableSurface"},
        {INDEX_DrvDisableSurface, "DrvDisableSurface"},
        {INDEX_DrvSendPage, "DrvSendPage"},
        {INDEX_DrvStartPage, "DrvStartPage"},
        {INDEX_DrvStartDoc, "DrvStartDoc"},
        {INDEX_DrvEndDoc, "DrvEndDoc"},
        {INDEX_DrvNextBand, "DrvNextBand"},
        {INDEX_DrvStartBanding, "DrvStartBanding"},
        {INDEX_DrvStretchBlt, "DrvStretchBlt"},
    };
    DRVENABLEDATA data = {};
    ASSERT_TRUE(enable(DDI_DRIVER_VERSION_NT4, sizeof data, &data));
    // Has to stop the test on a mismatch, since the loop runs to data.c and a longer table would
    // take it past the end of rows.
    ASSERT_EQ(data.c, sizeof rows / sizeof rows[0]);
    for (ULONG i = 0; i < data.c; ++i) {
        EXPECT_EQ(data.pdrvfn[i].iFunc, rows[i].index) << "row " << i + 1;
        EXPECT_EQ(reinterpret_cast<void*>(data.pdrvfn[i].pfn),
                  reinterpret_cast<void*>(GetProcAddress(module, rows[i].name)))
            << "row " << i + 1 << " " << rows[i].name;
    }
}

TEST_F(DriverEntry, DisableDriverAndDllMainKeepTheModuleUsable) {
    auto disable = Export<PFN_DrvDisableDriver>(module, "DrvDisableDriver");
    auto dllMain = Export<BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID)>(module, "DllMain");
    ASSERT_TRUE(disable && dllMain);
    // Called before the thread notifications and the second enable, so that both are tried on a
    // driver already disabled but still loaded.
    disable();
    for (DWORD reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH})
        EXPECT_TRUE(dllMain(module, reason, nullptr));
    DRVENABLEDATA data = {};
    EXPECT_TRUE(enable(DDI_DRIVER_VERSION_NT4, sizeof data, &data));
}

} // namespace
