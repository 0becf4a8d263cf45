// The device instance and the banding surface through the real zr80rend, as
// GDI reaches them: loaded with LoadLibraryW, hooks from the table that
// DrvEnableDriver hands over, device handles from the hosted engine.
#include <windows.h>
#include <winddi.h>
#include <winspool.h>

#include <hosted/Engine.h>
#include <hosted/Faults.h>
#include <hosted/Resources.h>
#include <hosted/Spooler.h>
#include <hosted/Utf.h>

#include "DevModeHolder.h"
#include "RenderDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace hosted;

// Drives the driver's DDI hooks the way GDI does and checks the page, surface, error codes and
// leftovers they produce. The fixture loads the DLL once per test suite, keeps its hooks in a
// static table, and gives each test a fresh spooler printer and a baseline of live blocks,
// surfaces and palettes. Enable makes a device on a new engine handle and fills the shared gdi and
// devInfo; tests then enable a surface, run page hooks or break something. Teardown runs in
// reverse, surface before device, and ExpectNothingLeft compares the counts with the baseline once
// the test's devices are gone.
constexpr char kPrinter[] = "Photo Room";
constexpr char kDriver[] = "VESTRA ZR8000D(USB)";
// Put into the thread's last error before a hook runs. If it is still there afterwards, the hook
// reported nothing.
constexpr DWORD kUntouched = 0xDEADBEEF;

// A slot stays null when the driver's table has no row for it, so a null here means the hook was
// not offered.
struct Hooks {
    PFN_DrvEnablePDEV enablePDEV = nullptr;
    PFN_DrvResetPDEV resetPDEV = nullptr;
    PFN_DrvCompletePDEV completePDEV = nullptr;
    PFN_DrvDisablePDEV disablePDEV = nullptr;
    PFN_DrvEnableSurface enableSurface = nullptr;
    PFN_DrvDisableSurface disableSurface = nullptr;
    PFN_DrvSendPage sendPage = nullptr;
    PFN_DrvStartPage startPage = nullptr;
    PFN_DrvStartDoc startDoc = nullptr;
    PFN_DrvEndDoc endDoc = nullptr;
    PFN_DrvNextBand nextBand = nullptr;
    PFN_DrvStartBanding startBanding = nullptr;
    PFN_DrvStretchBlt stretchBlt = nullptr;
};

// Function pointers travel as one generic type; void (*)() is the neutral
// form to cast through.
template <typename T, typename F> T FunctionAs(F f) {
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(f));
}
// The slot's own type picks the cast, so nothing checks that a row's index fits the slot. Each
// case in HooksOf must pair the two correctly, or a hook is called with the wrong signature.
template <typename T> void Take(T& slot, PFN pfn) {
    slot = FunctionAs<T>(pfn);
}

// Asks the module for its hook table as GDI does and sorts the rows by index. If the export is
// absent or the call fails, every slot is null, which SetUpTestSuite detects through stretchBlt.
Hooks HooksOf(HMODULE module) {
    Hooks h;
    auto enable = FunctionAs<PFN_DrvEnableDriver>(GetProcAddress(module, "DrvEnableDriver"));
    DRVENABLEDATA data = {};
    if (enable == nullptr || !enable(DDI_DRIVER_VERSION_NT5, sizeof(data), &data)) {
        return h;
    }
    // The rows may come in any order, and an index without a case is skipped, so the driver can
    // offer further hooks without disturbing these tests.
    for (ULONG i = 0; i < data.c; ++i) {
        const DRVFN& row = data.pdrvfn[i];
        switch (row.iFunc) {
        case INDEX_DrvEnablePDEV:
            Take(h.enablePDEV, row.pfn);
            break;
        case INDEX_DrvResetPDEV:
            Take(h.resetPDEV, row.pfn);
            break;
        case INDEX_DrvCompletePDEV:
            Take(h.completePDEV, row.pfn);
            break;
        case INDEX_DrvDisablePDEV:
            Take(h.disablePDEV, row.pfn);
            break;
        case INDEX_DrvEnableSurface:
            Take(h.enableSurface, row.pfn);
            break;
        case INDEX_DrvDisableSurface:
            Take(h.disableSurface, row.pfn);
            break;
        case INDEX_DrvSendPage:
            Take(h.sendPage, row.pfn);
            break;
        case INDEX_DrvStartPage:
            Take(h.startPage, row.pfn);
            break;
        case INDEX_DrvStartDoc:
            Take(h.startDoc, row.pfn);
            break;
        case INDEX_DrvEndDoc:
            Take(h.endDoc, row.pfn);
            break;
        case INDEX_DrvNextBand:
            Take(h.nextBand, row.pfn);
            break;
        case INDEX_DrvStartBanding:
            Take(h.startBanding, row.pfn);
            break;
        case INDEX_DrvStretchBlt:
            Take(h.stretchBlt, row.pfn);
            break;
        }
    }
    return h;
}

// Copies n raw bytes, which must all be readable. It serves both to turn a DEVMODE into the blob
// the spooler stores and to compare whole records, where gtest can then print the bytes that
// differ.
std::vector<BYTE> Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const BYTE*>(p);
    return std::vector<BYTE>(b, b + n);
}

