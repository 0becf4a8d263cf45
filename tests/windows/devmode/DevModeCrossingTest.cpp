// A DEVMODE crossing between the x86 and the x64 build: a 32-bit application
// printing to the 64-bit driver hands it settings our 32-bit zr80ui wrote, and
// the other way round. Each build writes its default and a changed DEVMODE
// beside the program; given the other build's folder (ZR80_DEVMODE_FROM), it
// merges what the other build wrote and must keep every byte, through
// DrvConvertDevMode and DrvDocumentPropertySheets, and the render DLL's
// device set-up (DrvEnablePDEV) makes of it the device it makes of its own.
#include <windows.h>
#include <winddi.h>
#include <winddiui.h>

#include "DriverInstance.h"
#include "PrivateDevMode.h"
#include "RenderDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using DrvConvertDevModeFn = decltype(&DrvConvertDevMode);
using DrvDocumentPropertySheetsFn = decltype(&DrvDocumentPropertySheets);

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

DrvDocumentPropertySheetsFn DocumentProperties() {
    static const DrvDocumentPropertySheetsFn fn = [] {
        HMODULE ui = LoadLibraryW(L"zr80ui.dll");
        return ui ? reinterpret_cast<DrvDocumentPropertySheetsFn>(reinterpret_cast<void*>(
                        GetProcAddress(ui, "DrvDocumentPropertySheets")))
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

// DocumentProperties without a prompt: the caller's DEVMODE in, ours out,
// into a buffer filled with a pattern so that a byte left unwritten shows.
PrivateDevMode ThroughDocumentProperties(const Bytes& in) {
    PrivateDevMode src{};
    EXPECT_EQ(in.size(), sizeof(src));
    std::memcpy(&src, in.data(), std::min(in.size(), sizeof(src)));
    PrivateDevMode out;
    std::memset(&out, 0xA5, sizeof out);
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.pszPrinterName = kPrinter;
    header.pdmIn = &src.dm;
    header.pdmOut = &out.dm;
    header.cbOut = sizeof out;
    header.fMode = DM_IN_BUFFER | DM_OUT_BUFFER;
    EXPECT_EQ(DocumentProperties()(nullptr, reinterpret_cast<LPARAM>(&header)), 1);
    return out;
}

// The render DLL's device set-up. Wine's GDI has no engine, so the render
// core, compiled for this architecture as the DLL links it, runs here with
// the few engine services the set-up calls played below; its device
// description and tables come from the real zr80rend.dll beside the program.
struct Device {
    Bytes settings; // the instance's fields up to its pointers: what the DEVMODE made
    Bytes gdiInfo;  // what GDI is told of the device, but for its pointers
    LONG copies = 0;
    SHORT sharpness = 0;
    LONG rotated = -1;
};

Device SetUpDevice(const Bytes& in) {
    static const HMODULE render = [] {
        HMODULE module = LoadLibraryW(L"zr80rend.dll");
        SetDriverInstance(module);
        return module;
    }();
    Device out;
    EXPECT_NE(render, nullptr) << "no zr80rend.dll beside the program";
    PrivateDevMode dm{};
    EXPECT_EQ(in.size(), sizeof(dm));
    std::memcpy(&dm, in.data(), std::min(in.size(), sizeof(dm)));
    GDIINFO gdi{};
    DEVINFO info{};
    DHPDEV pdev = DrvEnablePDEV(&dm.dm, nullptr, 0, nullptr, sizeof gdi,
                                reinterpret_cast<ULONG*>(&gdi), sizeof info, &info, nullptr,
                                nullptr, nullptr);
    EXPECT_NE(pdev, nullptr);
    if (pdev == nullptr) return out;
    const auto* device = reinterpret_cast<const RenderDevice*>(pdev);
    const auto* first = reinterpret_cast<const unsigned char*>(device);
    const auto* last = reinterpret_cast<const unsigned char*>(&device->flags);
    out.settings.assign(first, last);
    // GDIINFO ends in three halftone pattern pointers, wider on x64; the
    // fields around them are the same on both builds, and the driver gives
    // no patterns.
    const auto* g = reinterpret_cast<const unsigned char*>(&gdi);
    out.gdiInfo.assign(g, g + offsetof(GDIINFO, pHTPatA));
    for (ULONG field : {gdi.flShadeBlend, gdi.ulPhysicalPixelCharacteristics,
                        gdi.ulPhysicalPixelGamma}) {
        const auto* f = reinterpret_cast<const unsigned char*>(&field);
        out.gdiInfo.insert(out.gdiInfo.end(), f, f + sizeof field);
    }
    EXPECT_TRUE(gdi.pHTPatA == nullptr && gdi.pHTPatB == nullptr && gdi.pHTPatC == nullptr);
    out.copies = device->copies;
    out.sharpness = device->sharpness;
    out.rotated = device->rotated;
    DrvDisablePDEV(pdev);
    return out;
}

Bytes Joined(const Device& d) {
    Bytes all = d.settings;
    all.insert(all.end(), d.gdiInfo.begin(), d.gdiInfo.end());
    return all;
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
    ASSERT_NE(DocumentProperties(), nullptr);
    for (const Written& w : MadeHere()) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(FirstDifference(Of(Merge(w.bytes)), w.bytes), -1);
        EXPECT_EQ(FirstDifference(Of(ThroughDocumentProperties(w.bytes)), w.bytes), -1);
        Write(Folder() + "devmode-" + w.name + ".bin", w.bytes);
    }
}

// Our device set-up takes the settings of our own DEVMODEs, and writes what
// it made of each for the other build to compare with.
TEST(DevModeCrossingTest, OwnDeviceSetUpTakesTheSettings) {
    std::vector<Written> made = MadeHere();
    Device defaults = SetUpDevice(made[0].bytes);
    Device changed = SetUpDevice(made[1].bytes);
    ASSERT_FALSE(defaults.settings.empty());
    ASSERT_FALSE(changed.settings.empty());
    EXPECT_EQ(defaults.copies, 1);
    EXPECT_EQ(changed.copies, 3);
    EXPECT_EQ(changed.sharpness, 2);
    EXPECT_NE(changed.rotated, defaults.rotated) << "landscape did not reach the device";
    EXPECT_EQ(FirstDifference(Joined(SetUpDevice(made[1].bytes)), Joined(changed)), -1)
        << "the same DEVMODE made another device";
    Write(Folder() + "device-default.bin", Joined(defaults));
    Write(Folder() + "device-changed.bin", Joined(changed));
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
        EXPECT_EQ(FirstDifference(Of(ThroughDocumentProperties(theirs)), theirs), -1)
            << "DrvDocumentPropertySheets changed theirs";
        EXPECT_EQ(FirstDifference(theirs, w.bytes), -1) << "theirs differs from ours";
    }
}

