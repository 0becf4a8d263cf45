// The document property sheet through zr80ui's export, played by the test's
// common property-sheet UI on a printer installed in Wine's spooler: the
// reasons, the pages added, what reaches pdmOut on OK and Cancel, the input
// DEVMODE, read-only sheets and pages the UI refuses.

#include "DriverFolder.h"
#include "PaperPageIds.h"
#include "OptionsPageIds.h"
#include "DriverInstall.h"
#include "Environment.h"
#include "Screenshot.h"
#include "SheetHost.h"
#include "UserActions.h"

#include "PrivateDevMode.h"

#include <winddiui.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Opens the document sheet on an installed printer, picks entries as a user would, and compares
// the output buffer byte for byte. The printer is installed once for the suite; each test then
// loads the export, opens the printer, copies its stored settings and fills out with kUntouched,
// so any write that changes a byte shows. SheetHost is handed the address of header, so a test
// adjusts header first, then opens or initialises the host, acts on the pages and closes it.
constexpr BYTE kUntouched = 0xA5;

// The language tag gives each UI language a printer name of its own.
std::string PrinterName() {
    return "ZR8000D Sheet Test " + UiLanguageTag();
}

class DocumentSheetTest : public testing::Test {
protected:
    // The outcome is kept in static members and asserted in SetUp, so each test reports the reason
    // for a failed installation. The printer is added only if the driver went in, so the error
    // text comes from the step that failed.
    static void SetUpTestSuite() {
        std::string error;
        installed = driverinstall::InstallDriver(DriverFolder::BuiltFiles() + "\\", &error) &&
                    driverinstall::AddDriverPrinter(PrinterName(), &error);
        installError = error;
    }
    static void TearDownTestSuite() { driverinstall::RemoveDriverPrinter(PrinterName()); }

    void SetUp() override {
        ASSERT_TRUE(installed) << installError;
        ASSERT_TRUE(folder.Ready());
        sheets = reinterpret_cast<SheetHost::SheetFunction>(
            reinterpret_cast<void*>(folder.Export("DrvDocumentPropertySheets")));
        ASSERT_NE(sheets, nullptr);
        ASSERT_TRUE(
            OpenPrinterW(const_cast<LPWSTR>(user::Wide(PrinterName()).c_str()), &printer, nullptr));
        ASSERT_TRUE(StoredSettings(&stored));
        std::memset(&out, kUntouched, sizeof(out));
        header.cbSize = sizeof(header);
        header.hPrinter = printer;
        header.pdmOut = &out.dm;
        // The size covers the whole PrivateDevMode, not just the public dm part that pdmOut points
        // to.
        header.cbOut = sizeof(out);
        // pdmIn stays null although DM_IN_BUFFER is set; the tests that leave it so expect the
        // sheet to start from the stored settings.
        header.fMode = DM_IN_BUFFER | DM_COPY;
    }
    void TearDown() override {
        // TearDown also runs after SetUp has stopped early, when the printer may not have been
        // opened.
        if (printer != nullptr)
            ClosePrinter(printer);
    }

    // The printer's stored DEVMODE, which the spooler built with our DLL.
    bool StoredSettings(PrivateDevMode* settings) {
        DWORD needed = 0;
        // The first call has no buffer and only yields the size needed; the second fills a buffer
        // of that size.
        GetPrinterW(printer, 2, nullptr, 0, &needed);
        std::vector<BYTE> info(needed);
        if (needed == 0 || !GetPrinterW(printer, 2, info.data(), needed, &needed))
            return false;
        const auto* info2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
        // Checked before the copy, which reads a full PrivateDevMode: a DEVMODE without the
        // driver's signature may be shorter or laid out differently.
        if (!HasDriverSignature(info2->pDevMode))
            return false;
        // pDevMode points into info, so the settings must be copied out before the buffer goes
        // away.
        std::memcpy(settings, info2->pDevMode, sizeof(*settings));
        return true;
    }

    bool OutUntouched() const {
        const auto* bytes = reinterpret_cast<const BYTE*>(&out);
        for (size_t i = 0; i < sizeof(out); ++i)
            if (bytes[i] != kUntouched)
                return false;
        return true;
    }

