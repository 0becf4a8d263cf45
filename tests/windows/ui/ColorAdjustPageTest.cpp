// The Colour Adjust page on the real zr80ui.dll templates and ramps, driven
// as a user drives it: the value controls in step, the Same boxes, the
// Adjust box, leaving the page with a bad value, Defaults, Apply, the
// preview, and Load.../Save... through the real common file dialogs.

#include "ColorAdjustFile.h"
#include "FineAdjustDialogIds.h"
#include "ColorAdjustPageIds.h"
#include "ColorAdjustPage.h"
#include "DevModeHolder.h"
#include "DocumentSheet.h"
#include "DriverFolder.h"
#include "Environment.h"
#include "ModalDriver.h"
#include "PageSheet.h"
#include "ResourceModule.h"
#include "Screenshot.h"
#include "UserActions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The sheet's own control.
enum : int {
    kApplyNow = 0x3021, // the sheet's Apply button
};

// The three controls that show one value. A row's index carries meaning: index / 3 is the group
// and index % 3 the colour, so row 7 is contrast green. ValueOf and the tests rely on that order.
struct Row {
    const char* name;
    int trackBar, edit, upDown;
};

// Gamma, brightness, contrast; red, green, blue in each.
constexpr Row kRows[9] = {
    {"gamma R", IDC_COLOR_GAMMA_R_TRACK, IDC_COLOR_GAMMA_R_EDIT, IDC_COLOR_GAMMA_R_SPIN},
    {"gamma G", IDC_COLOR_GAMMA_G_TRACK, IDC_COLOR_GAMMA_G_EDIT, IDC_COLOR_GAMMA_G_SPIN},
    {"gamma B", IDC_COLOR_GAMMA_B_TRACK, IDC_COLOR_GAMMA_B_EDIT, IDC_COLOR_GAMMA_B_SPIN},
    {"brightness R", IDC_COLOR_BRIGHTNESS_R_TRACK, IDC_COLOR_BRIGHTNESS_R_EDIT,
     IDC_COLOR_BRIGHTNESS_R_SPIN},
    {"brightness G", IDC_COLOR_BRIGHTNESS_G_TRACK, IDC_COLOR_BRIGHTNESS_G_EDIT,
     IDC_COLOR_BRIGHTNESS_G_SPIN},
    {"brightness B", IDC_COLOR_BRIGHTNESS_B_TRACK, IDC_COLOR_BRIGHTNESS_B_EDIT,
     IDC_COLOR_BRIGHTNESS_B_SPIN},
    {"contrast R", IDC_COLOR_CONTRAST_R_TRACK, IDC_COLOR_CONTRAST_R_EDIT,
     IDC_COLOR_CONTRAST_R_SPIN},
    {"contrast G", IDC_COLOR_CONTRAST_G_TRACK, IDC_COLOR_CONTRAST_G_EDIT,
     IDC_COLOR_CONTRAST_G_SPIN},
    {"contrast B", IDC_COLOR_CONTRAST_B_TRACK, IDC_COLOR_CONTRAST_B_EDIT,
     IDC_COLOR_CONTRAST_B_SPIN},
};

// The value of row r of a settings block, in the rows' order.
SHORT ValueOf(const BasicAdjustSettings& basic, int r) {
    // Row 5, for example, is past gamma and below 6, so it reads brightness[2], the blue one.
    const SHORT* group = r < 3 ? basic.gamma : r < 6 ? basic.brightness : basic.contrast;
    return group[r % 3];
}

std::wstring TempPath(const char* name) {
    WCHAR folder[MAX_PATH];
    // GetTempPathW ends the folder with a backslash, so the name can be appended directly.
    // "roundtrip.zrc" becomes zr80-roundtrip.zrc in the temporary folder.
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + user::Wide(std::string("zr80-") + name);
}

std::vector<BYTE> FileBytes(const std::wstring& path) {
    std::vector<BYTE> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    // A file that cannot be opened gives the same empty vector as an empty file, so callers check
    // the size they expect.
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    bytes.resize(GetFileSize(file, nullptr));
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    // Cuts the buffer to what was really read, so a short read shows up as a wrong size and not as
    // trailing zeros.
    bytes.resize(got);
    CloseHandle(file);
    return bytes;
}

// Replaces a file that already exists. A failed ASSERT in here ends only this helper, and the
// calling test runs on with the failure recorded.
void WriteBytes(const std::wstring& path, const std::vector<BYTE>& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // Checked after CloseHandle, so a short write does not leave the file open and locked.
    ASSERT_EQ(written, bytes.size());
}