// What GDI gets for one paper and orientation at 314 dpi and 100 %.
struct Page {
    const char* name;
    SHORT paper;
    SHORT orientation;
    // Sizes in millimetres are cut off, not rounded: 2508 dots * 25.4 / 314 is 202.9 and is listed
    // as 202. Landscape swaps the page and paper sizes, and its y offset is the portrait x offset,
    // but its x offset is a value of its own, 333, not the portrait y offset.
    LONG width, height, horzMm, vertMm, offsetX, offsetY, physX, physY, rotated;
    // The stride is three bytes a dot rounded up to a multiple of 4: 3134 * 3 = 9402 becomes 9404.
    // In each row of the table bandRows is the largest multiple of 8 whose band fits in 1,048,576
    // bytes: 136 * 7524 = 1,023,264 fits, 144 * 7524 = 1,083,456 does not. The band count rounds
    // up, so 3134 rows at 136 a band take 24.
    LONG bandRows, bands, stride;
};

const Page kPages[] = {
    {"A4Portrait", 292, 1, 2508, 3134, 202, 253, 37, 197, 2596, 3671, 0, 136, 24, 7524},
    {"A4Landscape", 292, 2, 3134, 2508, 253, 202, 333, 37, 3671, 2596, 1, 104, 25, 9404},
    {"LetterLongPortrait", 293, 1, 2508, 3762, 202, 304, 74, 296, 2670, 4400, 0, 136, 28, 7524},
    {"LetterLongLandscape", 293, 2, 3762, 2508, 304, 202, 333, 74, 4400, 2670, 1, 88, 29, 11288},
};

// The whole GDIINFO of a page; every field not named by the device is 0.
GDIINFO ExpectedGdiInfo(const Page& p) {
    // Starts from zero because the record is compared byte for byte with what the driver wrote
    // over a 0xCD fill; a field the driver leaves alone shows up as a difference.
    GDIINFO g = {};
    g.ulVersion = 0x500;
    g.ulTechnology = DT_RASPRINTER;
    g.ulHorzSize = p.horzMm;
    g.ulVertSize = p.vertMm;
    g.ulHorzRes = p.width;
    g.ulVertRes = p.height;
    g.cBitsPixel = 24;
    g.cPlanes = 1;
    g.ulNumColors = 0x1000000;
    g.ulLogPixelsX = 314;
    g.ulLogPixelsY = 314;
    g.ulAspectX = 314;
    g.ulAspectY = 314;
    g.ulAspectXY = 443;
    g.xStyleStep = 1;
    g.yStyleStep = 1;
    g.denStyleStep = 12;
    g.ptlPhysOffset = {p.offsetX, p.offsetY};
    g.szlPhysSize = {p.physX, p.physY};
    COLORINFO& c = g.ciDevice;
    c.Red = {6380, 3350, 0};
    c.Green = {2345, 6075, 0};
    c.Blue = {1410, 932, 0};
    c.Cyan = {2000, 2450, 0};
    c.Magenta = {5210, 2100, 0};
    c.Yellow = {4750, 5100, 0};
    c.AlignmentWhite = {3127, 3290, 0};
    c.RedGamma = c.GreenGamma = c.BlueGamma = 12500;
    c.MagentaInCyanDye = 585;
    c.YellowInCyanDye = 120;
    c.MagentaInYellowDye = 10000;
    g.ulPrimaryOrder = 4;
    g.ulHTPatternSize = 17;
    g.ulHTOutputFormat = 6;
    return g;
}

class DeviceTest : public ::testing::Test {
protected:
    // Runs once for DeviceTest and again for the parameterized suite derived from it. The hooks
    // are read anew each time because addresses from an earlier load do not outlive its
    // FreeLibrary.
    static void SetUpTestSuite() {
        module = LoadLibraryW(hosted::AsWide(u"zr80rend.dll"));
        ASSERT_NE(module, nullptr);
        hooks = HooksOf(module);
        ASSERT_NE(hooks.stretchBlt, nullptr);
    }
    static void TearDownTestSuite() { FreeLibrary(module); }

    void SetUp() override {
        SpoolerReset();
        SetStored({});
        // The counts are taken with the printer already open, so whatever SetStored keeps alive
        // belongs to the baseline and is not mistaken for a leak.
        blocks = hosted::LiveGlobalBlocks();
        surfaces = hosted::LiveSurfaceCount();
        palettes = hosted::LivePaletteCount();
    }
    void TearDown() override {
        // Hidden resources and armed faults are global to the hosted engine, not to the fixture.
        // Clearing them here, even after a failed assertion, keeps them from reaching the next
        // test.
        hosted::ShowAllResources();
        hosted::ResetAllocationFaults();
        hosted::FailEngineCreation(hosted::EngineObject::Bitmap, 0);
        hosted::FailEngineCreation(hosted::EngineObject::Palette, 0);
        if (printer != nullptr) {
            ClosePrinter(printer);
        }
        // Engine handles outlive the devices bound to them and are collected here, so a test only
        // has to disable its devices.
        for (HDEV h : hdevs) {
            hosted::DeleteDevice(h);
        }
    }

    // A device handle as GDI makes one per device context.
    HDEV NewHdev() {
        hdev = hosted::CreateDevice();
        hdevs.push_back(hdev);
        return hdev;
    }

