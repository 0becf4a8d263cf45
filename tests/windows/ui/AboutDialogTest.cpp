// The About box on the real zr80ui.dll: its template and version lines from
// the files beside the DLL, its place on the screen, how it closes, and its
// screenshot.

#include "AboutDialog.h"
#include "AboutDialogIds.h"

#include "DriverFolder.h"
#include "Environment.h"
#include "ModalDriver.h"
#include "PageSheet.h"
#include "Screenshot.h"
#include "UserActions.h"
#include "ResourceModule.h"
#include "fixtures/TestDialogs.h"
#include "fixtures/VersionFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the About box from a real zr80ui DLL copied into a folder of its own and checks its texts,
// its position and its result. DoModal does not return while the box is up, so a ModalDriver is
// set up first and its callback reads or measures the box and then closes it. ShowAbout wraps that
// sequence for the text tests, which vary the files lying beside the DLL. The centring and closing
// tests build the dialog themselves, because they need other parents or other ways to close it.
constexpr int kLines[] = {IDC_ABOUT_UI_VERSION, IDC_ABOUT_RENDER_VERSION,
                          IDC_ABOUT_MONITOR_VERSION};

// What a version line reads: the file name, eight blanks, the version in
// parentheses, and the template's trailing blanks (two in Japanese).
std::string Line(const std::string& file, const std::string& version) {
    return file + "        (" + version + ")" + (JapaneseUi() ? "  " : " ");
}

// Plain copies of what the box showed, since its controls are gone by the time DoModal returns.
// The lines follow kLines: UI, render, monitor.
struct Texts {
    std::string heading;
    std::string lines[3];
    std::string caption;
};

// Opens the About box of the folder's zr80ui and reads what it shows.
Texts ShowAbout(DriverFolder& folder, HWND parent = nullptr, const std::string& screenshot = "") {
    Texts texts;
    HMODULE ui = folder.LoadUi();
    // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and this
    // function has to return Texts.
    EXPECT_NE(ui, nullptr) << folder.Path();
    AboutDialog about(ui);
    ModalDriver driver([&](HWND box) {
        texts.caption = user::Text(box);
        texts.heading = user::Text(box, IDC_ABOUT_HEADING);
        for (int i = 0; i < 3; ++i)
            texts.lines[i] = user::Text(box, kLines[i]);
        // An empty name, the default, means no picture is taken.
        if (!screenshot.empty()) {
            EXPECT_FALSE(SaveScreenshot(box, screenshot).empty());
        }
        // Closing comes last in the callback: the texts and the picture need the live window.
        user::PressEscape(box);
    });
    EXPECT_EQ(about.DoModal(parent), 1);
    // Ran and TimedOut tell a box that never appeared from one that did not close.
    EXPECT_TRUE(driver.Ran());
    EXPECT_FALSE(driver.TimedOut());
    return texts;
}

// One set of files beside the DLL and the versions the box should then show. A null file is left
// out of the folder. The name serves as folder suffix, as test name and in failure messages.
struct VersionCase {
    const char* name;
    const char* renderFile;  // built file placed as zr80rend.DLL, or none
    const char* monitorFile; // built file placed as zr80lm.DLL, or none
    const char* renderVersion;
    const char* monitorVersion;
};

// googletest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << c.name;
}

class AboutVersions : public testing::TestWithParam<VersionCase> {};

TEST_P(AboutVersions, ShowWhatTheFilesBesideTheDriverCarry) {
    const VersionCase& c = GetParam();
    std::vector<std::pair<std::string, std::string>> files = {{"zr80ui.dll", "zr80ui.DLL"}};
    if (c.renderFile != nullptr)
        files.push_back({c.renderFile, "zr80rend.DLL"});
    if (c.monitorFile != nullptr)
        files.push_back({c.monitorFile, "zr80lm.DLL"});
    // Each case gets its own folder, such as about-no-monitor, so files of one case cannot turn up
    // in another.
    DriverFolder folder(std::string("about-") + c.name, files);
    ASSERT_TRUE(folder.Ready()) << "missing built files in " << DriverFolder::BuiltFiles();

    Texts texts = ShowAbout(folder);
    EXPECT_EQ(texts.lines[0], Line("zr80ui.DLL", "1.0.0.0"));
    EXPECT_EQ(texts.lines[1], Line("zr80rend.DLL", c.renderVersion));
    EXPECT_EQ(texts.lines[2], Line("zr80lm.DLL", c.monitorVersion));
}