    static inline bool installed = false;
    static inline std::string installError;
    DriverFolder folder{"document-sheet", {{"zr80ui.dll", "zr80ui.DLL"}}};
    SheetHost::SheetFunction sheets = nullptr;
    HANDLE printer = nullptr;
    PrivateDevMode stored = {};
    PrivateDevMode out = {};
    DOCUMENTPROPERTYHEADER header = {};
};

TEST_F(DocumentSheetTest, WithoutAHeaderEveryReasonFails) {
    for (WORD reason : {PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_GET_INFO_HEADER,
                        PROPSHEETUI_REASON_SET_RESULT, PROPSHEETUI_REASON_DESTROY}) {
        SCOPED_TRACE(reason);
        PROPSHEETUI_INFO info = {};
        info.cbSize = sizeof(info);
        info.Reason = reason;
        // A nonzero start value, so a failing call that touches Result is noticed.
        info.Result = 0x5EED;
        EXPECT_EQ(sheets(&info, 0), 0);
        EXPECT_EQ(info.UserData, 0u);
        EXPECT_EQ(info.Result, 0x5EEDu);
    }
}

TEST_F(DocumentSheetTest, AddsPaperOptionsAndColorAdjustInThatOrder) {
    SheetHost host(sheets, reinterpret_cast<LPARAM>(&header));
    host.Info().Result = 0x5EED;
    ASSERT_EQ(host.Open(), 1);
    EXPECT_EQ(host.Info().Result, 0u);
    EXPECT_NE(host.Info().UserData, 0u);
    ASSERT_EQ(host.PageCount(), 3);
    EXPECT_TRUE(host.Unanswered().empty());
    // The Colour Adjust page is only counted: what it shows is its own test's.
    const char* titles[][2] = {{"Paper", "用紙"}, {"Options", "オプション"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        HWND page = host.Page(i);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(user::Text(page), titles[i][JapaneseUi() ? 1 : 0]);
    }
    HWND paper = host.Page(0);
    EXPECT_EQ(user::Selection(paper, IDC_PAPER_LIST), "A4");
    EXPECT_FALSE(SaveScreenshot(host.Sheet(), "document-sheet-" + UiLanguageTag()).empty());
    EXPECT_EQ(host.Close(), 1);
    // The default caller sends no BEFORE_INIT, so the sequence begins with INIT.
    EXPECT_EQ(host.Reasons(),
              (std::vector<WORD>{PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_GET_INFO_HEADER,
                                 PROPSHEETUI_REASON_DESTROY}));
    // The sheet was closed without OK, so pdmOut must still hold the fill pattern although DM_COPY
    // is set.
    EXPECT_TRUE(OutUntouched());
}

// OK hands the whole record to the caller once per page that reports it;
// without DM_COPY or DM_UPDATE, or with Cancel, pdmOut stays as it was.
TEST_F(DocumentSheetTest, OKWritesTheWholeSettingsWithTheChangeCancelWritesNothing) {
    // ok selects the button and written says whether pdmOut must change. The last row keeps them
    // apart: OK reports CPSUI_OK, but DM_IN_BUFFER alone asks for no output.
    struct Case {
        const char* name;
        DWORD fMode;
        bool ok;
        bool written;
    } cases[] = {
        {"OK, DM_COPY", DM_IN_BUFFER | DM_COPY, true, true},
        {"OK, DM_UPDATE", DM_UPDATE, true, true},
        {"Cancel", DM_IN_BUFFER | DM_COPY, false, false},
        {"OK, DM_IN_BUFFER only", DM_IN_BUFFER, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled again for each case, since the ones before it may have written the buffer.
        std::memset(&out, kUntouched, sizeof(out));
        header.fMode = c.fMode;
        SheetHost host(sheets, reinterpret_cast<LPARAM>(&header));
        ASSERT_EQ(host.Open(), 1);
        HWND options = host.Page(1);
        // The list position equals the stored value: entry 7 must come back as sharpness 7, and
        // entry 1 below as density 1.
        ASSERT_TRUE(user::PickListEntry(options, IDC_OPTIONS_SHARPNESS, 7));
        ASSERT_TRUE(user::PickListEntry(options, IDC_OPTIONS_DENSITY, 1));
        EXPECT_TRUE(c.ok ? host.PressOK() : host.PressCancel());
        EXPECT_EQ(host.Results().empty(), !c.ok);
        if (c.ok) {
            // What the common UI returns to DocumentProperties.
            EXPECT_EQ(host.Info().Result, static_cast<ULONG_PTR>(CPSUI_OK));
        }
        EXPECT_EQ(host.Close(), 1);
        if (!c.written) {
            EXPECT_TRUE(OutUntouched());
            continue;
        }
        // Starting from the stored settings and changing two fields means the memcmp also proves
        // that all the other bytes came through unchanged.
        PrivateDevMode expected = stored;
        expected.sharpness = 7;
        expected.density = 1;
        EXPECT_EQ(std::memcmp(&out, &expected, sizeof(out)), 0);
    }
}

TEST_F(DocumentSheetTest, TheInputDevModeCountsOnlyWithDmInBuffer) {
    // Differs from the stored settings only in sharpness. pdmIn is set in both cases, so the flag
    // alone decides which value is shown: 1 appears as -3, the stored 4 as 0.
    PrivateDevMode in = stored;
    in.sharpness = 1;
    header.pdmIn = &in.dm;
    struct Case {
        DWORD fMode;
        std::string shown;
    } cases[] = {
        {DM_IN_BUFFER | DM_COPY, JapaneseUi() ? "-3 : ソフト" : "-3 : Soft"},
        {DM_COPY, JapaneseUi() ? " 0 : ノーマル" : " 0 : Normal"},
    };
    // The label expected without DM_IN_BUFFER holds only if the printer's stored sharpness is 4.
    ASSERT_EQ(stored.sharpness, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fMode);
        header.fMode = c.fMode;
        SheetHost host(sheets, reinterpret_cast<LPARAM>(&header));
        ASSERT_EQ(host.Open(), 1);
        EXPECT_EQ(user::Selection(host.Page(1), IDC_OPTIONS_SHARPNESS), c.shown);
        EXPECT_TRUE(host.PressCancel());
        EXPECT_EQ(host.Close(), 1);
    }
}

TEST_F(DocumentSheetTest, NoPermissionDisablesThePagesControls) {
    header.fMode = DM_IN_BUFFER | DM_COPY | DM_NOPERMISSION;
    SheetHost host(sheets, reinterpret_cast<LPARAM>(&header));
    ASSERT_EQ(host.Open(), 1);
    HWND paper = host.Page(0);
    EXPECT_FALSE(user::IsEnabled(paper, IDC_PAPER_LIST));
    // The About button is left out of the disabling, so it must work on a read-only sheet as well.
    EXPECT_TRUE(user::IsEnabled(paper, IDC_PAPER_ABOUT));
    HWND options = host.Page(1);
    EXPECT_FALSE(user::IsEnabled(options, IDC_OPTIONS_SHARPNESS));
    EXPECT_FALSE(user::IsEnabled(options, IDC_OPTIONS_DENSITY));
    EXPECT_TRUE(host.PressCancel());
    EXPECT_EQ(host.Close(), 1);
}

// A refused page ends the adding; the sheet still opens with the pages it
// has, and DESTROY frees all three page objects.
TEST_F(DocumentSheetTest, ARefusedPageStopsTheAddingOfTheFollowingOnes) {
    for (int refused : {0, 1, 2}) {
        SCOPED_TRACE(refused);
        SheetHost host(sheets, reinterpret_cast<LPARAM>(&header));
        host.RefusePagesFrom(refused);
        // Init adds the pages without showing them, so the counts can be checked first. With
        // refused = 1, page 0 is accepted and page 1 turned down: PageCount is 1 but two handles
        // were offered.
        ASSERT_EQ(host.Init(), 1);
        EXPECT_EQ(host.PageCount(), refused);
        // The refused page was offered once; none after it.
        EXPECT_EQ(host.PageHandles().size(), static_cast<size_t>(refused + 1));
        EXPECT_NE(host.Info().UserData, 0u);
        // With the first page refused there is nothing to show, so that case goes straight to
        // Close.
        if (refused > 0) {
            ASSERT_NE(host.Show(), nullptr);
            EXPECT_TRUE(host.PressCancel());
        }
        EXPECT_EQ(host.Close(), 1);
    }
}

} // namespace