    // The printer, with the DEVMODE the spooler stores for it (or none).
    void SetStored(std::vector<BYTE> stored) {
        // Replaces the whole printer, so a handle a test copied earlier is stale afterwards. An
        // empty vector means that no DEVMODE is stored. The assertions require this method to
        // return void.
        if (printer != nullptr) {
            ClosePrinter(printer);
        }
        SpoolerReset();
        PrinterSetup setup;
        setup.name = kPrinter;
        setup.driverName = kDriver;
        setup.devMode = std::move(stored);
        ASSERT_TRUE(SpoolerAddPrinter(setup));
        ASSERT_TRUE(SpoolerSetSink(kPrinter, SinkKind::Memory));
        const std::u16string name = hosted::ToUtf16(kPrinter);
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(hosted::AsWide(name)), &printer, nullptr));
    }

    // This driver's DEVMODE for a paper and orientation, as the user
    // interface would hand it over.
    PrivateDevMode Own(SHORT paper, SHORT orientation) {
        // Needs an open printer, so tests that go on without one call this first. The result is a
        // copy, because the holder that owns the record ends with this call.
        DevModeHolder holder(module, printer);
        holder.BuildDefaults();
        PrivateDevMode in = *holder.DevMode();
        // Only the two flagged fields are offered to the merge; the rest of the record keeps the
        // defaults it was built with.
        in.dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
        in.dm.dmPaperSize = paper;
        in.dm.dmOrientation = orientation;
        holder.Merge(&in.dm);
        return *holder.DevMode();
    }

    // Creates a device as GDI would: a new engine handle, enable, bind, then complete. A null pdm
    // leaves the settings to the printer's stored DEVMODE or the defaults. When enable fails, the
    // handle stays unbound and null is returned, so callers check the result before using gdi or
    // devInfo.
    DHPDEV Enable(DEVMODEW* pdm) {
        // The pattern makes a byte the driver did not write differ from the expected zero.
        std::memset(&gdi, 0xCD, sizeof(gdi));
        std::memset(&devInfo, 0xCD, sizeof(devInfo));
        NewHdev();
        DHPDEV dhpdev =
            hooks.enablePDEV(pdm, nullptr, 0, nullptr, sizeof(gdi), reinterpret_cast<ULONG*>(&gdi),
                             sizeof(devInfo), &devInfo, hdev, nullptr, printer);
        if (dhpdev != nullptr) {
            hosted::BindDevice(hdev, dhpdev);
            hooks.completePDEV(dhpdev, hdev);
        }
        return dhpdev;
    }

    // Compares with the counts from SetUp rather than with zero, and for equality, so releasing
    // too much fails as well as releasing too little. Call it only after each device the test made
    // has been disabled.
    void ExpectNothingLeft() {
        EXPECT_EQ(hosted::LiveGlobalBlocks(), blocks);
        EXPECT_EQ(hosted::LiveSurfaceCount(), surfaces);
        EXPECT_EQ(hosted::LivePaletteCount(), palettes);
    }

    static HMODULE module;
    static Hooks hooks;
    HANDLE printer = nullptr;
    // Enable replaces this on each call, so a test with two devices finds only the second one's
    // handle here.
    HDEV hdev = nullptr; // the newest
    std::vector<HDEV> hdevs;
    // Holds nothing meaningful until Enable has run, and is overwritten by the next Enable.
    GDIINFO gdi;
    DEVINFO devInfo;
    size_t blocks = 0;
    int surfaces = 0;
    int palettes = 0;
};

HMODULE DeviceTest::module = nullptr;
Hooks DeviceTest::hooks;

// ---------------------------------------------------------------------------
// Capabilities from every kind of DEVMODE

enum class Input { Null, Foreign, Garbage, Own };

struct CapabilityCase {
    Page page;
    Input input;
};

// gtest finds this by argument type and prints the page's name in place of the raw bytes of the
// case.
void PrintTo(const CapabilityCase& c, std::ostream* os) {
    *os << c.page.name;
}

class Capabilities : public DeviceTest, public ::testing::WithParamInterface<CapabilityCase> {};

