// The layout check on every dialog template of the real zr80ui.dll, in this
// run's language (CTest runs the program in English and in Japanese): the
// printer sheet's page, the document sheet's Paper, Options and Colour
// Adjust pages, the About box and the Fine Adjust editor, each as the
// driver's own code fills it. Each is saved as layout-<dialog>-<language>.png.
// A fixture template shows that the check fails, and names the control,
// when a caption grows or a control is moved onto another.

#include "DriverFolder.h"
#include "DriverInstall.h"
#include "Environment.h"
#include "LayoutCheck.h"
#include "ModalDriver.h"
#include "Screenshot.h"
#include "SheetHost.h"
#include "UserActions.h"

#include "AboutDialogIds.h"
#include "ColorAdjustPageIds.h"
#include "DevicePageIds.h"
#include "FineAdjustDialogIds.h"
#include "OptionsPageIds.h"
#include "PaperPageIds.h"

#include <winddiui.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<int> kPageRamps = {IDC_COLOR_RAMP_RED, IDC_COLOR_RAMP_GREEN, IDC_COLOR_RAMP_BLUE,
                                     IDC_COLOR_RAMP_GREY};
const std::vector<int> kEditorRamps = {IDC_FINE_RAMP_RED, IDC_FINE_RAMP_GREEN, IDC_FINE_RAMP_BLUE,
                                       IDC_FINE_RAMP_GREY};

LANGID Language() {
    return JapaneseUi() ? 1041 : 1033;
}

std::string Joined(const std::vector<std::string>& faults) {
    std::string all;
    for (const std::string& fault : faults)
        all += "\n  " + fault;
    return all;
}

std::string PrinterName() {
    return "ZR8000D Layout Test " + UiLanguageTag();
}

// The pages show what they show for a printer of this driver (its papers,
// their dots, its copies), so the sheets are opened on one installed in
// Wine's spooler.
class LayoutTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        installed = driverinstall::InstallDriver(DriverFolder::BuiltFiles() + "\\", &error) &&
                    driverinstall::AddDriverPrinter(PrinterName(), &error);
        installError = error;
    }
    static void TearDownTestSuite() { driverinstall::RemoveDriverPrinter(PrinterName()); }

    void SetUp() override {
        ASSERT_TRUE(folder.Ready());
        ui = folder.LoadUi();
        ASSERT_NE(ui, nullptr);
    }

    void TearDown() override {
        if (printer != nullptr)
            ClosePrinter(printer);
    }

    HANDLE OpenTestPrinter() {
        EXPECT_TRUE(installed) << installError;
        if (printer == nullptr)
            OpenPrinterW(const_cast<LPWSTR>(user::Wide(PrinterName()).c_str()), &printer, nullptr);
        EXPECT_NE(printer, nullptr);
        return printer;
    }

    LayoutRules Rules(const std::string& dialog, int templateId) const {
        LayoutRules rules;
        rules.name = dialog + " (" + UiLanguageTag() + ")";
        rules.templateModule = ui;
        rules.templateId = templateId;
        rules.language = Language();
        // The Japanese positions are ours and must fit on a Japanese system
        // as well, whose font has smaller units than Wine's stand-in.
        if (JapaneseUi())
            rules.captionsAlsoAt = kWindowsJapaneseUnits;
        return rules;
    }

    SheetHost::SheetFunction Sheets(const char* name) {
        return reinterpret_cast<SheetHost::SheetFunction>(
            reinterpret_cast<void*>(folder.Export(name)));
    }

    static inline bool installed = false;
    static inline std::string installError;
    DriverFolder folder{"layout-" + UiLanguageTag(), {{"zr80ui.dll", "zr80ui.DLL"}}};
    HMODULE ui = nullptr;
    HANDLE printer = nullptr;
};

TEST_F(LayoutTest, PrinterSheetPage) {
    std::wstring name = user::Wide(PrinterName());
    DEVICEPROPERTYHEADER header = {};
    header.cbSize = sizeof(header);
    header.hPrinter = OpenTestPrinter();
    header.pszPrinterName = name.data();
    SheetHost host(Sheets("DrvDevicePropertySheets"), reinterpret_cast<LPARAM>(&header));
    ASSERT_EQ(host.Open(), 1);
    HWND page = host.Page(0);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(CheckLayout(page, Rules("device page", IDD_DEVICE)).empty());
    EXPECT_FALSE(SaveScreenshot(host.Sheet(), "layout-device-" + UiLanguageTag()).empty());
    EXPECT_EQ(host.Close(), 1);
}