// Two placeholders are told apart. "-.--" stands for a file that is absent, has no version
// resource or has no translation list. "*.*" stands for a file that has version data from which no
// file version could be read, as with version-mismatch.dll or an empty translation list.
INSTANTIATE_TEST_SUITE_P(
    Files, AboutVersions,
    testing::Values(
        VersionCase{"all", "version-full.dll", "version-full.dll", FIXTURE_FILE_VERSION,
                    FIXTURE_FILE_VERSION},
        VersionCase{"no-monitor", "version-full.dll", nullptr, FIXTURE_FILE_VERSION, "-.--"},
        VersionCase{"no-render", nullptr, "version-full.dll", "-.--", FIXTURE_FILE_VERSION},
        VersionCase{"no-version-resource", "version-none.dll", nullptr, "-.--", "-.--"},
        VersionCase{"no-translation-list", "version-no-translation.dll", nullptr, "-.--", "-.--"},
        VersionCase{"no-fileversion", "version-mismatch.dll", nullptr, "*.*", "-.--"},
        VersionCase{"empty-translation-list", "version-empty-translation.dll", nullptr, "*.*",
                    "-.--"}),
    [](const testing::TestParamInfo<VersionCase>& info) {
        // googletest accepts only letters, digits and underscores in a parameter name, so
        // "no-version-resource" becomes "no_version_resource". The names must also stay unique
        // after the change.
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

TEST(About, NamesThePrinterTheSystemsAndTheInstalledFiles) {
    // The driver as installed: the three DLLs of this build.
    DriverFolder folder("about-installed", {{"zr80ui.dll", "zr80ui.DLL"},
                                            {"zr80rend.dll", "zr80rend.DLL"},
                                            {"zr80lm.dll", "zr80lm.DLL"}});
    ASSERT_TRUE(folder.Ready()) << "missing built files in " << DriverFolder::BuiltFiles();
    // The language tag keeps the Japanese and the English picture from overwriting each other.
    Texts texts = ShowAbout(folder, nullptr, "about-" + UiLanguageTag());
    EXPECT_EQ(texts.caption, JapaneseUi() ? "バージョン情報" : "About");
    EXPECT_EQ(texts.heading,
              "VESTRA  ZR8000D(USB)\nDigital Color Printer for Windows 2000/XP\nVer.1.0");
    EXPECT_EQ(texts.lines[0], Line("zr80ui.DLL", "1.0.0.0"));
    EXPECT_EQ(texts.lines[1], Line("zr80rend.DLL", "1.0.0.0"));
    EXPECT_EQ(texts.lines[2], Line("zr80lm.DLL", "1.0.0.0"));
}

// A plain window to open the box over, placed anywhere on the screen.
HWND MakeParent(int left, int top, int width, int height) {
    // STATIC is a system class, so nothing has to be registered. As an ownerless popup the window
    // takes left and top as screen coordinates. The caller destroys it.
    HWND window =
        CreateWindowExW(0, L"STATIC", L"parent", WS_POPUP | WS_VISIBLE | WS_CAPTION, left, top,
                        width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return window;
}

TEST(About, IsCentredOnItsParentWhereverItIs) {
    DriverFolder folder("about-centred", {{"zr80ui.dll", "zr80ui.DLL"}});
    HMODULE ui = folder.LoadUi();
    ASSERT_NE(ui, nullptr);
    // Odd sizes exercise the rounding, and negative origins exercise division of negative sums.
    // Places that reach beyond the screen show that the box follows its parent there too.
    struct Place {
        int left, top, width, height;
    } places[] = {{0, 0, 640, 480},
                  {300, 200, 500, 400},
                  {-401, -233, 351, 199},
                  {1500, 900, 801, 3},
                  {-2000, 1000, 40, 700}};
    for (const Place& p : places) {
        SCOPED_TRACE(testing::Message()
                     << p.left << "," << p.top << " " << p.width << "x" << p.height);
        HWND parent = MakeParent(p.left, p.top, p.width, p.height);
        ASSERT_NE(parent, nullptr);
        RECT box = {}, frame = {};
        // The frame is read back from the window and not taken from the table, as the system may
        // not grant a size such as a height of 3.
        GetWindowRect(parent, &frame);
        AboutDialog about(ui);
        ModalDriver driver([&](HWND dialog) {
            GetWindowRect(dialog, &box);
            user::PressEscape(dialog);
        });
        about.DoModal(parent);
        // If the callback had not run, box would still be all zeros and the comparison below would
        // mean nothing.
        ASSERT_TRUE(driver.Ran());
        // Centres agree to the half pixel that the integer division drops.
        EXPECT_LE(std::abs((box.left + box.right) - (frame.left + frame.right)), 1);
        // The sums are twice the centres, which avoids halves. A parent from -401 to -50 has the
        // sum -451, while a box of even width has an even sum, so a difference of 1 is the best
        // possible.
        EXPECT_LE(std::abs((box.top + box.bottom) - (frame.top + frame.bottom)), 1);
        DestroyWindow(parent);
    }
}

// A page with an About... button that opens the box as the Paper page does:
// with a null instance, on its stack, over its own window.
class OpenerPage : public PropertyPage {
public:
    OpenerPage() { templateId = IDD_TEST_CONTROLS; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == IDC_TEST_OPEN && HIWORD(wParam) == BN_CLICKED) {
            AboutDialog about;
            // The call blocks until the box closes, so the dialog on the stack outlives its
            // window, and result is set only afterwards.
            result = about.DoModal(hwnd);
            return TRUE;
        }
        return PropertyPage::OnCommand(wParam, lParam);
    }
    // Starts at 0, so a click that opens no box fails the check for 1.
    INT_PTR result = 0;
};

TEST(About, OpenedFromAPageIsCentredOnTheSheet) {
    DriverFolder folder("about-from-page", {{"zr80ui.dll", "zr80ui.DLL"}});
    HMODULE ui = folder.LoadUi();
    ASSERT_NE(ui, nullptr);
    // The pages' holder has made the DLL the resource module by then.
    ResourceModule::Set(ui);
    for (POINT at : {POINT{0, 0}, POINT{420, 260}, POINT{-150, -90}}) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        DocumentSheet record;
        OpenerPage page;
        PageSheet sheet(GetModuleHandleW(nullptr), {&page}, &record);
        sheet.Host().PlaceAt(at.x, at.y);
        ASSERT_EQ(sheet.Open(), 1);
        HWND window = sheet.Host().Page(0);
        RECT box = {}, frame = {};
        // The box is given the page's window as parent, yet the frame measured here is the
        // sheet's, which is what it should be centred on.
        GetWindowRect(sheet.Host().Sheet(), &frame);
        ModalDriver driver([&](HWND dialog) {
            GetWindowRect(dialog, &box);
            user::PressEscape(dialog);
        });
        // The page runs the box inside its command handler, so the driver has to be waiting before
        // the click.
        ASSERT_TRUE(user::Click(window, IDC_TEST_OPEN));
        ASSERT_TRUE(driver.Ran());
        EXPECT_EQ(page.result, 1);
        EXPECT_LE(std::abs((box.left + box.right) - (frame.left + frame.right)), 1);
        EXPECT_LE(std::abs((box.top + box.bottom) - (frame.top + frame.bottom)), 1);
    }
}

TEST(About, EveryWayOfClosingItEndsItWithOne) {
    DriverFolder folder("about-closing", {{"zr80ui.dll", "zr80ui.DLL"}});
    HMODULE ui = folder.LoadUi();
    ASSERT_NE(ui, nullptr);
    // The lambdas capture nothing and so convert to plain function pointers. The last way sends a
    // command from a version line, which is no button, and still expects the box to end with 1.
    struct Way {
        const char* name;
        void (*close)(HWND);
    } ways[] = {
        {"Escape", [](HWND box) { user::PressEscape(box); }},
        {"Enter", [](HWND box) { user::PressEnter(box); }},
        {"OK button", [](HWND box) { user::Click(box, IDOK); }},
        {"close box", [](HWND box) { SendMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"any command",
         [](HWND box) { SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDC_ABOUT_UI_VERSION, 0), 0); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        AboutDialog about(ui);
        ModalDriver driver(way.close);
        EXPECT_EQ(about.DoModal(nullptr), 1);
        EXPECT_FALSE(driver.TimedOut());
    }
}

} // namespace