// A fine adjustment with something in every field, beyond count included.
FineAdjustSettings MarkedFine() {
    FineAdjustSettings fine;
    // The reset comes first so that the fields not set below have defined values too. The tests
    // compare the whole struct with memcmp against a second MarkedFine().
    ResetFineAdjust(fine);
    fine.enabled = 1;
    fine.eachColor = 1;
    fine.selectedColor = 2;
    for (int c = 0; c < CurveCount; ++c) {
        // Values depend on the curve number, so curves that get swapped are noticed: curve 2 gets
        // mode 0, input point 42 and output point 198. With count 3 only points 0 to 2 are in use,
        // and point 0 keeps what the reset gave it.
        CurveSettings& curve = fine.curves[c];
        curve.mode = static_cast<BYTE>(c % 2);
        curve.pointIn = static_cast<BYTE>(40 + c);
        curve.pointOut = static_cast<BYTE>(200 - c);
        curve.count = 3;
        curve.x[1] = static_cast<BYTE>(100 + c);
        curve.y[1] = static_cast<BYTE>(60 + c);
        curve.x[2] = 255;
        curve.y[2] = 255;
        curve.x[200] = static_cast<BYTE>(7 + c); // no meaning, still kept
        curve.y[250] = static_cast<BYTE>(9 + c);
    }
    return fine;
}

// The file dialog's name field is a combo box on Windows (1148) and an
// edit in Wine's own template (1152); either takes the typed name.
void ChooseFile(HWND dialog, const std::wstring& path) {
    // GetDlgItem returns null for an id the dialog lacks, so only the field that is present gets
    // the path.
    for (int id : {1148, 1152}) {
        if (HWND field = GetDlgItem(dialog, id))
            SetWindowTextW(field, path.c_str());
    }
    user::Click(dialog, IDOK);
}

// Puts the page on a real property sheet over default settings. A test first changes Stored() or
// StoredFine(), then calls Open(), then acts on the returned page window. page.Basic() and
// page.Fine() are the page's working values, while Stored() shows what has reached the DEVMODE,
// which happens only on OK or Apply.
class ColorAdjustPageTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Ready());
        ui = folder.LoadUi();
        ASSERT_NE(ui, nullptr);
        // Set before the page is opened, so that resources looked up through ResourceModule come
        // from the DLL under test and not from the test program.
        ResourceModule::Set(ui);
        holder = std::make_unique<DevModeHolder>(ui, static_cast<HANDLE>(nullptr));
        holder->BuildDefaults();
        ASSERT_NE(holder->DevMode(), nullptr);
        record.holder = holder.get();
        // The page and the sheet's record share this one holder, so what the page stores can be
        // read back through Stored().
        page.SetHolder(holder.get());
    }

    // A reference into the holder's DEVMODE, not a copy. A test that wants to compare with an
    // earlier state has to copy the struct first.
    BasicAdjustSettings& Stored() { return holder->DevMode()->colorAdjust.basicAdjust; }
    FineAdjustSettings& StoredFine() { return holder->DevMode()->colorAdjust.fineAdjust; }

    // Adjust on, Same boxes clear: every value control usable.
    void StoreAdjustOnSameOff() {
        Stored().enabled = 1;
        Stored().gammaSame = Stored().brightnessSame = Stored().contrastSame = 0;
    }

    HWND Open() {
        // The page and the record are passed by address and must outlive the sheet. Null is
        // returned if the sheet does not open, which the tests assert on before using the window.
        sheet = std::make_unique<PageSheet>(ui, std::vector<PropertyPage*>{&page}, &record);
        if (sheet->Open() != 1)
            return nullptr;
        return sheet->Host().Page(0);
    }

    // Reads the sheet's Apply button, which a property sheet enables when a page reports a change.
    // It needs an open sheet.
    bool Changed() const { return user::IsEnabled(sheet->Host().Sheet(), kApplyNow); }

    // Level of the ramp's colour channel (0 red, 1 green, 2 blue) where the
    // ramp shows input level 192.
    int RampLevel(HWND pageWindow, int placeId, int channel) {
        // Paints at once, since a control's change may only have invalidated the ramp and GetPixel
        // would still find the old colours.
        RedrawWindow(pageWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        RECT place;
        GetWindowRect(GetDlgItem(pageWindow, placeId), &place);
        // GetWindowRect gives screen coordinates, but the page's DC uses client ones. The RECT is
        // passed as its two corner points.
        MapWindowPoints(nullptr, pageWindow, reinterpret_cast<POINT*>(&place), 2);
        HDC dc = GetDC(pageWindow);
        // The ramp's width stands for 256 input levels, so level 192 lies three quarters along:
        // 150 pixels in for a ramp 200 wide.
        const int x = place.left + (place.right - place.left) * 192 / 256;
        // Read halfway down, away from the borders. A point that is clipped away gives
        // CLR_INVALID, which would read as 255 in each channel.
        const COLORREF colour = GetPixel(dc, x, (place.top + place.bottom) / 2);
        ReleaseDC(pageWindow, dc);
        return channel == 0   ? GetRValue(colour)
               : channel == 1 ? GetGValue(colour)
                              : GetBValue(colour);
    }

    // The order of these members matters, as they are destroyed from the last to the first. The
    // sheet goes before the page, record and holder it uses, and the folder with the DLL goes
    // last.
    DriverFolder folder{"color-adjust-" + UiLanguageTag(), {{"zr80ui.dll", "zr80ui.DLL"}}};
    HMODULE ui = nullptr;
    std::unique_ptr<DevModeHolder> holder;
    DocumentSheet record;
    ColorAdjustPage page;
    std::unique_ptr<PageSheet> sheet;
};

