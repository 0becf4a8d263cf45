// The user-action helpers that every page test relies on: each must give
// the page the notifications that the real action gives, and leave the
// control as the user would see it.

#include "PropertyPage.h"

#include "PageSheet.h"
#include "UserActions.h"
#include "fixtures/TestDialogs.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// A page that keeps every command and scroll message it receives.
class ControlsPage : public PropertyPage {
public:
    ControlsPage() { templateId = IDD_TEST_CONTROLS; }

    BOOL OnInitDialog() override {
        // The entries take indexes 0 to 2. The picking test counts on 2 being 用紙 and on 3 being
        // past the end.
        for (const wchar_t* entry : {L"A4", L"Letter Long", L"用紙"})
            SendDlgItemMessageW(hwnd, IDC_TEST_LIST, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(entry));
        SendDlgItemMessageW(hwnd, IDC_TEST_TRACK, TBM_SETRANGE, FALSE, MAKELPARAM(0, 20));
        // The range 1 to 99 and the start at 5 are what the arrow test steps from: one click up
        // gives 6, two down give 4.
        SendDlgItemMessageW(hwnd, IDC_TEST_ARROWS, UDM_SETRANGE32, 1, 99);
        SendDlgItemMessageW(hwnd, IDC_TEST_ARROWS, UDM_SETPOS32, 0, 5);
        return TRUE;
    }
    BOOL DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        // Messages are noted before the base class sees them, so they are kept whatever it
        // answers.
        if (message == WM_COMMAND)
            commands.push_back({LOWORD(wParam), HIWORD(wParam)});
        // For a scroll message from a control, lParam is the control's window and the low word of
        // wParam the scroll code. The position in the high word is not kept.
        if (message == WM_HSCROLL || message == WM_VSCROLL)
            scrolls.push_back({GetDlgCtrlID(reinterpret_cast<HWND>(lParam)), LOWORD(wParam)});
        return PropertyPage::DialogProc(window, message, wParam, lParam);
    }
    bool Commanded(int id, int code) const {
        for (auto [i, c] : commands)
            if (i == id && c == code)
                return true;
        return false;
    }

    std::vector<std::pair<int, int>> commands; // control id, notification code
    std::vector<std::pair<int, int>> scrolls;  // control id, scroll code
};

class UserActions : public testing::Test {
protected:
    void SetUp() override {
        sheet = std::make_unique<PageSheet>(GetModuleHandleW(nullptr),
                                            std::vector<PropertyPage*>{&page}, &record);
        ASSERT_EQ(sheet->Open(), 1);
        window = sheet->Host().Page(0);
        ASSERT_NE(window, nullptr);
        // Filling the controls sends commands of its own, for example EN_CHANGE when the up-down
        // writes 5 into its buddy. Dropping them leaves a test with what its own action caused.
        page.commands.clear();
    }

    DocumentSheet record;
    ControlsPage page;
    // Declared after record and page, whose addresses it is given, so that it is destroyed before
    // them.
    std::unique_ptr<PageSheet> sheet;
    HWND window = nullptr;
};

TEST_F(UserActions, PickingAnEntrySelectsItAndTellsThePage) {
    ASSERT_TRUE(user::PickListEntry(window, IDC_TEST_LIST, "Letter Long"));
    EXPECT_EQ(user::Selection(window, IDC_TEST_LIST), "Letter Long");
    EXPECT_TRUE(page.Commanded(IDC_TEST_LIST, CBN_SELCHANGE));
    ASSERT_TRUE(user::PickListEntry(window, IDC_TEST_LIST, 2));
    EXPECT_EQ(user::Selection(window, IDC_TEST_LIST), "用紙");
    // An entry that is not in the list and an index past its end must both be refused.
    EXPECT_FALSE(user::PickListEntry(window, IDC_TEST_LIST, "Legal"));
    EXPECT_FALSE(user::PickListEntry(window, IDC_TEST_LIST, 3));
}

TEST_F(UserActions, TypingReplacesTheTextWithAChangePerCharacter) {
    ASSERT_TRUE(user::TypeText(window, IDC_TEST_NUMBER, "42"));
    EXPECT_EQ(user::Text(window, IDC_TEST_NUMBER), "42");
    int changes = 0;
    // Each match adds 1. The edit holds "5" from the up-down at this point, and typing "42" must
    // give two changes, so removing the old text may not add a third.
    for (auto [id, code] : page.commands)
        changes += id == IDC_TEST_NUMBER && code == EN_CHANGE;
    EXPECT_EQ(changes, 2);
    // ES_NUMBER refuses letters as it does from the keyboard.
    user::TypeText(window, IDC_TEST_NUMBER, "7x");
    EXPECT_EQ(user::Text(window, IDC_TEST_NUMBER), "7");
    // Typing nothing still replaces, which leaves the edit empty.
    ASSERT_TRUE(user::TypeText(window, IDC_TEST_NUMBER, ""));
    EXPECT_EQ(user::Text(window, IDC_TEST_NUMBER), "");
}

TEST_F(UserActions, MovingATrackBarScrollsLikeADrag) {
    ASSERT_TRUE(user::MoveTrackBar(window, IDC_TEST_TRACK, 7));
    EXPECT_EQ(user::TrackBarPosition(window, IDC_TEST_TRACK), 7);
    // The whole vectors are compared, so the three codes must come in this order, once each, and
    // with no other scroll message among them.
    std::vector<std::pair<int, int>> expected = {{IDC_TEST_TRACK, TB_THUMBTRACK},
                                                 {IDC_TEST_TRACK, TB_THUMBPOSITION},
                                                 {IDC_TEST_TRACK, TB_ENDTRACK}};
    EXPECT_EQ(page.scrolls, expected);
    // Beyond the range the bar stops at its end.
    user::MoveTrackBar(window, IDC_TEST_TRACK, 50);
    EXPECT_EQ(user::TrackBarPosition(window, IDC_TEST_TRACK), 20);
}

TEST_F(UserActions, UpDownArrowsStepTheBuddy) {
    ASSERT_TRUE(user::ClickUpDown(window, IDC_TEST_ARROWS, true));
    EXPECT_EQ(user::Text(window, IDC_TEST_NUMBER), "6");
    // The up-down changes the edit's text, so the page hears of the click as an EN_CHANGE from the
    // edit's id.
    EXPECT_TRUE(page.Commanded(IDC_TEST_NUMBER, EN_CHANGE));
    ASSERT_TRUE(user::ClickUpDown(window, IDC_TEST_ARROWS, false));
    ASSERT_TRUE(user::ClickUpDown(window, IDC_TEST_ARROWS, false));
    EXPECT_EQ(user::Text(window, IDC_TEST_NUMBER), "4");
}

TEST_F(UserActions, ClicksReachOnlyWhatAUserCouldClick) {
    ASSERT_TRUE(user::Click(window, IDC_TEST_CHECK));
    EXPECT_TRUE(user::IsChecked(window, IDC_TEST_CHECK));
    EXPECT_TRUE(page.Commanded(IDC_TEST_CHECK, BN_CLICKED));
    // A refused click must return false and also leave no BN_CLICKED behind.
    EXPECT_FALSE(user::Click(window, IDC_TEST_DISABLED));
    EXPECT_FALSE(page.Commanded(IDC_TEST_DISABLED, BN_CLICKED));
    EXPECT_FALSE(user::Click(window, 4711)) << "no such control";
}

} // namespace
