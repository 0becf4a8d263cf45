// The Paper page on the real zr80ui.dll templates: what it shows of the
// settings, how the user's changes are checked and stored, read-only use.

#include "DocumentSheet.h"
#include "PaperPageIds.h"
#include "DriverFolder.h"
#include "Environment.h"
#include "ModalDriver.h"
#include "PageSheet.h"
#include "PaperPage.h"
#include "Screenshot.h"
#include "UserActions.h"

#include "DevModeHolder.h"
#include "ResourceModule.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>

namespace {

// The driver's own paper numbers. They lie above DMPAPER_USER (256), where Windows leaves room for
// device papers, and differ from the standard DMPAPER_A4, which is 9.
constexpr SHORT kA4 = 292;
constexpr SHORT kLetterLong = 293;

// The unit follows the figures without a space, as in "2508x3134dots".
std::string Dots(const char* figures) {
    return std::string(figures) + (JapaneseUi() ? "ドット" : "dots");
}

// Which of the watched edits was last given the focus. GetFocus alone is no
// witness here: a Wine test running beside this one may take the activation
// away from the sheet right after the page set the focus.
class FocusWatch {
public:
    // Subclasses each edit and keeps the watch and the edit's former procedure as window
    // properties. Nothing is undone later, so the sheet must be closed before the watch goes out
    // of scope. An edit may be watched only once: a second watch would record Proc as its own
    // predecessor, and Proc would then call itself without end.
    FocusWatch(HWND page, std::initializer_list<int> editIds) {
        for (int id : editIds) {
            HWND edit = GetDlgItem(page, id);
            SetPropW(edit, L"FocusWatch", reinterpret_cast<HANDLE>(this));
            SetPropW(edit, L"FocusWatchProc",
                     reinterpret_cast<HANDLE>(SetWindowLongPtrW(
                         edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FocusWatch::Proc))));
        }
    }
    // Null until a watched edit receives the focus after the watch was set up.
    HWND Last() const { return last; }

private:
    // A window procedure has no object of its own, so it finds the watch through the edit's
    // property. Every message, WM_SETFOCUS included, is passed on to the former procedure, so the
    // edit goes on working as before.
    static LRESULT CALLBACK Proc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* watch = reinterpret_cast<FocusWatch*>(GetPropW(edit, L"FocusWatch"));
        auto proc = reinterpret_cast<WNDPROC>(GetPropW(edit, L"FocusWatchProc"));
        if (message == WM_SETFOCUS && watch != nullptr)
            watch->last = edit;
        return CallWindowProcW(proc, edit, message, wParam, lParam);
    }

    HWND last = nullptr;
};

// The same name in both languages.
std::string LetterLongName() {
    return "Letter Long";
}

class PaperPageTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(ui, nullptr);
        // The page loads records and strings from the DLL it lives in.
        ResourceModule::Set(ui);
        holder.BuildDefaults();
        PrivateDevMode& dm = Settings();
        dm.modelIndex = 1;
        // The paper is kept in two fields. The page picks the entry to show by dmPaperSize, and OK
        // writes both, so they start out equal here.
        dm.paperId = kA4;
        dm.dm.dmPaperSize = kA4;
        record.holder = &holder;
        paper.SetHolder(&holder);
    }

    PrivateDevMode& Settings() { return *holder.DevMode(); }

    // Opens the page alone in a sheet, as the document sheet sets it up.
    HWND Open() {
        // The old sheet, if there is one, is destroyed only after the new one is built, so each
        // case has to close its sheet before the next call.
        sheet = std::make_unique<PageSheet>(ui, std::vector<PropertyPage*>{&paper}, &record);
        if (sheet->Open() != 1)
            return nullptr;
        return sheet->Host().Page(0);
    }

    // Initialised from top to bottom: the folder, the DLL loaded from it, then the holder that
    // uses the module. The sheet comes last so that it is destroyed before the page and the record
    // it refers to.
    DriverFolder folder{"paper-page", {{"zr80ui.dll", "zr80ui.DLL"}}};
    HMODULE ui = folder.LoadUi();
    DevModeHolder holder{ui, static_cast<HANDLE>(nullptr)};
    DocumentSheet record;
    PaperPage paper;
    std::unique_ptr<PageSheet> sheet;
};