TEST_F(ColorAdjustPageTest, OpensWithTheStoredValuesAndUnchanged) {
    StoreAdjustOnSameOff();
    // Nine values in the rows' order, with both ends of the gamma and brightness ranges among
    // them. They are all different, so a control wired to the wrong value is noticed.
    const SHORT values[9] = {-5, 2, 5, -128, 0, 128, 64, -1, 32};
    std::memcpy(Stored().gamma, values, sizeof(SHORT) * 3);
    std::memcpy(Stored().brightness, values + 3, sizeof(SHORT) * 3);
    std::memcpy(Stored().contrast, values + 6, sizeof(SHORT) * 3);

    HWND p = Open();
    ASSERT_NE(p, nullptr);
    for (int r = 0; r < 9; ++r) {
        SCOPED_TRACE(kRows[r].name);
        EXPECT_EQ(user::TrackBarPosition(p, kRows[r].trackBar), values[r]);
        EXPECT_EQ(user::Text(p, kRows[r].edit), std::to_string(values[r]));
        EXPECT_TRUE(user::IsEnabled(p, kRows[r].edit));
    }
    EXPECT_TRUE(user::IsChecked(p, IDC_COLOR_ADJUST));
    EXPECT_FALSE(user::IsChecked(p, IDC_COLOR_GAMMA_SAME));
    // Setting an edit's text sends EN_CHANGE just as typing does, so the page must not take its
    // own filling of the controls for a user's change.
    EXPECT_FALSE(Changed()) << "showing the stored values is no change";
    SaveScreenshot(sheet->Host().Sheet(), "color-adjust-" + UiLanguageTag());
}

// One action on a value control, and what the row shows and the page keeps.
struct ValueCase {
    // typed is used only by Type and position only by Drag. The edit and the track bar have
    // separate expectations because out-of-range text stays as typed while the value behind it is
    // clamped.
    const char* what;
    int row;
    enum { Type, Drag, Up, Down } action;
    const char* typed;
    int position;
    const char* editShows;
    int trackShows;
};

TEST_F(ColorAdjustPageTest, ValueControlsStayInStepAndClampTypedValues) {
    // Each case uses a different row, so all nine are covered and no case depends on an earlier
    // one. Typing "9" for gamma leaves "9" in the edit while the track bar goes to 5, and "999"
    // for brightness gives 128. A lone minus, the start of a negative number, counts as 0.
    const ValueCase cases[] = {
        {"typed gamma above range", 0, ValueCase::Type, "9", 0, "9", 5},
        {"typed gamma below range", 2, ValueCase::Type, "-7", 0, "-7", -5},
        {"a lone minus", 3, ValueCase::Type, "-", 0, "-", 0},
        {"typed contrast in range", 7, ValueCase::Type, "-100", 0, "-100", -100},
        {"typed brightness above range", 5, ValueCase::Type, "999", 0, "999", 128},
        {"dragged brightness", 4, ValueCase::Drag, nullptr, -96, "-96", -96},
        {"dragged gamma", 1, ValueCase::Drag, nullptr, 4, "4", 4},
        {"up arrow", 8, ValueCase::Up, nullptr, 0, "1", 1},
        {"down arrow", 6, ValueCase::Down, nullptr, 0, "-1", -1},
    };
    StoreAdjustOnSameOff();
    HWND p = Open();
    ASSERT_NE(p, nullptr);
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Row& row = kRows[c.row];
        switch (c.action) {
        case ValueCase::Type:
            ASSERT_TRUE(user::TypeText(p, row.edit, c.typed));
            break;
        case ValueCase::Drag:
            ASSERT_TRUE(user::MoveTrackBar(p, row.trackBar, c.position));
            break;
        case ValueCase::Up:
        case ValueCase::Down:
            ASSERT_TRUE(user::ClickUpDown(p, row.upDown, c.action == ValueCase::Up));
            break;
        }
        EXPECT_EQ(user::Text(p, row.edit), c.editShows);
        EXPECT_EQ(user::TrackBarPosition(p, row.trackBar), c.trackShows);
        // The page's value has to agree with the track bar, not with the text. For a typed "-7" it
        // is -5.
        EXPECT_EQ(ValueOf(page.Basic(), c.row), c.trackShows);
    }
    EXPECT_TRUE(Changed());
}