// The same page must come out whichever way the settings arrive. Each input puts the right paper
// and orientation in a different place, and whatever else is supplied is either absent or
// misleading.
TEST_P(Capabilities, ReportThePageOfTheResolvedSettings) {
    const Page& page = GetParam().page;
    PrivateDevMode own = Own(page.paper, page.orientation);
    std::vector<BYTE> pdm;
    switch (GetParam().input) {
    case Input::Null:
        // With no DEVMODE passed in, the stored one is the only source of the page.
        SetStored(Bytes(&own, sizeof(own)));
        break;
    case Input::Foreign: {
        // Another driver's DEVMODE decides only the orientation; the paper is
        // the printer's.
        const PrivateDevMode stored = Own(page.paper, 1);
        // For A4Landscape the printer stores paper 292 in portrait while the foreign record asks
        // for 293 in landscape. The expected page is 3134 x 2508, the stored paper turned by the
        // foreign orientation. The portrait cases show only that the foreign paper is ignored.
        SetStored(Bytes(&stored, sizeof(stored)));
        DEVMODEW foreign = own.dm;
        // The version and the zero extra size mark the record as another driver's. Only the public
        // part is copied, so there is no private data behind it to read.
        foreign.dmDriverVersion = 0x0400;
        foreign.dmDriverExtra = 0;
        foreign.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
        foreign.dmPaperSize = page.paper == 292 ? 293 : 292;
        pdm = Bytes(&foreign, sizeof(foreign));
        break;
    }
    case Input::Garbage:
        SetStored(Bytes(&own, sizeof(own)));
        // A full-size record of nonsense: its length alone must not make it count as ours, and the
        // stored settings have to win.
        pdm.assign(sizeof(PrivateDevMode), 0xA5);
        break;
    case Input::Own:
        // The printer still has no stored DEVMODE from SetUp, so the page can come only from the
        // record passed in.
        pdm = Bytes(&own, sizeof(own));
        break;
    }
    DHPDEV dhpdev = Enable(pdm.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(pdm.data()));
    ASSERT_NE(dhpdev, nullptr);

    const GDIINFO expected = ExpectedGdiInfo(page);
    // The main fields are compared one by one first, so a failure names the field; the byte
    // comparison after them covers the rest of the record.
    EXPECT_EQ(gdi.ulHorzRes, ULONG(page.width));
    EXPECT_EQ(gdi.ulVertRes, ULONG(page.height));
    EXPECT_EQ(gdi.ulHorzSize, ULONG(page.horzMm));
    EXPECT_EQ(gdi.ulVertSize, ULONG(page.vertMm));
    EXPECT_EQ(gdi.ptlPhysOffset.x, page.offsetX);
    EXPECT_EQ(gdi.ptlPhysOffset.y, page.offsetY);
    EXPECT_EQ(gdi.szlPhysSize.cx, page.physX);
    EXPECT_EQ(gdi.szlPhysSize.cy, page.physY);
    EXPECT_EQ(Bytes(&gdi, sizeof(gdi)), Bytes(&expected, sizeof(expected)));
    const RenderDevice& device = *AsDevice(dhpdev);
    EXPECT_EQ(device.rotated, page.rotated);
    EXPECT_EQ(device.paperId, page.paper);
    // The device keeps the portrait size even for a landscape page; only rotated and the reported
    // resolution turn.
    EXPECT_EQ(device.portraitWidth, 2508);
    EXPECT_EQ(device.portraitHeight, page.paper == 292 ? 3134 : 3762);

    // The banding surface for that page.
    HSURF hsurf = hooks.enableSurface(dhpdev);
    ASSERT_NE(hsurf, nullptr);
    SURFOBJ* so = EngLockSurface(hsurf);
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->sizlBitmap.cx, page.width);
    EXPECT_EQ(so->sizlBitmap.cy, page.bandRows);
    // A negative delta means the rows are stored bottom-up, so the top row of the band lies last
    // in memory.
    EXPECT_EQ(so->lDelta, -page.stride);
    EXPECT_EQ(so->cjBits, ULONG(page.stride * page.bandRows));
    EXPECT_EQ(so->iBitmapFormat, ULONG(BMF_24BPP));
    EXPECT_EQ(so->dhpdev, dhpdev);
    // Checks the table against itself: (3134 + 135) / 136 = 24 in whole numbers.
    EXPECT_EQ((page.height + page.bandRows - 1) / page.bandRows, page.bands);
    hosted::SurfaceInfo info = {};
    ASSERT_TRUE(hosted::QuerySurface(hsurf, &info));
    EXPECT_TRUE(info.banding);
    // Equality, not a mask test: a further hook bit would make GDI send this surface's other
    // drawing calls to the driver.
    EXPECT_EQ(info.hooks, FLONG(HOOK_STRETCHBLT));
    EXPECT_EQ(info.hdev, hdev);
    EngUnlockSurface(so);

    hooks.disableSurface(dhpdev);
    hooks.disablePDEV(dhpdev);
    ClosePrinter(printer);
    // Keeps TearDown from closing the handle a second time.
    printer = nullptr;
    ExpectNothingLeft();
}

// Four pages by four inputs give sixteen cases.
std::vector<CapabilityCase> AllCapabilityCases() {
    std::vector<CapabilityCase> cases;
    for (const Page& page : kPages) {
        for (Input input : {Input::Null, Input::Foreign, Input::Garbage, Input::Own}) {
            cases.push_back({page, input});
        }
    }
    return cases;
}

std::string CapabilityCaseName(const ::testing::TestParamInfo<CapabilityCase>& info) {
    static const char* const inputs[] = {"Null", "Foreign", "Garbage", "Own"};
    // gtest needs names that are unique and free of spaces, such as A4LandscapeForeign; page and
    // input together give that.
    return std::string(info.param.page.name) + inputs[static_cast<int>(info.param.input)];
}

INSTANTIATE_TEST_SUITE_P(Pages, Capabilities, ::testing::ValuesIn(AllCapabilityCases()),
                         CapabilityCaseName);