TEST_F(PaperPageTest, ShowsTheSettingsPaperWithItsPrintableDots) {
    struct Case {
        SHORT paperSize;
        std::string entry;
        std::string dots;
    } cases[] = {
        {kA4, "A4", Dots("2508x3134")},
        {kLetterLong, LetterLongName(), Dots("2508x3762")},
        // A size that is none of the model's papers shows the model's first.
        {9, "A4", Dots("2508x3134")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paperSize);
        // Only this field changes from case to case, and Cancel stores nothing, so the loop can do
        // without a new SetUp(). The 9 of the last case is the standard number for A4, but the
        // model lists only its own papers, so "A4" appears there as the first entry and not as a
        // match.
        Settings().dm.dmPaperSize = c.paperSize;
        HWND page = Open();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(SendDlgItemMessageW(page, IDC_PAPER_LIST, CB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(user::Selection(page, IDC_PAPER_LIST), c.entry);
        EXPECT_EQ(user::Text(page, IDC_PAPER_PRINTABLE_SIZE), c.dots);
        EXPECT_EQ(user::Text(page, IDC_PAPER_RESOLUTION), "314ppi");
        EXPECT_EQ(user::Text(page, IDC_PAPER_COPIES_RANGE), "(1-50)");
        EXPECT_EQ(user::Text(page, IDC_PAPER_COPIES), "1");
        EXPECT_EQ(user::Text(page, IDC_PAPER_SCALE), "100");
        EXPECT_TRUE(user::IsChecked(page, IDC_PAPER_PORTRAIT));
        if (c.paperSize == kA4) {
            EXPECT_FALSE(SaveScreenshot(sheet->Host().Sheet(), "paper-" + UiLanguageTag()).empty());
        }
        EXPECT_TRUE(sheet->Host().PressCancel());
    }
}

// The figures follow the paper, not the orientation: the printer always
// prints the sheet the same way round.
TEST_F(PaperPageTest, APickedPaperShowsItsDotsAndIsStoredOnOK) {
    Settings().dm.dmOrientation = DMORIENT_LANDSCAPE;
    // Taken before the sheet opens, to show at the end that storing a paper leaves the set of
    // valid fields as it was.
    const DWORD fields = Settings().dm.dmFields;
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(user::IsChecked(page, IDC_PAPER_LANDSCAPE));
    ASSERT_TRUE(user::PickListEntry(page, IDC_PAPER_LIST, LetterLongName()));
    // Still width by height of the upright sheet although landscape is checked; turned figures
    // would read 3762x2508.
    EXPECT_EQ(user::Text(page, IDC_PAPER_PRINTABLE_SIZE), Dots("2508x3762"));
    EXPECT_TRUE(sheet->Host().PressOK());
    EXPECT_EQ(sheet->SetResults(), 1);
    EXPECT_EQ(Settings().paperId, kLetterLong);
    EXPECT_EQ(Settings().dm.dmPaperSize, kLetterLong);
    EXPECT_EQ(Settings().dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(Settings().dm.dmFields, fields);
}

TEST_F(PaperPageTest, EveryKindOfUserChangeOffersApplyAndIsStored) {
    // Each row gives the whole expected result and not just the field it changes, so a change that
    // spills into another setting fails too. The spin rows move by one from the defaults: copies
    // from 1 to 2, scaling from 100 to 99.
    struct Change {
        const char* name;
        bool (*act)(HWND page);
        SHORT orientation, copies, scale, paperId;
    } changes[] = {
        {"landscape clicked", [](HWND p) { return user::Click(p, IDC_PAPER_LANDSCAPE); },
         DMORIENT_LANDSCAPE, 1, 100, kA4},
        {"paper picked", [](HWND p) { return user::PickListEntry(p, IDC_PAPER_LIST, 1); },
         DMORIENT_PORTRAIT, 1, 100, kLetterLong},
        {"copies typed", [](HWND p) { return user::TypeText(p, IDC_PAPER_COPIES, "12"); },
         DMORIENT_PORTRAIT, 12, 100, kA4},
        {"copies spun up", [](HWND p) { return user::ClickUpDown(p, IDC_PAPER_COPIES_SPIN, true); },
         DMORIENT_PORTRAIT, 2, 100, kA4},
        {"scaling typed", [](HWND p) { return user::TypeText(p, IDC_PAPER_SCALE, "250"); },
         DMORIENT_PORTRAIT, 1, 250, kA4},
        {"scaling spun down",
         [](HWND p) { return user::ClickUpDown(p, IDC_PAPER_SCALE_SPIN, false); },
         DMORIENT_PORTRAIT, 1, 99, kA4},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Apply stores the change of each row, so the next one needs fresh settings.
        SetUp();
        HWND page = Open();
        ASSERT_NE(page, nullptr);
        // Filling the controls at opening is no change of the user's.
        EXPECT_FALSE(sheet->Host().PressApply());
        ASSERT_TRUE(change.act(page));
        // Nothing is stored before Apply.
        EXPECT_EQ(Settings().dm.dmOrientation, DMORIENT_PORTRAIT);
        EXPECT_TRUE(sheet->Host().PressApply());
        EXPECT_EQ(sheet->SetResults(), 1);
        EXPECT_EQ(Settings().dm.dmOrientation, change.orientation);
        EXPECT_EQ(Settings().dm.dmCopies, change.copies);
        EXPECT_EQ(Settings().dm.dmScale, change.scale);
        EXPECT_EQ(Settings().paperId, change.paperId);
        EXPECT_TRUE(sheet->Host().PressCancel());
    }
}

TEST_F(PaperPageTest, CopiesAndScalingOutsideTheirRangesKeepThePage) {
    // Copies run from 1 to 50 and scaling from 25 to 400, both ends included, and the rows lie on
    // the limits and just outside them. Empty text and letters are refused like a number out of
    // range. With "0" and "401" both are wrong and the focus goes to the copies, so these are
    // checked first.
    struct Case {
        const char* copies;
        const char* scale;
        int focus; // 0 when OK closes the sheet
    } cases[] = {
        {"0", "100", IDC_PAPER_COPIES},
        {"51", "100", IDC_PAPER_COPIES},
        {"-1", "100", IDC_PAPER_COPIES},
        {"", "100", IDC_PAPER_COPIES},
        {"x", "100", IDC_PAPER_COPIES},
        {"1", "24", IDC_PAPER_SCALE},
        {"1", "401", IDC_PAPER_SCALE},
        {"1", "", IDC_PAPER_SCALE},
        {"0", "401", IDC_PAPER_SCALE},
        {"1", "25", 0},
        {"50", "400", 0},
        {"7", "100", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("copies '") + c.copies + "', scaling '" + c.scale + "'");
        SetUp();
        HWND page = Open();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(user::TypeText(page, IDC_PAPER_COPIES, c.copies));
        ASSERT_TRUE(user::TypeText(page, IDC_PAPER_SCALE, c.scale));
        // Away from the edits, so that the page's move to one is seen.
        SetFocus(GetDlgItem(page, IDC_PAPER_LIST));
        // Set up after the typing and the move to the list, so that it records only where the page
        // itself puts the focus.
        FocusWatch focus(page, {IDC_PAPER_COPIES, IDC_PAPER_SCALE});
        // True even when the page refuses the values, so whether the sheet closed is asked
        // separately.
        EXPECT_TRUE(sheet->Host().PressOK());
        // An accepted sheet is gone together with its edits, so this branch ends before the checks
        // that need the page's windows. These rows hold plain numbers, which atoi can turn into
        // the expected values.
        if (c.focus == 0) {
            EXPECT_FALSE(sheet->Host().IsOpen());
            EXPECT_EQ(sheet->SetResults(), 1);
            EXPECT_EQ(Settings().dm.dmCopies, atoi(c.copies));
            EXPECT_EQ(Settings().dm.dmScale, atoi(c.scale));
            continue;
        }
        ASSERT_TRUE(sheet->Host().IsOpen());
        EXPECT_EQ(sheet->SetResults(), 0);
        // A refused value stores nothing, not even the other edit's valid one: the settings keep
        // the defaults of 1 and 100.
        EXPECT_EQ(Settings().dm.dmCopies, 1);
        EXPECT_EQ(Settings().dm.dmScale, 100);
        HWND edit = GetDlgItem(page, c.focus);
        EXPECT_EQ(focus.Last(), edit);
        // Start values that no full selection can have, so the check fails if the edit does not
        // answer. The whole text must be selected, ready to be typed over: 0 to 3 for "401", and 0
        // to 0 for the empty text.
        DWORD start = 1, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(end, static_cast<DWORD>(GetWindowTextLengthW(edit)));
        EXPECT_TRUE(sheet->Host().PressCancel());
    }
}

// Values longer than four digits cannot be typed at all.
TEST_F(PaperPageTest, EditsTakeFourCharacters) {
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(user::TypeText(page, IDC_PAPER_COPIES, "123456"));
    // The minus sign counts as one of the four characters, so only three digits follow it.
    ASSERT_TRUE(user::TypeText(page, IDC_PAPER_SCALE, "-12345"));
    EXPECT_EQ(user::Text(page, IDC_PAPER_COPIES), "1234");
    EXPECT_EQ(user::Text(page, IDC_PAPER_SCALE), "-123");
    // Cancel, because both values are out of range and OK would keep the sheet open.
    EXPECT_TRUE(sheet->Host().PressCancel());
}

TEST_F(PaperPageTest, ReadOnlySheetDisablesTheSettingsButNotAbout) {
    record.canChange = FALSE;
    // Paper and copies differ from the defaults, so the values checked below can only come from
    // the settings.
    Settings().dm.dmPaperSize = kLetterLong;
    Settings().dm.dmCopies = 3;
    HWND page = Open();
    ASSERT_NE(page, nullptr);
    // Labels, spin buttons and range texts are disabled along with the controls they belong to.
    for (int id :
         {IDC_PAPER_SIZE_LABEL, IDC_PAPER_LIST, IDC_PAPER_PIXELS_LABEL, IDC_PAPER_PRINTABLE_SIZE,
          IDC_PAPER_RESOLUTION_LABEL, IDC_PAPER_RESOLUTION, IDC_PAPER_ORIENTATION_LABEL,
          IDC_PAPER_PORTRAIT, IDC_PAPER_LANDSCAPE, IDC_PAPER_COPIES_LABEL, IDC_PAPER_COPIES,
          IDC_PAPER_COPIES_SPIN, IDC_PAPER_COPIES_RANGE, IDC_PAPER_SCALE_LABEL, IDC_PAPER_SCALE,
          IDC_PAPER_SCALE_SPIN, IDC_PAPER_PERCENT, IDC_PAPER_SCALE_RANGE}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(user::IsEnabled(page, id));
    }
    // The values are shown all the same.
    EXPECT_EQ(user::Selection(page, IDC_PAPER_LIST), LetterLongName());
    EXPECT_EQ(user::Text(page, IDC_PAPER_COPIES), "3");
    EXPECT_FALSE(
        SaveScreenshot(sheet->Host().Sheet(), "paper-read-only-" + UiLanguageTag()).empty());

    ASSERT_TRUE(user::IsEnabled(page, IDC_PAPER_ABOUT));
    std::string caption;
    // Must exist before the click: the About box is modal, and it is this callback that reads its
    // caption and closes it with Escape.
    ModalDriver driver([&](HWND box) {
        caption = user::Text(box);
        user::PressEscape(box);
    });
    ASSERT_TRUE(user::Click(page, IDC_PAPER_ABOUT));
    // Tells a box that never appeared from one with a wrong caption; in the first case the caption
    // would just be empty.
    EXPECT_TRUE(driver.Ran());
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(caption, JapaneseUi() ? "バージョン情報" : "About");
    EXPECT_TRUE(sheet->Host().PressCancel());
}

} // namespace
