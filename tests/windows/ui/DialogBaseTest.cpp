// The dialog framework: how messages reach the operations, the
// property-sheet notifications, and the shared helpers, on real windows.

#include "DialogBase.h"
#include "DocumentSheet.h"
#include "PropertyPage.h"

#include "ModalDriver.h"
#include "PageSheet.h"
#include "SheetHost.h"
#include "UserActions.h"
#include "fixtures/TestDialogs.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exercises the dialog classes by three routes: PageTest shows RecordingPage objects in a property
// sheet, RecordingDialog runs modally while a ModalDriver callback acts on its window, and the
// last tests create a dialog directly with WatchingProc as its procedure. The recording classes
// log the operations they override, so the tests can compare their order and answers.
// PageTest::Open has to run before a test uses host or Page. The WatchingProc tests share the
// global early, which must be set before the window is created and stay set until it is destroyed.
HINSTANCE TestModule() {
    return GetModuleHandleW(nullptr);
}

// A page that records what the framework asks of it, in order.
class RecordingPage : public PropertyPage {
public:
    RecordingPage() { templateId = IDD_TEST_PAGE; }

    // Moves the text between member and edit control: true reads the control into text, false
    // writes text into the control. The direction is logged so that tests can check when each
    // happens.
    BOOL ExchangeData(bool fromControls) override {
        if (fromControls) {
            text = user::Text(hwnd, IDC_TEST_EDIT);
        } else {
            // Setting the text sends EN_CHANGE, which is no user change.
            settingControls = true;
            // The edit control sends EN_CHANGE while this call is still running, so raising the
            // flag around this one line is enough.
            SetDlgItemTextA(hwnd, IDC_TEST_EDIT, text.c_str());
            settingControls = false;
        }
        calls.push_back(fromControls ? "read controls" : "write controls");
        return TRUE;
    }
    LRESULT OnSetActive() override {
        calls.push_back("set active");
        // Copies the text as it stands at this moment, so a test can tell whether the controls had
        // already been read.
        textOnSetActive = text;
        return setActiveAnswer;
    }
    LRESULT OnKillActive() override {
        calls.push_back("kill active");
        return killActiveAnswer;
    }
    LRESULT OnApply() override {
        calls.push_back("apply");
        // The handle is looked up by index, so index must equal the page's position in the order
        // the pages were added; PageTest::Open sets it so. A page without a sheet passes a null
        // handle.
        SetSheetResult(sheet != nullptr ? sheet->pageHandles[index] : nullptr);
        return applyAnswer;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // Only a change made by the user reaches NotifyChanged, which is what enables Apply. The
        // base still gets the command in either case.
        if (LOWORD(wParam) == IDC_TEST_EDIT && HIWORD(wParam) == EN_CHANGE && !settingControls)
            NotifyChanged();
        return PropertyPage::OnCommand(wParam, lParam);
    }
    void DisableReadOnlyControls() { DisableIfReadOnly({IDC_TEST_EDIT, IDC_TEST_CHECK}); }

    std::string text = "start";
    std::string textOnSetActive;
    std::vector<std::string> calls;
    // These three are what the overrides return. A test sets them before it triggers the
    // notification, for example TRUE in killActiveAnswer to refuse leaving the page.
    LRESULT setActiveAnswer = 0;
    LRESULT killActiveAnswer = 0;
    LRESULT applyAnswer = PSNRET_NOERROR;
    int index = 0;
    bool settingControls = false;
};

class PageTest : public testing::Test {
protected:
    // Builds pageCount pages, numbered from 0 in the order they are added. The vector pages owns
    // the objects while shown holds plain pointers to them, which stay valid when either vector
    // grows. canChange goes into the record before the sheet receives its address.
    void Open(int pageCount, BOOL canChange = TRUE) {
        for (int i = 0; i < pageCount; ++i) {
            pages.push_back(std::make_unique<RecordingPage>());
            pages.back()->index = i;
            shown.push_back(pages.back().get());
        }
        record.canChange = canChange;
        sheet = std::make_unique<PageSheet>(TestModule(), shown, &record);
        host = &sheet->Host();
        ASSERT_EQ(sheet->Open(), 1);
        ASSERT_NE(host->Sheet(), nullptr);
    }
    RecordingPage* Page(int index) { return pages[index].get(); }

    // Delivers a notification to the page's dialog procedure as the sheet
    // does, with a sentinel in the message result so a result left unset
    // shows.
    BOOL Notify(RecordingPage* page, UINT code) {
        NMHDR header = {host->Sheet(), 0, code};
        SetWindowLongPtrW(page->Window(), DWLP_MSGRESULT, 0x5EED);
        return static_cast<BOOL>(
            DialogBase::PageProc(page->Window(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)));
    }
    // A page's answer to a notification travels in DWLP_MSGRESULT; the BOOL from the dialog
    // procedure only says whether the message was handled.
    LONG_PTR MessageResult(RecordingPage* page) {
        return GetWindowLongPtrW(page->Window(), DWLP_MSGRESULT);
    }

