// Module loading: one record per module however it is named, DllMain on the
// first load and the last release, file names truncated like Windows.
#include <windows.h>
#include <hosted/Utf.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using hosted::AsWide;
using hosted::ToUtf16;
using hosted::ToUtf8;

constexpr DWORD kSentinel = 0xDEADBEEF;

// The tests expect the loaded module to leave "A" here on attach and "D" on detach. An unset
// variable reads as an empty string, since a std::string must not be built from null.
std::string Events() {
    const char* events = std::getenv("ZR80_TEST_MODULE_EVENTS");
    return events ? events : "";
}

class Modules : public testing::Test {
protected:
    // The environment outlives a single test, so letters left by an earlier one would otherwise
    // stand in front of the new ones.
    void SetUp() override { unsetenv("ZR80_TEST_MODULE_EVENTS"); }
    const std::u16string path = ToUtf16(ZR80_TEST_MODULE);
};

TEST_F(Modules, OwnFileLoadedAgainIsTheSameModule) {
    HMODULE module = LoadLibraryW(AsWide(path));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Events(), "A");

    WCHAR name[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, name, MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(ToUtf8(name), ZR80_TEST_MODULE);

    // What a DLL does to keep its resources: load its own file once more.
    HMODULE again = LoadLibraryW(name);
    EXPECT_EQ(again, module);
    HMODULE bare = LoadLibraryW(L"zr80testmodule"); // ".dll" added, found in the module folder
    EXPECT_EQ(bare, module);
    EXPECT_EQ(GetModuleHandleW(L"ZR80TESTMODULE.DLL"), module);
    EXPECT_EQ(Events(), "A"); // DllMain ran once

    // Three loads succeeded (by path, by reported name, by bare name), so three releases are due;
    // GetModuleHandleW adds no reference. The first two leave the events at "A" and the third
    // makes them "AD".
    EXPECT_TRUE(FreeLibrary(bare));
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_EQ(Events(), "A");
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(Events(), "AD"); // detach only at the last release

    // From here the handle is only a stale value: the name query and a further release must both
    // refuse it.
    SetLastError(kSentinel);
    EXPECT_EQ(GetModuleFileNameW(module, name, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(FreeLibrary(module));
}

TEST_F(Modules, ProcAddressByName) {
    HMODULE module = LoadLibraryW(AsWide(path));
    ASSERT_NE(module, nullptr);
    auto answer = reinterpret_cast<int(WINAPI*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "TestModuleAnswer")));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    SetLastError(kSentinel);
    EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    FreeLibrary(module);
}

TEST_F(Modules, MissingModulesFail) {
    for (const WCHAR* name : {L"nosuchmodule.dll", L"/nonexistent/zr80rend.dll", L""}) {
        SetLastError(kSentinel);
        EXPECT_EQ(LoadLibraryW(name), nullptr) << ToUtf8(name);
        // Just the change is checked, not which code is set.
        EXPECT_NE(GetLastError(), kSentinel);
    }
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
}

TEST_F(Modules, FileNameTruncatesLikeWindows) {
    HMODULE module = LoadLibraryW(AsWide(path));
    ASSERT_NE(module, nullptr);
    // Length in UTF-16 units without the terminator. With full + 1 units the path fits and the
    // last error stays untouched. With exactly full units, one goes to the terminator, full - 1
    // are copied and the result equals the size passed, which marks truncation.
    const DWORD full = static_cast<DWORD>(path.size());
    struct Case {
        DWORD size;
        DWORD result;
        DWORD error; // kSentinel: untouched
        size_t copied;
    };
    const Case cases[] = {
        {full + 1, full, kSentinel, full},
        {full, full, ERROR_INSUFFICIENT_BUFFER, full - 1},
        {1, 1, ERROR_INSUFFICIENT_BUFFER, 0},
        {0, 0, ERROR_INSUFFICIENT_BUFFER, 0},
    };
    for (const Case& c : cases) {
        // The largest size passed is full + 1, so the path may have at most MAX_PATH + 1 units.
        WCHAR name[MAX_PATH + 2];
        // The filler makes a missing terminator visible, as '#' would then follow in the compared
        // text.
        for (WCHAR& ch : name)
            ch = L'#';
        SetLastError(kSentinel);
        EXPECT_EQ(GetModuleFileNameW(module, name, c.size), c.result) << c.size;
        EXPECT_EQ(GetLastError(), c.error) << c.size;
        // With size 0 nothing is written, not even a terminator, so the buffer must not be read as
        // a string.
        if (c.size > 0) {
            EXPECT_EQ(ToUtf8(name), ToUtf8(AsWide(path)).substr(0, c.copied)) << c.size;
        }
    }
    FreeLibrary(module);
}

} // namespace