TEST_F(ColorAdjustPageTest, SameBoxMakesGreenAndBlueFollowRed) {
    // red is the index of the group's red row in kRows, and green and blue are the two rows after
    // it.
    const struct {
        const char* group;
        int sameBox;
        int red;
        int value;
    } groups[] = {
        {"gamma", IDC_COLOR_GAMMA_SAME, 0, -3},
        {"brightness", IDC_COLOR_BRIGHTNESS_SAME, 3, 80},
        {"contrast", IDC_COLOR_CONTRAST_SAME, 6, -64},
    };
    StoreAdjustOnSameOff();
    Stored().gamma[1] = 4; // differing values before the box is checked
    Stored().brightness[2] = -20;
    Stored().contrast[1] = 100;
    HWND p = Open();
    ASSERT_NE(p, nullptr);
    for (const auto& g : groups) {
        SCOPED_TRACE(g.group);
        const Row& red = kRows[g.red];
        // Checking the box copies red at once; then red leads.
        ASSERT_TRUE(user::Click(p, g.sameBox));
        // Red has not been moved yet, so equal texts here show that the click alone did the
        // copying. Green's stored gamma of 4, for instance, is already replaced.
        for (int r : {g.red + 1, g.red + 2}) {
            EXPECT_EQ(user::Text(p, kRows[r].edit), user::Text(p, red.edit));
            EXPECT_FALSE(user::IsEnabled(p, kRows[r].trackBar));
            EXPECT_FALSE(user::IsEnabled(p, kRows[r].edit));
            EXPECT_FALSE(user::IsEnabled(p, kRows[r].upDown));
        }
        ASSERT_TRUE(user::MoveTrackBar(p, red.trackBar, g.value));
        for (int r : {g.red, g.red + 1, g.red + 2}) {
            EXPECT_EQ(user::TrackBarPosition(p, kRows[r].trackBar), g.value);
            EXPECT_EQ(user::Text(p, kRows[r].edit), std::to_string(g.value));
            EXPECT_EQ(ValueOf(page.Basic(), r), g.value);
        }
        // Clearing the box frees green and blue again.
        ASSERT_TRUE(user::Click(p, g.sameBox));
        EXPECT_TRUE(user::IsEnabled(p, kRows[g.red + 1].edit));
        ASSERT_TRUE(user::TypeText(p, kRows[g.red + 1].edit, "2"));
        EXPECT_EQ(user::Text(p, red.edit), std::to_string(g.value));
    }
    // The values stay separate once the boxes are clear. Gamma ends as -3, 2, -3: blue keeps what
    // it last copied from red, and green holds the 2 typed afterwards.
    ASSERT_TRUE(sheet->Host().PressOK());
    EXPECT_EQ(Stored().gamma[0], -3);
    EXPECT_EQ(Stored().gamma[2], -3);
    EXPECT_EQ(Stored().gamma[1], 2);
    EXPECT_EQ(Stored().brightness[2], 80);
    EXPECT_EQ(Stored().contrast[2], -64);
    EXPECT_EQ(Stored().gammaSame, 0);
}

TEST_F(ColorAdjustPageTest, AdjustBoxSwitchesTheValueControlsButNotFineAdjustOrTheFile) {
    HWND p = Open(); // defaults: Adjust clear, Same checked
    ASSERT_NE(p, nullptr);
    const int usableAlways[] = {IDC_COLOR_ADJUST, IDC_COLOR_FINE_ADJUST, IDC_COLOR_LOAD,
                                IDC_COLOR_SAVE};
    // A sample with one control of each kind: button, check box, group frame, label, track bar,
    // edit and up-down.
    const int followAdjust[] = {
        IDC_COLOR_DEFAULTS,  IDC_COLOR_GAMMA_SAME, IDC_COLOR_GAMMA_GROUP, IDC_COLOR_GAMMA_R_LABEL,
        IDC_COLOR_GAMMA_LOW, kRows[0].trackBar,    kRows[3].edit,         kRows[6].upDown};
    // The click at the end of each pass makes the state the next pass expects. The third click
    // leaves Adjust checked, which is why enabled is true after the loop.
    for (bool adjust : {false, true, false}) {
        SCOPED_TRACE(adjust ? "Adjust checked" : "Adjust clear");
        for (int id : usableAlways)
            EXPECT_TRUE(user::IsEnabled(p, id)) << id;
        for (int id : followAdjust)
            EXPECT_EQ(user::IsEnabled(p, id), adjust) << id;
        // Green and blue stay behind their Same boxes either way.
        EXPECT_FALSE(user::IsEnabled(p, kRows[4].edit));
        ASSERT_TRUE(user::Click(p, IDC_COLOR_ADJUST));
    }
    EXPECT_TRUE(page.Basic().enabled);
}