    DocumentSheet record;
    std::vector<std::unique_ptr<RecordingPage>> pages;
    std::vector<PropertyPage*> shown;
    // Declared after record, pages and shown, so it is destroyed before them, while the objects it
    // was given still exist.
    std::unique_ptr<PageSheet> sheet;
    SheetHost* host = nullptr;
};

TEST_F(PageTest, NotificationsAnswerWithTheOperationsOrZero) {
    Open(1);
    RecordingPage* page = Page(0);
    page->setActiveAnswer = 7; // not the page's to decide: the result stays 0
    page->killActiveAnswer = TRUE;
    page->applyAnswer = PSNRET_INVALID;
    // The result is checked for unhandled codes too: PSN_RESET returns FALSE, yet the 0x5EED that
    // Notify planted must have become 0.
    struct Case {
        UINT code;
        BOOL handled;
        LONG_PTR result;
    } cases[] = {
        {PSN_SETACTIVE, TRUE, 0},
        {PSN_KILLACTIVE, TRUE, TRUE},
        {PSN_APPLY, TRUE, PSNRET_INVALID},
        {PSN_QUERYCANCEL, FALSE, 0},
        {PSN_RESET, FALSE, 0},
        {NM_CLICK, FALSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        EXPECT_EQ(Notify(page, c.code), c.handled);
        EXPECT_EQ(MessageResult(page), c.result);
    }
}

TEST_F(PageTest, EnteringAPageReadsTheControlsBeforeOnSetActive) {
    Open(2);
    HWND second = host->Page(1);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(user::TypeText(second, IDC_TEST_EDIT, "42"));
    // Leave and come back as a user does, with the sheet's own notifications.
    host->Page(0);
    // Cleared after leaving the second page, so the log holds only what coming back to it causes.
    Page(1)->calls.clear();
    host->Page(1);
    EXPECT_EQ(Page(1)->textOnSetActive, "42");
    std::vector<std::string> expected = {"read controls", "set active"};
    EXPECT_EQ(Page(1)->calls, expected);
}

TEST_F(PageTest, InitialisationWritesTheMembersIntoTheControls) {
    Open(1);
    EXPECT_EQ(user::Text(host->Page(0), IDC_TEST_EDIT), "start");
}

TEST_F(PageTest, ApplyReadsAndChecksTheCurrentPageThenReportsOK) {
    Open(1);
    HWND page = host->Page(0);
    EXPECT_FALSE(host->PressApply()) << "Apply is enabled before any change";
    ASSERT_TRUE(user::TypeText(page, IDC_TEST_EDIT, "7"));
    Page(0)->calls.clear();
    EXPECT_TRUE(host->PressApply()) << "NotifyChanged did not enable Apply";
    ASSERT_GE(Page(0)->calls.size(), 3u);
    // Only the first three calls are compared, so whatever the sheet asks of the page after
    // applying does not matter here.
    std::vector<std::string> first(Page(0)->calls.begin(), Page(0)->calls.begin() + 3);
    std::vector<std::string> expected = {"read controls", "kill active", "apply"};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(Page(0)->text, "7");
    // One page was shown and its OnApply reports once, hence a single result.
    ASSERT_EQ(host->Results().size(), 1u);
    EXPECT_EQ(host->Results()[0], CPSUI_OK);
    EXPECT_EQ(sheet->SetResults(), 1);
}

TEST_F(PageTest, KillActiveThatRefusesKeepsThePage) {
    Open(2);
    host->Page(0);
    // TRUE is the refusal. The switch to page 1 is then attempted, page 0 must stay current, and
    // page 1 must not even get a window.
    Page(0)->killActiveAnswer = TRUE;
    host->Page(1);
    EXPECT_EQ(host->CurrentPage(), Page(0)->Window());
    EXPECT_EQ(host->PageWindow(1), nullptr) << "the page that was refused was shown";
}

class ReadOnlyPageTest : public PageTest, public testing::WithParamInterface<BOOL> {};

TEST_P(ReadOnlyPageTest, DisablesOnlyTheListedControlsWhenTheSheetCannotChange) {
    BOOL canChange = GetParam();
    Open(1, canChange);
    HWND page = host->Page(0);
    // Called once the page has its window, since it acts on the controls there. The button is not
    // in the list, so it must stay enabled for both parameter values.
    Page(0)->DisableReadOnlyControls();
    EXPECT_EQ(user::IsEnabled(page, IDC_TEST_EDIT), canChange != 0);
    EXPECT_EQ(user::IsEnabled(page, IDC_TEST_CHECK), canChange != 0);
    EXPECT_TRUE(user::IsEnabled(page, IDC_TEST_BUTTON));
}

INSTANTIATE_TEST_SUITE_P(CanChange, ReadOnlyPageTest, testing::Values(FALSE, TRUE));

TEST(PropertyPageWithoutSheet, ReportsNothingAndDisablesNothing) {
    // A page that was never added has no sheet; its helpers must not fault.
    class Orphan : public PropertyPage {
    public:
        void Try() {
            SetSheetResult(nullptr);
            DisableIfReadOnly({IDC_TEST_EDIT});
        }
    } orphan;
    orphan.Try();
    EXPECT_EQ(orphan.Sheet(), nullptr);
}

// A modal dialog that keeps the base OnCommand and records OnOK/OnCancel.
class RecordingDialog : public DialogBase {
public:
    RecordingDialog() : DialogBase(TestModule()) { templateId = IDD_TEST_MODAL; }
    // Logged before the base runs, which ends the dialog; DoModal then returns 1 after OK and 2
    // after Cancel.
    void OnOK() override {
        calls.push_back("ok");
        DialogBase::OnOK();
    }
    void OnCancel() override {
        calls.push_back("cancel");
        DialogBase::OnCancel();
    }
    BOOL DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        // Recorded ahead of the base call, so the front entry is the first message that reached
        // the object.
        messages.push_back(message);
        return DialogBase::DialogProc(window, message, wParam, lParam);
    }
    UINT Checked() const { return CheckedButton(IDC_TEST_FIRST_RADIO, IDC_TEST_THIRD_RADIO); }
    RECT EditRect() const {
        RECT r;
        ControlRect(IDC_TEST_EDIT, &r);
        return r;
    }

    std::vector<std::string> calls;
    std::vector<UINT> messages;
};