// The three pages, then the About box over the Paper page and the Fine
// Adjust editor over the Colour Adjust page, as a user opens them.
TEST_F(LayoutTest, DocumentSheetPagesAndTheirDialogs) {
    DOCUMENTPROPERTYHEADER header = {};
    header.cbSize = sizeof(header);
    header.hPrinter = OpenTestPrinter();
    SheetHost host(Sheets("DrvDocumentPropertySheets"), reinterpret_cast<LPARAM>(&header));
    ASSERT_EQ(host.Open(), 1);
    ASSERT_EQ(host.PageCount(), 3);

    struct Page {
        const char* dialog;
        const char* file;
        int templateId;
        std::vector<int> drawn;
    } pages[] = {
        {"Paper", "paper", IDD_PAPER, {}},
        {"Options", "options", IDD_OPTIONS, {}},
        {"Colour Adjust", "color-adjust", IDD_COLOR_ADJUST, kPageRamps},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(pages[i].dialog);
        HWND page = host.Page(i);
        ASSERT_NE(page, nullptr);
        LayoutRules rules = Rules(pages[i].dialog, pages[i].templateId);
        rules.drawn = pages[i].drawn;
        std::vector<std::string> faults = CheckLayout(page, rules);
        EXPECT_TRUE(faults.empty()) << Joined(faults);
        EXPECT_FALSE(SaveScreenshot(host.Sheet(),
                                    std::string("layout-") + pages[i].file + "-" + UiLanguageTag())
                         .empty());
    }

    std::vector<std::string> aboutFaults = {"not shown"};
    {
        ModalDriver driver([&](HWND box) {
            aboutFaults = CheckLayout(box, Rules("About", IDD_ABOUT));
            SaveScreenshot(box, "layout-about-" + UiLanguageTag());
            user::PressEscape(box);
        });
        ASSERT_TRUE(user::Click(host.Page(0), IDC_PAPER_ABOUT));
        EXPECT_TRUE(driver.Ran());
        EXPECT_FALSE(driver.TimedOut());
    }
    EXPECT_TRUE(aboutFaults.empty()) << Joined(aboutFaults);

    // The English positions were laid out for Windows' units of their font,
    // so the English graph is held to those; the Japanese ones are ours and
    // are held to what Wine shows with the Japanese fonts.
    std::vector<std::string> editorFaults = {"not shown"};
    {
        LayoutRules rules = Rules("Fine Adjust", IDD_FINE_ADJUST);
        rules.drawn = kEditorRamps;
        GraphRule graph;
        graph.placeId = IDC_FINE_GRAPH;
        graph.rampIds = kEditorRamps;
        if (JapaneseUi())
            graph.alsoHeldTo = {kWindowsJapaneseUnits};
        else
            graph.units = kWindowsEnglishUnits;
        rules.graph = graph;
        ModalDriver driver([&](HWND box) {
            editorFaults = CheckLayout(box, rules);
            SaveScreenshot(box, "layout-fine-adjust-" + UiLanguageTag());
            user::PressEscape(box);
        });
        ASSERT_TRUE(user::Click(host.Page(2), IDC_COLOR_FINE_ADJUST));
        EXPECT_TRUE(driver.Ran());
        EXPECT_FALSE(driver.TimedOut());
    }
    EXPECT_TRUE(editorFaults.empty()) << Joined(editorFaults);
    EXPECT_EQ(host.Close(), 1);
}

INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The fixture's two templates differ only in what the check must find.
TEST_F(LayoutTest, NamesTheControlsOfABrokenTemplate) {
    HMODULE self = GetModuleHandleW(nullptr);
    auto check = [&](int templateId) {
        HWND dialog =
            CreateDialogParamW(self, MAKEINTRESOURCEW(templateId), nullptr, PlainDialog, 0);
        EXPECT_NE(dialog, nullptr);
        if (dialog == nullptr)
            return std::vector<std::string>{"no dialog"};
        LayoutRules rules;
        rules.name = "fixture " + std::to_string(templateId);
        rules.templateModule = self;
        rules.templateId = templateId;
        rules.language = 1033;
        GraphRule graph;
        graph.placeId = 9104;
        rules.graph = graph;
        std::vector<std::string> faults = CheckLayout(dialog, rules);
        DestroyWindow(dialog);
        return faults;
    };

    std::vector<std::string> sound = check(9100);
    EXPECT_TRUE(sound.empty()) << Joined(sound);

    std::vector<std::string> broken = check(9200);
    auto named = [&](const std::string& what) {
        int count = 0;
        for (const std::string& fault : broken)
            count += fault.find(what) != std::string::npos ? 1 : 0;
        return count;
    };
    EXPECT_EQ(named("9101 check box \"A caption made far longer\" needs"), 1) << Joined(broken);
    EXPECT_EQ(named("9103 static \"Label :\""), 1) << Joined(broken);
    EXPECT_EQ(named("9102 button \"Go\""), 1) << Joined(broken);
    EXPECT_EQ(named("9104 graph place at"), 1) << Joined(broken);
    EXPECT_EQ(named("9106"), 0) << Joined(broken);
    // The small place's graph reaches under the controls beside it.
    EXPECT_GE(named("9104 graph at"), 1) << Joined(broken);
    EXPECT_EQ(broken.size(), 3u + static_cast<size_t>(named("is covered by"))) << Joined(broken);
}

} // namespace