// Our device set-up makes of the other build's DEVMODE the device it makes
// of ours, and the device the other build's set-up made of it: the same
// page, copies and settings, and the same GDIINFO, byte for byte.
TEST(DevModeCrossingTest, OtherBuildsDevModesMakeTheSameDevice) {
    const char* from = std::getenv("ZR80_DEVMODE_FROM");
    if (from == nullptr || *from == '\0') {
        GTEST_SKIP() << "no other build's folder given (ZR80_DEVMODE_FROM)";
    }
    std::string folder = std::string(from) + "/";
    for (const Written& w : MadeHere()) {
        SCOPED_TRACE(w.name);
        Bytes theirs = Read(folder + "devmode-" + w.name + ".bin");
        ASSERT_EQ(theirs.size(), sizeof(PrivateDevMode));
        Bytes device = Joined(SetUpDevice(theirs));
        ASSERT_FALSE(device.empty());
        EXPECT_EQ(FirstDifference(device, Joined(SetUpDevice(w.bytes))), -1)
            << "their DEVMODE made another device than ours";
        EXPECT_EQ(FirstDifference(device, Read(folder + "device-" + w.name + ".bin")), -1)
            << "their build made another device of it";
    }
}

} // namespace

// The engine services the device set-up calls, which Wine's GDI lacks. The
// default palette is only handed to GDI, so any distinct handle stands for it.
extern "C" HPALETTE APIENTRY EngCreatePalette(ULONG, ULONG, ULONG*, FLONG, FLONG, FLONG) {
    static int palette;
    return reinterpret_cast<HPALETTE>(&palette);
}
extern "C" BOOL APIENTRY EngDeletePalette(HPALETTE) {
    return TRUE;
}
extern "C" BOOL APIENTRY EngDeleteSurface(HSURF) {
    return TRUE;
}
extern "C" VOID APIENTRY EngFreeModule(HANDLE module) {
    FreeLibrary(static_cast<HMODULE>(module));
}
