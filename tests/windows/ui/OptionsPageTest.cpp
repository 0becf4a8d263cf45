// The Options page on the real zr80ui.dll templates: its two lists, the
// Defaults button, the density a model without that choice keeps, and
// read-only use.

#include "DocumentSheet.h"
#include "OptionsPageIds.h"
#include "DriverFolder.h"
#include "Environment.h"
#include "OptionsPage.h"
#include "PageSheet.h"
#include "Screenshot.h"
#include "UserActions.h"

#include "DevModeHolder.h"
#include "ResourceModule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Reads the list straight from the combo box, in index order. If the control is missing or is no
// combo box, the count comes back as 0 or -1, the loop does not run and the result is empty.
std::vector<std::string> Entries(HWND page, int listId) {
    std::vector<std::string> entries;
    const int count = static_cast<int>(SendDlgItemMessageW(page, listId, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // CB_GETLBTEXT is not told how large the buffer is, so an entry may have at most 63
        // characters and its terminator.
        WCHAR text[64] = {};
        SendDlgItemMessageW(page, listId, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        entries.push_back(user::Utf8(reinterpret_cast<const wchar_t*>(text)));
    }
    return entries;
}

// The text of entry 0 of the density list, which is also the stored density 0; HighContrast() is
// entry and value 1.
std::string Photo() {
    return JapaneseUi() ? "フォト" : "Photo";
}
std::string HighContrast() {
    return JapaneseUi() ? "ハイコントラスト" : "High Contrast";
}
// Entry 4 of the sharpness list, stored as 4. The space in front is part of the text and is
// compared with it.
std::string Normal() {
    return JapaneseUi() ? " 0 : ノーマル" : " 0 : Normal";
}

class OptionsPageTest : public testing::Test {
protected:
    // Runs before each test, and again for each row of a table-driven test, so it has to bring the
    // settings back to their defaults whatever the row before it stored.
    void SetUp() override {
        ASSERT_NE(ui, nullptr);
        ResourceModule::Set(ui);
        holder.BuildDefaults();
        Settings().modelIndex = 1;
        record.holder = &holder;
        options.SetHolder(&holder);
    }

    PrivateDevMode& Settings() { return *holder.DevMode(); }

    HWND Open() {
        // The new sheet is built before the assignment destroys the old one, so a test that opens
        // several must close each with OK or Cancel first.
        sheet = std::make_unique<PageSheet>(ui, std::vector<PropertyPage*>{&options}, &record);
        if (sheet->Open() != 1)
            return nullptr;
        return sheet->Host().Page(0);
    }

    // The order of these members matters: the initialisers run from top to bottom, so the folder
    // must exist before the DLL is loaded from it, and the holder needs the loaded module.
    // Destruction runs the other way, so the sheet goes before the page, record and holder it was
    // given.
    DriverFolder folder{"options-page", {{"zr80ui.dll", "zr80ui.DLL"}}};
    HMODULE ui = folder.LoadUi();
    DevModeHolder holder{ui, static_cast<HANDLE>(nullptr)};
    DocumentSheet record;
    OptionsPage options;
    std::unique_ptr<PageSheet> sheet;
};

TEST_F(OptionsPageTest, ListsBothDensitiesAndEightSharpnessSteps) {
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Entries(page, IDC_OPTIONS_DENSITY),
              (std::vector<std::string>{Photo(), HighContrast()}));
    // The position in the list is the value stored in the settings: 0 is "none", 1 is "-3 : Soft",
    // 4 is " 0 : Normal" and 7 is " 3 : Hard". Reordering the entries would change the meaning of
    // settings already stored.
    const std::vector<std::string> sharpness =
        JapaneseUi() ? std::vector<std::string>{"なし",          "-3 : ソフト", "-2", "-1",
                                                " 0 : ノーマル", " 1",          " 2", " 3 : ハード"}
                     : std::vector<std::string>{"none",        "-3 : Soft", "-2", "-1",
                                                " 0 : Normal", " 1",        " 2", " 3 : Hard"};
    EXPECT_EQ(Entries(page, IDC_OPTIONS_SHARPNESS), sharpness);
    EXPECT_EQ(user::Selection(page, IDC_OPTIONS_DENSITY), Photo());
    EXPECT_EQ(user::Selection(page, IDC_OPTIONS_SHARPNESS), Normal());
    EXPECT_TRUE(user::IsEnabled(page, IDC_OPTIONS_DENSITY));
    EXPECT_FALSE(SaveScreenshot(sheet->Host().Sheet(), "options-" + UiLanguageTag()).empty());
    EXPECT_TRUE(sheet->Host().PressCancel());
}

// Closing with OK without touching anything stores what was there.
TEST_F(OptionsPageTest, PicksAreStoredOnlyByApplyAndUntouchedValuesStay) {
    // The picks are list indexes. 0 is a real entry, as the last row shows by going from 7 and 1
    // to 0 and 0, so "not touched" has to be -1.
    struct Case {
        SHORT sharpness, density;
        int pickSharpness, pickDensity; // -1: not touched
        SHORT storedSharpness, storedDensity;
    } cases[] = {
        {4, 0, -1, -1, 4, 0}, {0, 1, -1, -1, 0, 1}, {7, 1, -1, -1, 7, 1},
        {4, 0, 2, 1, 2, 1},   {7, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sharpness " << c.sharpness << " density " << c.density
                                        << " picks " << c.pickSharpness << "," << c.pickDensity);
        SetUp();
        Settings().sharpness = c.sharpness;
        Settings().density = c.density;
        HWND page = Open();
        ASSERT_NE(page, nullptr);
        if (c.pickSharpness >= 0) {
            ASSERT_TRUE(user::PickListEntry(page, IDC_OPTIONS_SHARPNESS, c.pickSharpness));
        }
        if (c.pickDensity >= 0) {
            ASSERT_TRUE(user::PickListEntry(page, IDC_OPTIONS_DENSITY, c.pickDensity));
        }
        // A pick lives only in the control until OK: in the row that picks entry 2, the setting is
        // still 4 here and becomes 2 below.
        EXPECT_EQ(Settings().sharpness, c.sharpness);
        EXPECT_TRUE(sheet->Host().PressOK());
        EXPECT_EQ(sheet->SetResults(), 1);
        EXPECT_EQ(Settings().sharpness, c.storedSharpness);
        EXPECT_EQ(Settings().density, c.storedDensity);
    }
}

TEST_F(OptionsPageTest, DefaultsShowPhotoAndNormalAndAreStoredByApply) {
    // Both values differ from the defaults of 4 and 0, so that the effect of the button can be
    // seen in the lists and in the settings.
    Settings().sharpness = 7;
    Settings().density = 1;
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    // Filling the lists at opening must not count as a change, so there is nothing to apply yet.
    EXPECT_FALSE(sheet->Host().PressApply());
    ASSERT_TRUE(user::Click(page, IDC_OPTIONS_DEFAULTS));
    EXPECT_EQ(user::Selection(page, IDC_OPTIONS_DENSITY), Photo());
    EXPECT_EQ(user::Selection(page, IDC_OPTIONS_SHARPNESS), Normal());
    // The button changes only what the lists show; the settings follow at Apply.
    EXPECT_EQ(Settings().sharpness, 7);
    EXPECT_EQ(Settings().density, 1);
    EXPECT_TRUE(sheet->Host().PressApply());
    EXPECT_EQ(Settings().sharpness, 4);
    EXPECT_EQ(Settings().density, 0);
    EXPECT_TRUE(sheet->Host().PressCancel());
}

// A density of -1 marks a model that prints in one mode only: it shows as
// High Contrast and survives picks, Defaults and Apply.
TEST_F(OptionsPageTest, ADensityOfMinusOneIsNeverOverwritten) {
    // -1 is no list index, so the page has to choose an entry to show for it and must not write
    // that entry's index back.
    Settings().density = -1;
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(user::Selection(page, IDC_OPTIONS_DENSITY), HighContrast());
    ASSERT_TRUE(user::Click(page, IDC_OPTIONS_DEFAULTS));
    EXPECT_EQ(user::Selection(page, IDC_OPTIONS_DENSITY), HighContrast());
    EXPECT_EQ(user::Selection(page, IDC_OPTIONS_SHARPNESS), Normal());
    // The sharpness was already at its default and the density does not move, so it is the click
    // on Defaults itself that makes Apply available, not a different value.
    EXPECT_TRUE(sheet->Host().PressApply());
    EXPECT_EQ(Settings().density, -1);
    EXPECT_EQ(Settings().sharpness, 4);
    // The built-in model has the choice, so the list itself stays usable.
    ASSERT_TRUE(user::PickListEntry(page, IDC_OPTIONS_DENSITY, 0));
    // Photo is selected at this point, and OK would store 0 for a model that has the choice; here
    // the -1 stays.
    EXPECT_TRUE(sheet->Host().PressOK());
    EXPECT_EQ(Settings().density, -1);
}

TEST_F(OptionsPageTest, ReadOnlySheetDisablesEveryControl) {
    // Set before Open(), because the page receives the record when the sheet is created.
    record.canChange = FALSE;
    Settings().sharpness = 2;
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    for (int id : {IDC_OPTIONS_DENSITY_LABEL, IDC_OPTIONS_DENSITY, IDC_OPTIONS_SHARPNESS_LABEL,
                   IDC_OPTIONS_SHARPNESS, IDC_OPTIONS_DEFAULTS}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(user::IsEnabled(page, id));
    }
    // Sharpness 2 is not the default, so "-2" shows that a disabled list is still filled from the
    // settings.
    EXPECT_EQ(user::Selection(page, IDC_OPTIONS_SHARPNESS), "-2");
    EXPECT_FALSE(user::Click(page, IDC_OPTIONS_DEFAULTS));
    EXPECT_FALSE(
        SaveScreenshot(sheet->Host().Sheet(), "options-read-only-" + UiLanguageTag()).empty());
    EXPECT_TRUE(sheet->Host().PressCancel());
}

} // namespace