TEST_F(ColorAdjustPageTest, ReadOnlySheetDisablesEveryControl) {
    StoreAdjustOnSameOff();
    // Has to be set before Open(), as the page reads it from the record while it sets up its
    // controls.
    record.canChange = FALSE;
    HWND p = Open();
    ASSERT_NE(p, nullptr);
    int enabled = 0;
    for (HWND child = GetWindow(p, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        // Hidden controls are skipped, since a user cannot reach them. Labels count as well, so
        // they must be disabled too.
        if (IsWindowVisible(child) && IsWindowEnabled(child)) {
            ADD_FAILURE() << "control " << GetDlgCtrlID(child) << " is usable";
            ++enabled;
        }
    }
    EXPECT_EQ(enabled, 0);
    SaveScreenshot(sheet->Host().Sheet(), "color-adjust-readonly-" + UiLanguageTag());
}

TEST_F(ColorAdjustPageTest, LeavingWithABadValueRewritesItAndStays) {
    StoreAdjustOnSameOff();
    HWND p = Open();
    ASSERT_NE(p, nullptr);
    // Gamma green and contrast green are both out of range, in different groups, so the order in
    // which the page finds them can be seen.
    ASSERT_TRUE(user::TypeText(p, kRows[1].edit, "9"));
    ASSERT_TRUE(user::TypeText(p, kRows[7].edit, "-300"));
    // The first bad row in the page's order is rewritten, gets the focus
    // and keeps the sheet open; the next attempt finds the second.
    EXPECT_TRUE(sheet->Host().PressOK());
    ASSERT_TRUE(sheet->Host().IsOpen());
    EXPECT_EQ(user::Text(p, kRows[1].edit), "5");
    // GetFocus reports only windows of the calling thread's queue, so this check needs the sheet
    // to run on the test's own thread.
    EXPECT_EQ(GetFocus(), GetDlgItem(p, kRows[1].edit));
    // Still the bad text: one attempt to leave corrects one row only.
    EXPECT_EQ(user::Text(p, kRows[7].edit), "-300");
    EXPECT_TRUE(sheet->Host().PressOK());
    ASSERT_TRUE(sheet->Host().IsOpen());
    EXPECT_EQ(user::Text(p, kRows[7].edit), "-128");
    // Gamma green was already corrected to 5 on the page, so the 0 shows that storing waits until
    // all the rows pass.
    EXPECT_EQ(Stored().gamma[1], 0) << "nothing reaches the settings while the page stays";

    EXPECT_TRUE(sheet->Host().PressOK());
    EXPECT_FALSE(sheet->Host().IsOpen());
    EXPECT_EQ(Stored().gamma[1], 5);
    EXPECT_EQ(Stored().contrast[1], -128);
    EXPECT_EQ(sheet->SetResults(), 1);
}

TEST_F(ColorAdjustPageTest, DefaultsResetValuesAndSameButKeepAdjustAndFine) {
    StoreAdjustOnSameOff();
    Stored().gamma[2] = 3;
    Stored().brightness[0] = -50;
    Stored().contrast[1] = 77;
    // Marked curves rather than default ones, as otherwise a Defaults button that also reset the
    // fine adjustment would go unnoticed.
    StoredFine() = MarkedFine();
    HWND p = Open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(user::Click(p, IDC_COLOR_DEFAULTS));
    for (int r = 0; r < 9; ++r) {
        EXPECT_EQ(user::Text(p, kRows[r].edit), "0") << kRows[r].name;
        EXPECT_EQ(user::TrackBarPosition(p, kRows[r].trackBar), 0) << kRows[r].name;
    }
    for (int id : {IDC_COLOR_GAMMA_SAME, IDC_COLOR_BRIGHTNESS_SAME, IDC_COLOR_CONTRAST_SAME})
        EXPECT_TRUE(user::IsChecked(p, id));
    EXPECT_TRUE(user::IsChecked(p, IDC_COLOR_ADJUST));
    EXPECT_TRUE(Changed());
    ASSERT_TRUE(sheet->Host().PressOK());
    const FineAdjustSettings marked = MarkedFine();
    EXPECT_EQ(std::memcmp(&StoredFine(), &marked, sizeof marked), 0);
    EXPECT_EQ(Stored().enabled, 1);
    EXPECT_EQ(Stored().contrastSame, 1);
    // The 77 stored before opening is gone, which shows that OK wrote the reset values and not
    // only the check boxes.
    EXPECT_EQ(Stored().contrast[1], 0);
}

TEST_F(ColorAdjustPageTest, FineAdjustEditorWorksOnACopyThatOnlyOKBringsBack) {
    StoredFine() = MarkedFine();
    HWND p = Open();
    ASSERT_NE(p, nullptr);
    const FineAdjustSettings marked = MarkedFine();
    // Cancel has to come before OK. It must leave the page's copy as marked, and the second pass
    // then finds the box checked again. After OK the copy differs from marked, so the comparison
    // would fail.
    for (int button : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
        bool editorShowedCurves = false;
        ModalDriver editor([&](HWND dialog) {
            editorShowedCurves = user::IsChecked(dialog, IDC_FINE_ADJUST);
            // Clears the box inside the editor, a change that Cancel must drop and OK must bring
            // back.
            user::Click(dialog, IDC_FINE_ADJUST);
            user::Click(dialog, button);
        });
        // The editor is modal and opens within this click, so its driver has to exist already.
        ASSERT_TRUE(user::Click(p, IDC_COLOR_FINE_ADJUST));
        EXPECT_TRUE(editor.Ran());
        EXPECT_FALSE(editor.TimedOut());
        EXPECT_TRUE(editorShowedCurves) << "the editor starts from the page's curves";
        EXPECT_TRUE(Changed()) << "the button marks the page changed either way";
        if (button == IDCANCEL) {
            EXPECT_EQ(std::memcmp(&page.Fine(), &marked, sizeof marked), 0);
        }
    }
    // OK took the cleared Adjust box back, and nothing else changed.
    EXPECT_EQ(page.Fine().enabled, 0);
    EXPECT_EQ(std::memcmp(page.Fine().curves, marked.curves, sizeof marked.curves), 0);
    EXPECT_EQ(StoredFine().enabled, 1) << "nothing is stored before Apply";
    ASSERT_TRUE(sheet->Host().PressOK());
    EXPECT_EQ(StoredFine().enabled, 0);
}

TEST_F(ColorAdjustPageTest, CancelOfTheSheetKeepsTheStoredSettings) {
    StoreAdjustOnSameOff();
    // A copy, not a reference: a reference into the DEVMODE would change along with it and the
    // comparison would pass whatever happened.
    const BasicAdjustSettings before = Stored();
    HWND p = Open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(user::TypeText(p, kRows[0].edit, "3"));
    ASSERT_TRUE(sheet->Host().PressCancel());
    EXPECT_EQ(std::memcmp(&Stored(), &before, sizeof before), 0);
}

TEST_F(ColorAdjustPageTest, PreviewShowsTheBasicAdjustmentOnlyWhileAdjustIsChecked) {
    StoreAdjustOnSameOff();
    HWND p = Open();
    ASSERT_NE(p, nullptr);
    const int plainRed = RampLevel(p, IDC_COLOR_RAMP_RED, 0);
    const int plainGreen = RampLevel(p, IDC_COLOR_RAMP_GREEN, 1);
    // The tolerance covers the width of a pixel in levels. On a ramp 100 pixels wide, for example,
    // one pixel spans about 2.6 levels.
    EXPECT_NEAR(plainRed, 192, 8);
    EXPECT_NEAR(RampLevel(p, IDC_COLOR_RAMP_GREY, 2), 192, 8);

    // The limits are loose on purpose, as only the direction and a clear effect matter. With red
    // near 192, brightness -96 has to bring it below about 144.
    ASSERT_TRUE(user::MoveTrackBar(p, kRows[3].trackBar, -96)); // brightness R
    EXPECT_LT(RampLevel(p, IDC_COLOR_RAMP_RED, 0), plainRed - 48);
    EXPECT_EQ(RampLevel(p, IDC_COLOR_RAMP_GREEN, 1), plainGreen) << "green has its own brightness";
    ASSERT_TRUE(user::MoveTrackBar(p, kRows[1].trackBar, 5)); // gamma G brightens
    EXPECT_GT(RampLevel(p, IDC_COLOR_RAMP_GREEN, 1), plainGreen + 16);
    SaveScreenshot(sheet->Host().Sheet(), "color-adjust-adjusted-" + UiLanguageTag());

    ASSERT_TRUE(user::Click(p, IDC_COLOR_ADJUST));
    // Exact equality is possible because the same pixel is painted again from unadjusted levels.
    // The moved track bars no longer count while Adjust is clear.
    EXPECT_EQ(RampLevel(p, IDC_COLOR_RAMP_RED, 0), plainRed);
    EXPECT_EQ(RampLevel(p, IDC_COLOR_RAMP_GREEN, 1), plainGreen);
}

// Load... and Save... through the real common file dialogs.
class ColorAdjustFileDialogTest : public ColorAdjustPageTest {
protected:
    void TearDown() override {
        // Runs even when a test stops at a failed ASSERT. A path that was never created does no
        // harm, as DeleteFileW then simply fails.
        for (const std::wstring& path : made)
            DeleteFileW(path.c_str());
    }

    std::wstring Temp(const char* name) {
        // The path is noted for TearDown, and a file left by an interrupted run is deleted.
        // Otherwise a first save would meet the question about replacing it.
        made.push_back(TempPath(name));
        DeleteFileW(made.back().c_str());
        return made.back();
    }

    // Clicks the button, names path in the file dialog and, when a message
    // box follows, reads its caption and text and closes it.
    void UseFileDialog(HWND p, int button, const std::wstring& path) {
        // Cleared on each call, so an empty boxText afterwards means that no message box came up
        // this time.
        fileDialogTitle = boxCaption = boxText = "";
        std::unique_ptr<ModalDriver> box;
        ModalDriver fileDialog([&](HWND dialog) {
            fileDialogTitle = user::Text(dialog);
            // The second driver is made only when the file dialog is already up, so that it waits
            // for the message box and does not catch the file dialog. It must be in place before
            // ChooseFile, whose click on OK can bring up that box.
            box = std::make_unique<ModalDriver>([&](HWND message) {
                boxCaption = user::Text(message);
                // 0xFFFF is the id of the text in a system message box.
                boxText = user::Text(message, 0xFFFF);
                user::PressEnter(message);
            });
            ChooseFile(dialog, path);
        });
        ASSERT_TRUE(user::Click(p, button));
        EXPECT_TRUE(fileDialog.Ran());
        EXPECT_FALSE(fileDialog.TimedOut());
        // Still null if the file dialog never appeared, a case the Ran check has already reported.
        if (box != nullptr) {
            EXPECT_FALSE(box->TimedOut());
        }
        box.reset(); // the newer driver goes first
    }

    std::vector<std::wstring> made;
    std::string fileDialogTitle, boxCaption, boxText;
};

TEST_F(ColorAdjustFileDialogTest, SaveThenLoadRestoresEverySetting) {
    StoreAdjustOnSameOff();
    Stored().gammaSame = 1;
    StoredFine() = MarkedFine();
    HWND p = Open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(user::TypeText(p, kRows[0].edit, "-4"));
    ASSERT_TRUE(user::TypeText(p, kRows[8].edit, "-12"));
    // Apply clears the changed state, so the later check can show that saving does not set it
    // again.
    ASSERT_TRUE(sheet->Host().PressApply());
    ASSERT_FALSE(Changed());
    const std::wstring path = Temp("roundtrip.zrc");
    // The name is typed without extension; the dialog appends ".ZRC".
    UseFileDialog(p, IDC_COLOR_SAVE, path.substr(0, path.size() - 4));
    EXPECT_EQ(fileDialogTitle,
              JapaneseUi() ? "調整値をファイルにセーブ" : "Save Color Adjust file");
    EXPECT_EQ(boxText, "");
    // Opening the .zrc path finds the file saved as .ZRC because Windows ignores case in file
    // names.
    EXPECT_EQ(FileBytes(path).size(), kColorAdjustRecordSize);
    EXPECT_FALSE(Changed()) << "saving is no change to the settings";

    // A value typed out of range is saved as the track bar shows it.
    ASSERT_TRUE(user::TypeText(p, kRows[5].edit, "150"));
    UseFileDialog(p, IDC_COLOR_SAVE, path);
    EXPECT_NE(boxText, "") << "replacing the first file is asked first (and answered Yes)";
    const std::vector<BYTE> bytes = FileBytes(path);
    ASSERT_EQ(bytes.size(), kColorAdjustRecordSize);
    EXPECT_EQ(std::memcmp(bytes.data(), kColorAdjustSignature, 8), 0);
    // The value is a 16-bit number with its low byte first, at an odd offset, so it is put
    // together from bytes: 0x80 and 0x00 give 128.
    EXPECT_EQ(bytes[797] | bytes[798] << 8, 128) << "blue brightness";
    const BasicAdjustSettings saved = page.Basic();
    EXPECT_EQ(ValueOf(saved, 5), 128);

    // Other values on the page, then the file brings the saved ones back.
    ASSERT_TRUE(user::Click(p, IDC_COLOR_DEFAULTS));
    // Defaults leaves Adjust checked, so this click clears it. If it is checked after loading, the
    // file must have done that.
    ASSERT_TRUE(user::Click(p, IDC_COLOR_ADJUST));
    UseFileDialog(p, IDC_COLOR_LOAD, path);
    EXPECT_EQ(fileDialogTitle,
              JapaneseUi() ? "調整値をファイルからロード" : "Load Color Adjust file");
    EXPECT_EQ(boxText, "");
    EXPECT_EQ(std::memcmp(&page.Basic(), &saved, sizeof saved), 0);
    EXPECT_TRUE(user::IsChecked(p, IDC_COLOR_ADJUST));
    EXPECT_TRUE(user::IsChecked(p, IDC_COLOR_GAMMA_SAME));
    EXPECT_EQ(user::Text(p, kRows[8].edit), "-12");
    // Only red gamma was typed. Blue has -4 because the gamma Same box was checked when the file
    // was saved.
    EXPECT_EQ(user::Text(p, kRows[2].edit), "-4");

    ASSERT_TRUE(sheet->Host().PressOK());
    const FineAdjustSettings marked = MarkedFine();
    EXPECT_EQ(std::memcmp(&StoredFine(), &marked, sizeof marked), 0);
    EXPECT_EQ(std::memcmp(&Stored(), &saved, sizeof saved), 0);
}

TEST_F(ColorAdjustFileDialogTest, FilesThatAreNoRecordGiveTheReadErrorAndChangeNothing) {
    std::vector<BYTE> good(kColorAdjustRecordSize + 127, 0);
    std::memcpy(good.data(), kColorAdjustSignature, 8);
    ColorAdjustRecord record;
    BasicAdjustSettings basic;
    ResetBasicAdjust(basic);
    basic.enabled = 1;
    // All three are set alike because the reset leaves the Same boxes checked, so blue would
    // follow red in any case.
    basic.contrast[0] = basic.contrast[1] = basic.contrast[2] = 40;
    PackRecord(basic, MarkedFine(), ui, record);
    std::memcpy(good.data(), &record, sizeof record);

    // The longest file that must still be refused, one byte less than a record.
    std::vector<BYTE> shortFile(good.begin(), good.begin() + kColorAdjustRecordSize - 1);
    std::vector<BYTE> foreign = good;
    // Changes a single signature byte and leaves the rest valid, so only the signature check can
    // refuse this file.
    foreign[0] ^= 0xFF;
    const struct {
        const char* what;
        std::vector<BYTE> bytes;
        bool loads;
    } cases[] = {
        {"one byte short", shortFile, false},
        {"another signature", foreign, false},
        {"longer than a record", good, true},
    };
    HWND p = Open();
    ASSERT_NE(p, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BasicAdjustSettings before = page.Basic();
        const std::wstring path = Temp("case.zrc");
        WriteBytes(path, c.bytes);
        UseFileDialog(p, IDC_COLOR_LOAD, path);
        if (c.loads) {
            EXPECT_EQ(boxText, "");
            EXPECT_EQ(page.Basic().contrast[2], 40);
            EXPECT_TRUE(Changed());
            const FineAdjustSettings marked = MarkedFine();
            EXPECT_EQ(std::memcmp(&page.Fine(), &marked, sizeof marked), 0);
        } else {
            EXPECT_EQ(boxCaption, JapaneseUi() ? "読み込みエラー" : "Read error");
            EXPECT_EQ(boxText, JapaneseUi() ? "調整値ファイルを正常に読み込めませんでした"
                                            : "Could not read an adjusted file correctly.");
            // A refused file must not leave the page with part of its values.
            EXPECT_EQ(std::memcmp(&page.Basic(), &before, sizeof before), 0);
            EXPECT_FALSE(Changed());
        }
    }
}

// The file layer without its dialogs.
class ColorAdjustFileTest : public ColorAdjustFileDialogTest {};

TEST_F(ColorAdjustFileTest, WrittenRecordHasItsLayoutAndReadsBackExactly) {
    BasicAdjustSettings basic;
    ResetBasicAdjust(basic);
    basic.gammaSame = 0;
    basic.gamma[1] = -2;
    basic.brightness[2] = 99;
    FineAdjustSettings fine = MarkedFine();
    fine.enabled = 0; // both off: the stored curves are the identity
    ColorAdjustRecord record;
    PackRecord(basic, fine, ui, record);
    const std::wstring path = Temp("layout.zrc");
    ASSERT_TRUE(WriteColorAdjustFile(path.c_str(), record));

    const std::vector<BYTE> bytes = FileBytes(path);
    ASSERT_EQ(bytes.size(), kColorAdjustRecordSize);
    // Bytes 0 to 7 hold the signature, and the eight after it must be zero.
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    // Three tables of 256 bytes fill offsets 16 to 783. With both adjustments off each level maps
    // to itself, so byte 16 + 256 + 10 of the file, in the second table, is 10.
    for (int curve = 0; curve < 3; ++curve) {
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(bytes[16 + curve * 256 + i], i) << "curve " << curve;
    }
    // The curve settings are stored even though the fine adjustment is off, so switching it off
    // loses nothing. They start at odd offsets and are therefore compared as bytes, not through a
    // struct pointer.
    EXPECT_EQ(std::memcmp(&bytes[809], &fine.curves[CurveAll], sizeof(CurveSettings)), 0);
    EXPECT_EQ(std::memcmp(&bytes[1325], &fine.curves[CurveRed], sizeof(CurveSettings)), 0);

    // Zeroed first, so the comparisons below can pass only if the read filled in the settings.
    BasicAdjustSettings readBasic{};
    FineAdjustSettings readFine{};
    ASSERT_EQ(ReadColorAdjustFile(path.c_str(), readBasic, readFine),
              ColorAdjustReadResult::Loaded);
    EXPECT_EQ(std::memcmp(&readBasic, &basic, sizeof basic), 0);
    EXPECT_EQ(std::memcmp(&readFine, &fine, sizeof fine), 0);
}

TEST_F(ColorAdjustFileTest, FilesThatCannotBeOpenedOrCreatedFail) {
    BasicAdjustSettings basic;
    FineAdjustSettings fine;
    ResetBasicAdjust(basic);
    ResetFineAdjust(fine);
    const BasicAdjustSettings before = basic;
    // Temp deletes the file it names, so the path is sure to be missing.
    EXPECT_EQ(ReadColorAdjustFile(Temp("missing.zrc").c_str(), basic, fine),
              ColorAdjustReadResult::NotOpened);
    EXPECT_EQ(std::memcmp(&basic, &before, sizeof basic), 0);

    ColorAdjustRecord record;
    PackRecord(basic, fine, ui, record);
    // TempPath and not Temp, as nothing is created that would need deleting. The prefix goes on
    // the folder, giving zr80-no-such-folder, and creating a file does not create its folder.
    const std::wstring inMissingFolder = TempPath("no-such-folder\\file.zrc");
    EXPECT_FALSE(WriteColorAdjustFile(inMissingFolder.c_str(), record));

    // A file held open elsewhere cannot be replaced: the write fails and the
    // holder's file is left alone.
    const std::wstring held = Temp("held.zrc");
    WriteBytes(held, {1, 2, 3});
    // Share mode 0 makes other attempts to open the file fail, for reading as well as writing,
    // until the handle is closed.
    HANDLE other = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteColorAdjustFile(held.c_str(), record));
    EXPECT_EQ(ReadColorAdjustFile(held.c_str(), basic, fine), ColorAdjustReadResult::NotOpened);
    // The handle must be closed first, or FileBytes could not open the file and would return
    // nothing.
    CloseHandle(other);
    EXPECT_EQ(FileBytes(held).size(), 3u);
}

} // namespace
