// A DEVMODE crossing between the x86 and the x64 build: a 32-bit application
// printing to the 64-bit driver hands it settings our 32-bit zr80ui wrote, and
// the other way round. Each build writes its default and a changed DEVMODE
// beside the program; given the other build's folder (ZR80_DEVMODE_FROM), it
// merges what the other build wrote and must keep every byte.
#include <windows.h>
#include <winddiui.h>

#include "PrivateDevMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using DrvConvertDevModeFn = decltype(&DrvConvertDevMode);

// No printer of this name is installed in the test prefix: the interface DLL
// answers with its own defaults, the same on both builds.
wchar_t kPrinter[] = L"Photo Printer";

DrvConvertDevModeFn Convert() {
    static const DrvConvertDevModeFn fn = [] {
        HMODULE ui = LoadLibraryW(L"zr80ui.dll");
        return ui ? reinterpret_cast<DrvConvertDevModeFn>(
                        reinterpret_cast<void*>(GetProcAddress(ui, "DrvConvertDevMode")))
                  : nullptr;
    }();
    return fn;
}

Bytes Of(const PrivateDevMode& dm) {
    const auto* p = reinterpret_cast<const unsigned char*>(&dm);
    return Bytes(p, p + sizeof(dm));
}

PrivateDevMode Defaults() {
    PrivateDevMode out{};
    LONG size = sizeof(out);
    EXPECT_TRUE(Convert()(kPrinter, nullptr, &out.dm, &size, CDM_DRIVER_DEFAULT));
    return out;
}

// The spooler's CDM_CONVERT: the caller's settings merged over our defaults.
PrivateDevMode Merge(const Bytes& in) {
    PrivateDevMode src{};
    EXPECT_EQ(in.size(), sizeof(src));
    std::memcpy(&src, in.data(), std::min(in.size(), sizeof(src)));
    PrivateDevMode out = Defaults();
    LONG size = sizeof(out);
    EXPECT_TRUE(Convert()(kPrinter, &src.dm, &out.dm, &size, CDM_CONVERT));
    return out;
}

// Where two DEVMODEs first differ, or -1: a byte offset says which field
// crossed wrongly, where a dump of 2336 bytes would not.
long FirstDifference(const Bytes& a, const Bytes& b) {
    if (a == b) return -1;
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return static_cast<long>(i);
    }
    return static_cast<long>(n);
}

std::string Folder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << "cannot write " << path;
}

Bytes Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    EXPECT_TRUE(f.good()) << "cannot read " << path;
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The two DEVMODEs this build hands over: its defaults, and settings a user
// changed on the public and the private side, as our own merge keeps them.
struct Written {
    const char* name;
    Bytes bytes;
};

std::vector<Written> MadeHere() {
    PrivateDevMode changed = Defaults();
    changed.dm.dmFields |= DM_ORIENTATION | DM_COPIES;
    changed.dm.dmOrientation = DMORIENT_LANDSCAPE;
    changed.dm.dmCopies = 3;
    changed.sharpness = 2;
    PrivateDevMode merged = Merge(Of(changed));
    EXPECT_EQ(merged.dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(merged.dm.dmCopies, 3);
    EXPECT_EQ(merged.sharpness, 2);
    return {{"default", Of(Defaults())}, {"changed", Of(merged)}};
}

TEST(DevModeCrossingTest, OwnDevModesSurviveOwnMerge) {
    ASSERT_NE(Convert(), nullptr);
    for (const Written& w : MadeHere()) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(FirstDifference(Of(Merge(w.bytes)), w.bytes), -1);
        Write(Folder() + "devmode-" + w.name + ".bin", w.bytes);
    }
}

// The other build's DEVMODE is merged byte for byte, and equals the one this
// build makes from the same settings: the packed layout is one on both.
TEST(DevModeCrossingTest, OtherBuildsDevModesMergeUnchanged) {
    const char* from = std::getenv("ZR80_DEVMODE_FROM");
    if (from == nullptr || *from == '\0') {
        GTEST_SKIP() << "no other build's folder given (ZR80_DEVMODE_FROM)";
    }
    ASSERT_NE(Convert(), nullptr);
    std::string folder = std::string(from) + "/";
    for (const Written& w : MadeHere()) {
        SCOPED_TRACE(w.name);
        Bytes theirs = Read(folder + "devmode-" + w.name + ".bin");
        ASSERT_EQ(theirs.size(), sizeof(PrivateDevMode));
        EXPECT_EQ(FirstDifference(Of(Merge(theirs)), theirs), -1) << "our merge changed theirs";
        EXPECT_EQ(FirstDifference(theirs, w.bytes), -1) << "theirs differs from ours";
    }
}

} // namespace
