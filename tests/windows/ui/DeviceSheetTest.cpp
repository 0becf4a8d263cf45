// The printer (device) sheet through the real zr80ui.dll export, played by
// the test's common property-sheet UI: every reason, the one page, results.

#include "DriverFolder.h"
#include "Environment.h"
#include "Screenshot.h"
#include "SheetHost.h"
#include "UserActions.h"

#include <winddiui.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fetches the DrvDevicePropertySheets export in SetUp and lets each test drive it, either directly
// with a hand-built PROPSHEETUI_INFO or through a SheetHost that gets the address of header as its
// LPARAM. The fixture owns header and the printer name it points to, so both outlive the hosts,
// which are locals of the tests. Where a test must see whether the export wrote Result, it first
// sets that field to 0x5EED.
class DeviceSheetTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Ready());
        sheets = reinterpret_cast<SheetHost::SheetFunction>(
            reinterpret_cast<void*>(folder.Export("DrvDevicePropertySheets")));
        ASSERT_NE(sheets, nullptr);
        header.cbSize = sizeof(header);
        header.pszPrinterName = printerName;
    }

    DriverFolder folder{"device-sheet", {{"zr80ui.dll", "zr80ui.DLL"}}};
    SheetHost::SheetFunction sheets = nullptr;
    WCHAR printerName[32] = L"VESTRA ZR8000D(USB)";
    DEVICEPROPERTYHEADER header = {};
};

TEST_F(DeviceSheetTest, WithoutInfoOrHeaderEveryReasonFails) {
    EXPECT_EQ(sheets(nullptr, 0), 0);
    for (WORD reason : {PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_GET_INFO_HEADER,
                        PROPSHEETUI_REASON_SET_RESULT, PROPSHEETUI_REASON_DESTROY}) {
        SCOPED_TRACE(reason);
        // With lParamInit and UserData both zero, INIT has no header to read and the later reasons
        // have no record to work on.
        PROPSHEETUI_INFO info = {};
        info.cbSize = sizeof(info);
        info.Reason = reason;
        // A nonzero start value shows a failing call that clears or sets Result; failure must
        // leave both output fields as they were.
        info.Result = 0x5EED;
        EXPECT_EQ(sheets(&info, 0), 0);
        EXPECT_EQ(info.UserData, 0u);
        EXPECT_EQ(info.Result, 0x5EEDu);
    }
}

TEST_F(DeviceSheetTest, AddsOnePageThatSaysThereIsNothingToSet) {
    for (auto caller : {SheetHost::Caller::Spooler, SheetHost::Caller::CommonUI}) {
        SheetHost host(sheets, reinterpret_cast<LPARAM>(&header), caller);
        // Set before Open, so the zero expected afterwards must have been written while the sheet
        // was opened.
        host.Info().Result = 0x5EED;
        ASSERT_EQ(host.Open(), 1);
        EXPECT_EQ(host.Info().Result, 0u);
        EXPECT_NE(host.Info().UserData, 0u);
        ASSERT_EQ(host.PageCount(), 1);
        EXPECT_TRUE(host.Unanswered().empty());
        // Nothing is filled into the header: the UI keeps its own title.
        EXPECT_EQ(host.Title(), "VESTRA ZR8000D(USB)");

        HWND page = host.Page(0);
        ASSERT_NE(page, nullptr);
        std::string noSetting = JapaneseUi() ? "設定できる項目はありません" : "No setting";
        // FindWindowExW compares the whole window text, so the static control must hold exactly
        // this sentence.
        EXPECT_NE(FindWindowExW(page, nullptr, L"Static", user::Wide(noSetting).c_str()), nullptr);
        // The file name depends only on the language, so a second caller would write the same
        // picture again.
        if (caller == SheetHost::Caller::Spooler) {
            EXPECT_FALSE(SaveScreenshot(host.Sheet(), "printer-sheet-" + UiLanguageTag()).empty());
        }

        EXPECT_EQ(host.Close(), 1);
        std::vector<WORD> reasons = {PROPSHEETUI_REASON_INIT, PROPSHEETUI_REASON_GET_INFO_HEADER,
                                     PROPSHEETUI_REASON_DESTROY};
        // The two callers differ in one step: CommonUI sends BEFORE_INIT ahead of the sequence
        // they share.
        if (caller == SheetHost::Caller::CommonUI)
            reasons.insert(reasons.begin(), PROPSHEETUI_REASON_BEFORE_INIT);
        EXPECT_EQ(host.Reasons(), reasons);
    }
}

TEST_F(DeviceSheetTest, ClosesWithOKCancelOrEscape) {
    struct Way {
        const char* name;
        bool (*close)(SheetHost&);
        bool ok;
    } ways[] = {
        {"OK", [](SheetHost& h) { return h.PressOK(); }, true},
        {"Cancel", [](SheetHost& h) { return h.PressCancel(); }, false},
        {"Escape", [](SheetHost& h) { return h.PressEscape(), true; }, false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        SheetHost host(sheets, reinterpret_cast<LPARAM>(&header));
        ASSERT_EQ(host.Open(), 1);
        EXPECT_TRUE(way.close(host));
        EXPECT_FALSE(host.IsOpen());
        EXPECT_EQ(host.EndedWithOK(), way.ok);
        // Empty even after OK: this page reports no result of its own, unlike the pages of the
        // document sheet.
        EXPECT_TRUE(host.Results().empty());
        EXPECT_EQ(host.Close(), 1);
    }
}

TEST_F(DeviceSheetTest, SetResultPassesTheResultOn) {
    for (LRESULT result : {CPSUI_OK, CPSUI_CANCEL, CPSUI_RESTARTWINDOWS}) {
        SCOPED_TRACE(result);
        SheetHost host(sheets, reinterpret_cast<LPARAM>(&header));
        // Init adds the page without showing the sheet, which is enough to have a page handle to
        // report for.
        ASSERT_EQ(host.Init(), 1);
        ASSERT_EQ(host.PageHandles().size(), 1u);
        // CPSUI_CANCEL is 0, so a cleared Result would look like a passed-on cancel; the start
        // value keeps the two apart.
        host.Info().Result = 0x5EED;
        EXPECT_EQ(host.ReportResult(host.PageHandles()[0], result), 1);
        EXPECT_EQ(host.Info().Result, static_cast<ULONG_PTR>(result));
    }
}

TEST_F(DeviceSheetTest, AnUnknownReasonSucceedsAndChangesNothing) {
    SheetHost host(sheets, reinterpret_cast<LPARAM>(&header));
    ASSERT_EQ(host.Init(), 1);
    // UserData holds what INIT stored for the later reasons. If this call changed it, DESTROY
    // would no longer find its record.
    ULONG_PTR record = host.Info().UserData;
    host.Info().Reason = PROPSHEETUI_REASON_GET_ICON;
    EXPECT_EQ(sheets(&host.Info(), 0), 1);
    EXPECT_EQ(host.Info().UserData, record);
}

TEST_F(DeviceSheetTest, APageTheUiRefusesLeavesTheSheetWorking) {
    SheetHost host(sheets, reinterpret_cast<LPARAM>(&header));
    // Refusing from index 0 turns down the only page, so no sheet window appears, yet opening and
    // closing must still return 1.
    host.RefusePagesFrom(0);
    EXPECT_EQ(host.Open(), 1);
    EXPECT_EQ(host.PageCount(), 0);
    EXPECT_EQ(host.Sheet(), nullptr);
    EXPECT_EQ(host.Close(), 1);
}

} // namespace