TEST_F(DeviceTest, DevInfoNamesTheFontsDitherAndANewPalette) {
    DHPDEV dhpdev = Enable(nullptr);
    ASSERT_NE(dhpdev, nullptr);
    DEVINFO expected = {};
    expected.lfDefaultFont.lfCharSet = DEFAULT_CHARSET;
    expected.lfAnsiVarFont.lfCharSet = DEFAULT_CHARSET;
    expected.lfAnsiVarFont.lfPitchAndFamily = VARIABLE_PITCH;
    expected.lfAnsiFixFont.lfCharSet = DEFAULT_CHARSET;
    expected.lfAnsiFixFont.lfPitchAndFamily = FIXED_PITCH;
    expected.iDitherFormat = BMF_24BPP;
    // The handle's value cannot be known beforehand, so it is taken over from the result and the
    // byte comparison covers everything else. The palette query below proves that the handle is
    // real.
    expected.hpalDefault = devInfo.hpalDefault;
    EXPECT_EQ(Bytes(&devInfo, sizeof(devInfo)), Bytes(&expected, sizeof(expected)));
    hosted::PaletteInfo palette = {};
    ASSERT_TRUE(hosted::QueryPalette(devInfo.hpalDefault, &palette));
    EXPECT_EQ(palette.mode, ULONG(PAL_BGR));
    hooks.disablePDEV(dhpdev);
    ExpectNothingLeft();
}

TEST_F(DeviceTest, HalfScaleDoublesTheSizeNotTheDots) {
    PrivateDevMode own = Own(292, 1);
    own.dm.dmFields = DM_SCALE;
    own.dm.dmScale = 50;
    DHPDEV dhpdev = Enable(&own.dm);
    ASSERT_NE(dhpdev, nullptr);
    // The resolution scales with the percentage, 314 * 50 / 100 = 157, while the dots stay the
    // same. The size follows from both: 2508 * 25.4 / 157 = 405.8, cut to 405.
    EXPECT_EQ(gdi.ulLogPixelsX, 157u);
    EXPECT_EQ(gdi.ulLogPixelsY, 157u);
    EXPECT_EQ(gdi.ulHorzSize, 405u);
    EXPECT_EQ(gdi.ulVertSize, 507u);
    EXPECT_EQ(gdi.ulHorzRes, 2508u);
    EXPECT_EQ(gdi.ulVertRes, 3134u);
    hooks.disablePDEV(dhpdev);
}

// A stored DEVMODE of ours is taken as it stands, so it alone can bring
// values the device cannot divide by or describe a page with. The device
// then reports the nearest valid setting.
TEST_F(DeviceTest, DamagedStoredSettingsGiveTheNearestValidPage) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each one damages
        // a valid record, so the damage is all that sets a case apart.
        void (*damage)(PrivateDevMode&);
        // At a scale of 2000 the resolution is 314 * 20 = 6280 and the width 2508 * 25.4 / 6280 =
        // 10.1 mm, listed as 10. Zero and negative scales are expected to give the same result as
        // 100.
        ULONG logPixels, horzMm, width;
    };
    const Case cases[] = {
        {"zero scale", [](PrivateDevMode& d) { d.dm.dmScale = 0; }, 314, 202, 2508},
        {"negative scale", [](PrivateDevMode& d) { d.dm.dmScale = -50; }, 314, 202, 2508},
        {"large scale", [](PrivateDevMode& d) { d.dm.dmScale = 2000; }, 6280, 10, 2508},
        // 0.2 mm would truncate to 0, which nobody can divide by.
        {"largest scale", [](PrivateDevMode& d) { d.dm.dmScale = 32767; }, 102888, 1, 2508},
        {"printable 32767 x 32767",
         [](PrivateDevMode& d) { d.printableWidth = d.printableHeight = 32767; }, 314, 202, 2508},
        {"zero x resolution", [](PrivateDevMode& d) { d.dm.dmPrintQuality = 0; }, 314, 202, 2508},
        {"negative y resolution", [](PrivateDevMode& d) { d.dm.dmYResolution = -1; }, 314, 202,
         2508},
        {"zero width", [](PrivateDevMode& d) { d.printableWidth = 0; }, 314, 202, 2508},
        {"negative height", [](PrivateDevMode& d) { d.printableHeight = -3; }, 314, 202, 2508},
        {"zero paper", [](PrivateDevMode& d) { d.dm.dmPaperWidth = 0; }, 314, 202, 2508},
        {"unknown paper",
         [](PrivateDevMode& d) {
             // Takes away both the known paper id and the width, so neither can supply the page by
             // itself.
             d.paperId = 7;
             d.printableWidth = 0;
         },
         314, 202, 2508},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's damaged record first, so that Own builds its defaults on a
        // printer without one.
        SetStored({});
        PrivateDevMode stored = Own(292, 1);
        c.damage(stored);
        SetStored(Bytes(&stored, sizeof(stored)));
        DHPDEV dhpdev = Enable(nullptr);
        ASSERT_NE(dhpdev, nullptr);
        EXPECT_EQ(gdi.ulLogPixelsX, c.logPixels);
        EXPECT_EQ(gdi.ulHorzSize, c.horzMm);
        EXPECT_EQ(gdi.ulHorzRes, c.width);
        // The height and paper size differ between cases and are not listed; what matters for all
        // of them is that GDI gets no zero or negative value.
        EXPECT_GT(gdi.ulVertRes, 0u);
        EXPECT_GT(gdi.szlPhysSize.cx, 0);
        EXPECT_NE(hooks.enableSurface(dhpdev), nullptr);
        hooks.disableSurface(dhpdev);
        hooks.disablePDEV(dhpdev);
    }
}

