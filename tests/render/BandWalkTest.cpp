// The six job hooks called one by one, as GDI calls them, on a band bitmap of
// the test's own height: where each band lies, when a page is finished, and
// what the hooks answer outside a document or after the printer failed.
#include <gtest/gtest.h>

#include <hosted/Engine.h>
#include <hosted/Faults.h>
#include <hosted/Resources.h>

#include <vector>

#include "PrintJobFixture.h"

namespace {

using namespace printjob;

template <typename Fn> Fn Export(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// One device of the driver with a band bitmap of `rows` rows, the hooks
// reached through the DLL's exports.
class DriverSession {
public:
    DriverSession(const PrivateDevMode& job, LONG rows, hosted::WriteFault fault = {}) {
        ResetPrinter(fault);
        module = LoadLibraryW(L"zr80rend.dll");
        startDoc = Export<PFN_DrvStartDoc>(module, "DrvStartDoc");
        startPage = Export<PFN_DrvStartPage>(module, "DrvStartPage");
        startBanding = Export<PFN_DrvStartBanding>(module, "DrvStartBanding");
        nextBand = Export<PFN_DrvNextBand>(module, "DrvNextBand");
        sendPage = Export<PFN_DrvSendPage>(module, "DrvSendPage");
        endDoc = Export<PFN_DrvEndDoc>(module, "DrvEndDoc");
        auto enablePDEV = Export<PFN_DrvEnablePDEV>(module, "DrvEnablePDEV");
        auto completePDEV = Export<PFN_DrvCompletePDEV>(module, "DrvCompletePDEV");
        disablePDEV = Export<PFN_DrvDisablePDEV>(module, "DrvDisablePDEV");
        std::u16string name(kPrinter, kPrinter + sizeof kPrinter - 1);
        OpenPrinterW(reinterpret_cast<LPWSTR>(name.data()), &printer, nullptr);
        hdev = hosted::CreateDevice();
        HSURF patterns[6] = {};
        DEVINFO devInfo = {};
        dhpdev = enablePDEV(const_cast<DEVMODEW*>(&job.dm), nullptr, 6, patterns, sizeof gdi,
                            reinterpret_cast<ULONG*>(&gdi), sizeof devInfo, &devInfo, hdev,
                            reinterpret_cast<LPWSTR>(name.data()), printer);
        completePDEV(dhpdev, hdev);
        SIZEL size = {LONG(gdi.ulHorzRes), rows};
        bitmap = reinterpret_cast<HSURF>(EngCreateBitmap(size, 0, BMF_24BPP, 0, nullptr));
        SURFOBJ* locked = EngLockSurface(bitmap);
        band = *locked;
        EngUnlockSurface(locked);
        band.dhpdev = dhpdev;
    }
    ~DriverSession() {
        EngDeleteSurface(bitmap);
        disablePDEV(dhpdev);
        hosted::DeleteDevice(hdev);
        ClosePrinter(printer);
        FreeLibrary(module);
    }

    bool Ready() const { return dhpdev != nullptr && band.pvBits != nullptr; }
    uint64_t Written() const { return hosted::SpoolerBytesWritten(kPrinter); }

    // Walks a whole page and returns the band origins the driver gave.
    std::vector<POINTL> Walk() {
        std::vector<POINTL> origins;
        POINTL at = {};
        EXPECT_TRUE(startBanding(&band, &at));
        while (!(at.x == -1 && at.y == -1) && origins.size() < 10000) {
            origins.push_back(at);
            EXPECT_TRUE(nextBand(&band, &at));
        }
        return origins;
    }

    SURFOBJ band = {};
    GDIINFO gdi = {};
    PFN_DrvStartDoc startDoc;
    PFN_DrvStartPage startPage;
    PFN_DrvStartBanding startBanding;
    PFN_DrvNextBand nextBand;
    PFN_DrvSendPage sendPage;
    PFN_DrvEndDoc endDoc;

private:
    HMODULE module = nullptr;
    HANDLE printer = nullptr;
    HDEV hdev = nullptr;
    DHPDEV dhpdev = nullptr;
    HSURF bitmap = nullptr;
    PFN_DrvDisablePDEV disablePDEV;
};

PrivateDevMode Plain() {
    return JobDevMode([](PrivateDevMode& dm) { dm.sharpness = 0; });
}

// 3134 rows of A4 portrait, walked with band bitmaps of several heights.
TEST(BandWalk, BandsRunFromTheBottomOfThePageToTheTop) {
    struct Case {
        LONG rows;
        LONG firstY;
        size_t bands;
    } cases[] = {
        {136, 3128, 24}, // the driver's own band height: a 6-row band at the bottom
        {1567, 1567, 2}, // an exact multiple: no partial band
        {3134, 0, 1},    // the page is one band
        {4000, 0, 1},    // a bitmap taller than the page
    };
    for (const Case& c : cases) {
        DriverSession session(Plain(), c.rows);
        ASSERT_TRUE(session.Ready());
        ASSERT_TRUE(session.startDoc(&session.band, nullptr, 1));
        ASSERT_TRUE(session.startPage(&session.band));
        std::vector<POINTL> origins = session.Walk();
        ASSERT_EQ(origins.size(), c.bands) << c.rows << " rows";
        EXPECT_EQ(origins.front().y, c.firstY);
        for (size_t i = 0; i < origins.size(); ++i) {
            EXPECT_EQ(origins[i].x, 0);
            EXPECT_EQ(origins[i].y, c.firstY - LONG(i) * c.rows) << "band " << i;
        }
        // The last DrvNextBand finished the page; DrvSendPage adds nothing.
        uint64_t expected = 512 + 64; // page header and ESC P
        for (size_t i = 0; i < origins.size(); ++i) {
            const uint64_t raster = 2508ull * (i == 0 ? 3134 - c.firstY : c.rows);
            expected += 3 * (64 + raster + (64 - raster % 64) % 64);
        }
        const uint64_t afterWalk = session.Written();
        EXPECT_EQ(afterWalk, expected) << c.rows << " rows";
        EXPECT_TRUE(session.sendPage(&session.band));
        EXPECT_TRUE(session.endDoc(&session.band, 0));
        EXPECT_EQ(session.Written(), afterWalk);
    }
}

// GDI may end the document without sending the page; the page still goes out,
// with the bands that were done.
TEST(BandWalk, EndDocFinishesAPendingPage) {
    DriverSession session(Plain(), 136);
    ASSERT_TRUE(session.Ready());
    ASSERT_TRUE(session.startDoc(&session.band, nullptr, 1));
    POINTL at = {};
    ASSERT_TRUE(session.startBanding(&session.band, &at));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(session.nextBand(&session.band, &at));
    }
    EXPECT_EQ(session.Written(), 512u); // only the header so far
    ASSERT_TRUE(session.endDoc(&session.band, 0));
    // Three bands of each plane: 6, 136 and 136 rows, then ESC P.
    const uint64_t band6 = 64 + 15048 + 56, band136 = 64 + 341088 + 32;
    EXPECT_EQ(session.Written(), 512 + 3 * (band6 + 2 * band136) + 64);
}

TEST(BandWalk, HooksOutsideADocumentAreRefusedQuietly) {
    DriverSession session(Plain(), 136);
    ASSERT_TRUE(session.Ready());
    POINTL at = {};
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(session.startPage(&session.band));
    EXPECT_FALSE(session.startBanding(&session.band, &at));
    EXPECT_FALSE(session.nextBand(&session.band, &at));
    EXPECT_FALSE(session.sendPage(&session.band));
    EXPECT_FALSE(session.endDoc(&session.band, 0));
    EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
    EXPECT_EQ(session.Written(), 0u);

    // A surface that belongs to no device of ours.
    SURFOBJ foreign = session.band;
    std::vector<BYTE> junk(65536, 0);
    foreign.dhpdev = reinterpret_cast<DHPDEV>(junk.data());
    SetLastError(0);
    EXPECT_FALSE(session.startDoc(&foreign, nullptr, 1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_FALSE(session.nextBand(&foreign, &at));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// After a short write in the page header the walk goes on (the bands are
// still taken and freed) but nothing more is written and every hook says
// FALSE; the next document starts healthy again.
TEST(BandWalk, AShortWriteFailsEveryLaterHookOfTheDocument) {
    const size_t blocksBefore = hosted::LiveGlobalBlocks();
    {
        DriverSession session(Plain(), 136, {hosted::WriteFault::Short, 200});
        ASSERT_TRUE(session.Ready());
        ASSERT_TRUE(session.startDoc(&session.band, nullptr, 1));
        POINTL at = {};
        EXPECT_FALSE(session.startBanding(&session.band, &at));
        EXPECT_EQ(at.y, 3128);
        int bands = 1;
        while (!(at.x == -1 && at.y == -1) && bands < 100) {
            EXPECT_FALSE(session.nextBand(&session.band, &at));
            ++bands;
        }
        EXPECT_EQ(bands, 25); // the whole walk, ending with (-1, -1)
        EXPECT_FALSE(session.sendPage(&session.band));
        EXPECT_FALSE(session.startPage(&session.band));
        EXPECT_FALSE(session.endDoc(&session.band, 0));
        EXPECT_EQ(session.Written(), 200u);

        EXPECT_TRUE(session.startDoc(&session.band, nullptr, 2));
        EXPECT_TRUE(session.startPage(&session.band));
        EXPECT_TRUE(session.endDoc(&session.band, 0));
    }
    EXPECT_EQ(hosted::LiveGlobalBlocks(), blocksBefore);
}

// A damaged DLL without one of its colour tables prints nothing of the page
// and fails the job, instead of a sheet in wrong colours.
TEST(BandWalk, APageWithoutItsColourTablesIsNotPrinted) {
    const size_t blocksBefore = hosted::LiveGlobalBlocks();
    hosted::HideResource("zr80rend.dll", 2000, 119);
    {
        DriverSession session(Plain(), 136);
        ASSERT_TRUE(session.Ready());
        ASSERT_TRUE(session.startDoc(&session.band, nullptr, 1));
        POINTL at = {};
        EXPECT_FALSE(session.startBanding(&session.band, &at));
        while (!(at.x == -1 && at.y == -1)) {
            EXPECT_FALSE(session.nextBand(&session.band, &at));
        }
        EXPECT_FALSE(session.sendPage(&session.band));
        EXPECT_FALSE(session.endDoc(&session.band, 0));
        EXPECT_EQ(session.Written(), 0u);
    }
    hosted::ShowAllResources();
    EXPECT_EQ(hosted::LiveGlobalBlocks(), blocksBefore);
}

// A page that cannot keep one of its bands, or cannot be sharpened as asked,
// is not the page the application drew: from that band on every hook says
// FALSE, nothing after the page header is written (not even a print
// command), the next document starts healthy, and nothing leaks. The
// allocations are counted from the start of the walk: per band a node and its
// three planes, and once the 24 bands are kept, the sharpening's stores.
TEST(BandWalk, APageThatLostMemoryFailsTheJob) {
    struct Case {
        const char* what;
        int sharpness;
        bool everyAllocation;
        unsigned nth;
        int firstFalseBand; // 1 = the DrvNextBand of the bottom band
    } cases[] = {
        {"third plane of the bottom band", 0, false, 4, 1},
        {"node of the second band", 0, false, 5, 2},
        {"every band", 0, true, 1, 1},
        {"the sharpening's stores", 4, false, 4 * 24 + 1, 24},
        {"the sharpening's line memory", 4, false, 4 * 24 + 3, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t blocksBefore = hosted::LiveGlobalBlocks();
        {
            DriverSession session(
                JobDevMode([&](PrivateDevMode& dm) { dm.sharpness = SHORT(c.sharpness); }), 136);
            ASSERT_TRUE(session.Ready());
            ASSERT_TRUE(session.startDoc(&session.band, nullptr, 1));
            POINTL at = {};
            ASSERT_TRUE(session.startBanding(&session.band, &at));
            if (c.everyAllocation) {
                hosted::FailAllocationsFrom(c.nth);
            } else {
                hosted::FailNthAllocation(c.nth);
            }
            int band = 0;
            while (!(at.x == -1 && at.y == -1) && band < 100) {
                ++band;
                EXPECT_EQ(session.nextBand(&session.band, &at), band < c.firstFalseBand)
                    << "band " << band;
            }
            hosted::ResetAllocationFaults();
            EXPECT_EQ(band, 24);
            EXPECT_FALSE(session.sendPage(&session.band));
            EXPECT_FALSE(session.endDoc(&session.band, 0));
            EXPECT_EQ(session.Written(), 512u) << "the page header only";

            EXPECT_TRUE(session.startDoc(&session.band, nullptr, 2));
            EXPECT_TRUE(session.startPage(&session.band));
            EXPECT_TRUE(session.endDoc(&session.band, 0));
        }
        EXPECT_EQ(hosted::LiveGlobalBlocks(), blocksBefore);
    }
}

} // namespace