TEST(ModalDialog, OnlyAPlainClickOfOKOrCancelEndsIt) {
    RecordingDialog dialog;
    std::vector<BOOL> answers;
    bool stillOpen = false;
    // The callback runs while DoModal is blocking, so the driver has to exist before DoModal is
    // called. The callback must also end the dialog itself.
    ModalDriver driver([&](HWND box) {
        for (WORD id : {IDOK, IDCANCEL}) {
            // These codes arrive in the same WM_COMMAND as a click and with the same id, and
            // differ only in the high word, where a click has BN_CLICKED, which is 0. Two ids with
            // three codes give the six FALSE answers expected below.
            for (WORD code : {BN_SETFOCUS, BN_KILLFOCUS, BN_DOUBLECLICKED}) {
                answers.push_back(static_cast<BOOL>(DialogBase::ModalProc(
                    box, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(box))));
            }
        }
        // Lets queued messages run, so a dialog that was wrongly told to end has the chance to
        // disappear before the check.
        user::Pump();
        stillOpen = IsWindowVisible(box) != FALSE;
        // The real click that ends the dialog. It accounts for the single "cancel" in the log, so
        // none of the six earlier messages reached OnOK or OnCancel.
        user::Click(box, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), 2);
    EXPECT_TRUE(driver.Ran());
    EXPECT_EQ(answers, std::vector<BOOL>(6, FALSE));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(dialog.calls, std::vector<std::string>{"cancel"});
}

TEST(ModalDialog, EnterAndEscapeEndItThroughOnOKAndOnCancel) {
    struct Case {
        const char* name;
        UINT key;
        INT_PTR result;
        const char* call;
    } cases[] = {{"Enter", VK_RETURN, 1, "ok"}, {"Escape", VK_ESCAPE, 2, "cancel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDialog dialog;
        ModalDriver driver([&](HWND box) { user::PressKey(box, c.key); });
        EXPECT_EQ(dialog.DoModal(nullptr), c.result);
        EXPECT_FALSE(driver.TimedOut());
        EXPECT_EQ(dialog.calls, std::vector<std::string>{c.call});
    }
}

TEST(ModalDialog, CheckedButtonFindsTheFirstCheckedOrZero) {
    RecordingDialog dialog;
    std::vector<UINT> found;
    ModalDriver driver([&](HWND box) {
        found.push_back(dialog.Checked()); // nothing checked yet
        user::Click(box, IDC_TEST_THIRD_RADIO);
        found.push_back(dialog.Checked());
        // Two checked at once (set by hand): the lower id wins.
        CheckDlgButton(box, IDC_TEST_SECOND_RADIO, BST_CHECKED);
        // CheckDlgButton changes only the button it names, so the third is still checked and the
        // answer must move from the third to the second.
        found.push_back(dialog.Checked());
        user::PressEscape(box);
    });
    dialog.DoModal(nullptr);
    std::vector<UINT> expected = {0, IDC_TEST_THIRD_RADIO, IDC_TEST_SECOND_RADIO};
    EXPECT_EQ(found, expected);
}

TEST(ModalDialog, ControlRectIsInClientCoordinates) {
    RecordingDialog dialog;
    // As left, top, right and bottom this is 10, 50, 90, 62. MapDialogRect turns it into pixels in
    // place with the box's own font, which is why that happens inside the callback, while the
    // window exists.
    RECT got = {}, expected = {10, 50, 10 + 80, 50 + 12}; // the edit, in dialog units
    ModalDriver driver([&](HWND box) {
        // Move the box away from the origin, so screen and client differ.
        SetWindowPos(box, nullptr, 137, 91, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        got = dialog.EditRect();
        MapDialogRect(box, &expected);
        user::PressEscape(box);
    });
    dialog.DoModal(nullptr);
    EXPECT_EQ(got.left, expected.left);
    EXPECT_EQ(got.top, expected.top);
    EXPECT_EQ(got.right, expected.right);
    EXPECT_EQ(got.bottom, expected.bottom);
}

// Messages that come before WM_INITDIALOG find no object and are left to
// the dialog manager; the object sees WM_INITDIALOG first.
struct EarlyMessages {
    DLGPROC proc;
    // Filled in parallel: answers[i] is what proc returned for the message seen[i].
    std::vector<UINT> seen;
    std::vector<INT_PTR> answers;
};
// A global, because the messages before WM_INITDIALOG carry no pointer to the test's data. It
// points to a local of the running test.
EarlyMessages* early = nullptr;

// Passes each message on to the procedure under test and notes the message with its answer
// afterwards. A message sent while another is being handled is therefore noted before the outer
// one.
INT_PTR CALLBACK WatchingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR answer = early->proc(window, message, wParam, lParam);
    early->seen.push_back(message);
    early->answers.push_back(answer);
    return answer;
}

TEST(DialogProcedures, MessagesBeforeInitDialogAreNotHandled) {
    for (DLGPROC proc : {&DialogBase::ModalProc, &DialogBase::PageProc}) {
        EarlyMessages watch{proc, {}, {}};
        early = &watch;
        RecordingDialog dialog;
        PROPSHEETPAGEW page = {};
        page.lParam = reinterpret_cast<LPARAM>(&dialog);
        // The two procedures find their object differently: ModalProc takes it from the lParam of
        // WM_INITDIALOG itself, while PageProc gets a PROPSHEETPAGEW there and reads the object
        // from that structure's lParam.
        LPARAM init = proc == &DialogBase::ModalProc ? reinterpret_cast<LPARAM>(&dialog)
                                                     : reinterpret_cast<LPARAM>(&page);
        // WM_INITDIALOG is sent before this returns, so the log can be searched at once without
        // pumping messages.
        HWND window = CreateDialogParamW(TestModule(), MAKEINTRESOURCEW(IDD_TEST_MODAL), nullptr,
                                         &WatchingProc, init);
        ASSERT_NE(window, nullptr);
        size_t initAt = 0;
        while (initAt < watch.seen.size() && watch.seen[initAt] != WM_INITDIALOG)
            ++initAt;
        ASSERT_LT(initAt, watch.seen.size());
        // Without an earlier message the loop below would compare nothing and pass.
        EXPECT_GT(initAt, 0u) << "the dialog manager sent nothing before WM_INITDIALOG";
        for (size_t i = 0; i < initAt; ++i)
            EXPECT_EQ(watch.answers[i], FALSE) << "message " << watch.seen[i];
        ASSERT_FALSE(dialog.messages.empty());
        EXPECT_EQ(dialog.messages.front(), static_cast<UINT>(WM_INITDIALOG));
        EXPECT_EQ(dialog.Window(), window);
        DestroyWindow(window);
        // Reset only after DestroyWindow, which still sends messages through WatchingProc, and
        // that dereferences early.
        early = nullptr;
    }
}

TEST(DialogProcedures, AWindowWithoutObjectIsLeftAlone) {
    EarlyMessages watch{&DialogBase::ModalProc, {}, {}};
    early = &watch;
    // The last argument is 0, so WM_INITDIALOG brings no object and none can be attached to the
    // window.
    HWND window = CreateDialogParamW(TestModule(), MAKEINTRESOURCEW(IDD_TEST_MODAL), nullptr,
                                     &WatchingProc, 0);
    ASSERT_NE(window, nullptr);
    NMHDR header = {window, 0, PSN_APPLY};
    EXPECT_EQ(DialogBase::ModalProc(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)),
              FALSE);
    // IDOK alone leaves the high word 0, which is BN_CLICKED: a plain click that would end a
    // dialog that has its object.
    EXPECT_EQ(DialogBase::ModalProc(window, WM_COMMAND, IDOK, 0), FALSE);
    EXPECT_TRUE(IsWindow(window));
    DestroyWindow(window);
    early = nullptr;
}

} // namespace