// Pages other than the shipped ones would come from another paper record; the
// surface follows whatever page the device holds, set here directly.
TEST_F(DeviceTest, SurfaceFollowsThePageItIsGiven) {
    struct Case {
        LONG width, height;
        LONG rows, stride;
    };
    const Case cases[] = {
        {2509, 3134, 136, 7528}, // odd width: the row is padded to 4 bytes
        {2508, 50, 50, 7524},    // shorter than a band: one band, the page's height
        {2508, 136, 136, 7524},
        {4000, 3000, 80, 12000},
    };
    for (const Case& c : cases) {
        // Packs both sizes into one number for the trace: 2509 x 3134 reads 25093134.
        SCOPED_TRACE(c.width * 10000 + c.height);
        DHPDEV dhpdev = Enable(nullptr);
        ASSERT_NE(dhpdev, nullptr);
        RenderDevice* device = reinterpret_cast<RenderDevice*>(dhpdev);
        // Must be set between enabling the device and enabling the surface, because the surface
        // takes its size from the device when it is created.
        device->pageWidth = c.width;
        device->pageHeight = c.height;
        SURFOBJ* so = EngLockSurface(hooks.enableSurface(dhpdev));
        ASSERT_NE(so, nullptr);
        EXPECT_EQ(so->sizlBitmap.cx, c.width);
        EXPECT_EQ(so->sizlBitmap.cy, c.rows);
        EXPECT_EQ(so->lDelta, -c.stride);
        hooks.disableSurface(dhpdev);
        hooks.disablePDEV(dhpdev);
    }
}

TEST_F(DeviceTest, NoPrinterInformationStillDescribesThePrintersPaper) {
    // Built while the printer is still open, since the defaults come through its handle.
    PrivateDevMode own = Own(293, 2);
    ClosePrinter(printer);
    printer = nullptr; // GetPrinterW fails: the DEVMODE alone decides
    DHPDEV dhpdev = Enable(&own.dm);
    ASSERT_NE(dhpdev, nullptr);
    EXPECT_EQ(gdi.ulHorzRes, 3762u);
    EXPECT_EQ(gdi.ulVertRes, 2508u);
    hooks.disablePDEV(dhpdev);
}

TEST_F(DeviceTest, CapsAreCopiedNoFurtherThanEitherRecord) {
    const ULONG full = sizeof(GDIINFO); // 304 bytes on the w32x86 platform
    // Covers a buffer larger than the record, an exact one, a part of it and none at all. The hook
    // is called directly because Enable passes fixed sizes.
    for (ULONG cj : {full + 16, full, 100u, 0u}) {
        SCOPED_TRACE(cj);
        std::vector<BYTE> caps(full + 16, 0xCD);
        std::vector<BYTE> info(sizeof(DEVINFO) + 16, 0xCD);
        NewHdev();
        // The small sizes are passed on unchanged; the two large ones become 16 bytes more than
        // DEVINFO, so this record too is tried both short and long.
        const ULONG cjInfo = cj < sizeof(DEVINFO) ? cj : ULONG(sizeof(DEVINFO) + 16);
        DHPDEV dhpdev = hooks.enablePDEV(
            nullptr, nullptr, 0, nullptr, cj, reinterpret_cast<ULONG*>(caps.data()), cjInfo,
            reinterpret_cast<DEVINFO*>(info.data()), hdev, nullptr, printer);
        ASSERT_NE(dhpdev, nullptr);
        const size_t written = cj < full ? cj : full;
        const GDIINFO expected = ExpectedGdiInfo(kPages[0]);
        // With a size of 0 this compares nothing, and the untouched 0xCD bytes below are the whole
        // check.
        EXPECT_EQ(std::memcmp(caps.data(), &expected, written), 0);
        for (size_t i = written; i < caps.size(); ++i) {
            ASSERT_EQ(caps[i], 0xCD) << "byte " << i;
        }
        const size_t infoWritten = cjInfo < sizeof(DEVINFO) ? cjInfo : sizeof(DEVINFO);
        for (size_t i = infoWritten; i < info.size(); ++i) {
            ASSERT_EQ(info[i], 0xCD) << "DEVINFO byte " << i;
        }
        hooks.disablePDEV(dhpdev);
    }
}

TEST_F(DeviceTest, NoFillPatternsAreOffered) {
    HSURF patterns[3];
    // Filled with a non-null pattern so that a null afterwards must have been written by the
    // driver.
    std::memset(patterns, 0x11, sizeof(patterns));
    NewHdev();
    DHPDEV dhpdev =
        hooks.enablePDEV(nullptr, nullptr, 3, patterns, sizeof(gdi), reinterpret_cast<ULONG*>(&gdi),
                         sizeof(devInfo), &devInfo, hdev, nullptr, printer);
    ASSERT_NE(dhpdev, nullptr);
    for (HSURF p : patterns) {
        EXPECT_EQ(p, nullptr);
    }
    hooks.disablePDEV(dhpdev);
}

// ---------------------------------------------------------------------------
// Failures leave nothing behind

TEST_F(DeviceTest, AllocationFailureAtEachStepOfEnableLeavesNothing) {
    // A trial run counts the allocations of one complete Enable, and the loop then fails each of
    // them in turn. The loop thus adapts when the number of allocations changes.
    const unsigned long start = hosted::AllocationCount();
    DHPDEV probe = Enable(nullptr);
    ASSERT_NE(probe, nullptr);
    const unsigned long used = hosted::AllocationCount() - start;
    hooks.disablePDEV(probe);
    ExpectNothingLeft();
    ASSERT_GE(used, 3u); // list head, instance, settings record

    for (unsigned n = 1; n <= used; ++n) {
        SCOPED_TRACE(n);
        hosted::FailNthAllocation(n);
        DHPDEV dhpdev = Enable(nullptr);
        // The fault is lifted before anything else runs, so that the disable and the checks
        // allocate normally.
        hosted::ResetAllocationFaults();
        // From the third allocation on, either outcome is accepted: no device, or one that
        // describes a usable page. Nothing may be left in either case.
        if (n <= 2) {
            EXPECT_EQ(dhpdev, nullptr); // the list head and the instance itself
        }
        if (dhpdev != nullptr) {
            // A failure the device survives still gives a page to draw on.
            EXPECT_GT(gdi.ulHorzRes, 0u);
            hooks.disablePDEV(dhpdev);
        }
        ExpectNothingLeft();
    }
}

TEST_F(DeviceTest, PaletteFailureFailsTheDevice) {
    hosted::FailEngineCreation(hosted::EngineObject::Palette, 1);
    EXPECT_EQ(Enable(nullptr), nullptr);
    ExpectNothingLeft();
}

// Without its device description the DLL has no page to describe, so GDI
// gets no device rather than one with a made-up page.
TEST_F(DeviceTest, MissingDeviceDescriptionFailsTheDevice) {
    hosted::HideResource("zr80rend.dll", 500, 301);
    EXPECT_EQ(Enable(nullptr), nullptr);
    ExpectNothingLeft();
}

TEST_F(DeviceTest, SurfaceFailuresLeaveNoSurface) {
    DHPDEV dhpdev = Enable(nullptr);
    ASSERT_NE(dhpdev, nullptr);
    hosted::FailEngineCreation(hosted::EngineObject::Bitmap, 1);
    EXPECT_EQ(hooks.enableSurface(dhpdev), nullptr);
    // The device must not remember a surface it failed to create, or a later disable would act on
    // a handle that does not exist.
    EXPECT_EQ(AsDevice(dhpdev)->surface, nullptr);
    EXPECT_EQ(hosted::LiveSurfaceCount(), surfaces);

    // GDI never heard of this device handle, so association fails.
    HDEV stranger = hosted::CreateDevice();
    hosted::DeleteDevice(stranger);
    // Replaces the engine handle the device holds with a dead one. This time the bitmap is created
    // and the step after it fails, so the driver has to delete the bitmap again, which the surface
    // count proves.
    hooks.completePDEV(dhpdev, stranger);
    EXPECT_EQ(hooks.enableSurface(dhpdev), nullptr);
    EXPECT_EQ(AsDevice(dhpdev)->surface, nullptr);
    EXPECT_EQ(hosted::LiveSurfaceCount(), surfaces);
    hooks.disablePDEV(dhpdev);
    ExpectNothingLeft();
}

TEST_F(DeviceTest, DisableFreesAnAbandonedPage) {
    DHPDEV dhpdev = Enable(nullptr);
    ASSERT_NE(dhpdev, nullptr);
    SURFOBJ* so = EngLockSurface(hooks.enableSurface(dhpdev));
    ASSERT_NE(so, nullptr);
    POINTL band = {};
    ASSERT_TRUE(hooks.startDoc(so, nullptr, 1));
    ASSERT_TRUE(hooks.startBanding(so, &band));
    ASSERT_TRUE(hooks.nextBand(so, &band));
    // Shows that the device really holds band data at this point; otherwise the leak check below
    // would prove nothing.
    ASSERT_NE(AsDevice(dhpdev)->bandHead, nullptr);
    // GDI gives up: no end of page, document or surface.
    hooks.disablePDEV(dhpdev);
    ExpectNothingLeft();
}

// ---------------------------------------------------------------------------
// Device checks

TEST_F(DeviceTest, EitherBrokenSignatureIsRefusedByEveryHook) {
    // Enabled first so that hdev belongs to the device whose signature is broken below.
    DHPDEV other = Enable(nullptr);
    ASSERT_NE(other, nullptr);
    DHPDEV dhpdev = Enable(nullptr);
    ASSERT_NE(dhpdev, nullptr);
    HSURF hsurf = hooks.enableSurface(dhpdev);
    ASSERT_NE(hsurf, nullptr);
    SURFOBJ* so = EngLockSurface(hsurf);
    RenderDevice& device = *AsDevice(dhpdev);
    // The reset succeeds while both signatures are intact, so the refusals below come from the
    // broken word alone.
    EXPECT_TRUE(hooks.resetPDEV(dhpdev, other));

    // Breaks one word at a time while the other stays right, so a hook that checks only one of
    // them fails in one of the two rounds. Flipping the same bit again at the end of the round
    // restores the word.
    for (DWORD* word : {&device.signature, &device.signature2}) {
        SCOPED_TRACE(word == &device.signature ? "first" : "last");
        *word ^= 0x100;
        // The hook has already run when its result arrives as the argument, so the last error read
        // here is the hook's. Resetting it afterwards makes the next hook set the error itself
        // instead of inheriting it.
        auto refused = [&](const char* hook, bool failed) {
            EXPECT_TRUE(failed) << hook;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << hook;
            SetLastError(kUntouched);
        };
        POINTL band = {};
        SetLastError(kUntouched);
        refused("DrvResetPDEV old", !hooks.resetPDEV(dhpdev, other));
        refused("DrvResetPDEV new", !hooks.resetPDEV(other, dhpdev));
        // This hook and DrvDisablePDEV return nothing, so their refusal shows in the device: the
        // null handle was not stored, and the surface is still there.
        hooks.completePDEV(dhpdev, nullptr);
        refused("DrvCompletePDEV", device.hdev == hdev);
        hooks.disablePDEV(dhpdev);
        refused("DrvDisablePDEV", device.surface == hsurf);
        refused("DrvEnableSurface", hooks.enableSurface(dhpdev) == nullptr);
        refused("DrvStartDoc", !hooks.startDoc(so, nullptr, 1));
        refused("DrvStartPage", !hooks.startPage(so));
        refused("DrvStartBanding", !hooks.startBanding(so, &band));
        refused("DrvNextBand", !hooks.nextBand(so, &band));
        refused("DrvSendPage", !hooks.sendPage(so));
        refused("DrvEndDoc", !hooks.endDoc(so, 0));
        // Disabling the surface of a device that is not ours is ignored
        // without a word.
        hooks.disableSurface(dhpdev);
        EXPECT_EQ(GetLastError(), kUntouched);
        hosted::SurfaceInfo alive = {};
        // The surface survives the ignored call and is used again in the next round.
        EXPECT_TRUE(hosted::QuerySurface(hsurf, &alive));
        *word ^= 0x100;
    }
    EXPECT_EQ(device.surface, hsurf);
    hooks.disableSurface(dhpdev);
    hooks.disablePDEV(dhpdev);
    hooks.disablePDEV(other);
    // Ordinary teardown works once the signatures are restored, so the refused calls did no
    // half-finished work.
    ExpectNothingLeft();
}

TEST_F(DeviceTest, NullDeviceIsRefused) {
    SetLastError(kUntouched);
    EXPECT_EQ(hooks.enableSurface(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(kUntouched);
    hooks.disablePDEV(nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A 2 x 1 source (black, white) stretched onto one dot: colour on colour
// takes the nearest sample (white), halftone would average to grey.
TEST_F(DeviceTest, StretchOnOurSurfaceIsAlwaysColourOnColour) {
    DHPDEV dhpdev = Enable(nullptr);
    ASSERT_NE(dhpdev, nullptr);
    SURFOBJ* band = EngLockSurface(hooks.enableSurface(dhpdev));
    ASSERT_NE(band, nullptr);
    // Two dots of three bytes, black then white, and two bytes of padding to make the row a
    // multiple of 4.
    BYTE sourceBits[8] = {0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0};
    HBITMAP source = EngCreateBitmap({2, 1}, 8, BMF_24BPP, BMF_TOPDOWN, sourceBits);
    SURFOBJ* src = EngLockSurface(reinterpret_cast<HSURF>(source));
    ASSERT_NE(src, nullptr);
    RECTL to = {0, 0, 1, 1};
    RECTL from = {0, 0, 2, 1};
    auto stretchHalftone = [&]() {
        // A marker that neither mode can produce, so the value returned was written by the
        // stretch.
        static_cast<BYTE*>(band->pvScan0)[0] = 0x42;
        SetLastError(kUntouched);
        EXPECT_TRUE(hooks.stretchBlt(band, src, nullptr, nullptr, nullptr, nullptr, nullptr, &to,
                                     &from, nullptr, HALFTONE));
        // Unlike the page hooks, this one neither fails nor sets an error for a device with a
        // broken signature.
        EXPECT_EQ(GetLastError(), kUntouched);
        return static_cast<BYTE*>(band->pvScan0)[0];
    };
    EXPECT_EQ(stretchHalftone(), 0xFF);

    // For a device that is not ours the caller's mode goes through.
    AsDevice(dhpdev)->signature2 = 0;
    // The average of 0 and 255 is 127.5, which comes out as 0x80. This also proves that the first
    // result was not simply what halftone gives here.
    EXPECT_EQ(stretchHalftone(), 0x80);
    // Has to be restored before the teardown, because the disable hooks leave a device with a
    // broken signature alone.
    AsDevice(dhpdev)->signature2 = kDeviceSignature;

    // The source bitmap counts as a live surface too, so it has to go before the final comparison.
    EngDeleteSurface(reinterpret_cast<HSURF>(source));
    hooks.disableSurface(dhpdev);
    hooks.disablePDEV(dhpdev);
    ExpectNothingLeft();
}

} // namespace
