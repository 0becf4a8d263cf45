// The Fine Adjust editor on the real zr80ui.dll: the mouse on the graph as a
// user moves it (presses, drags and releases at the pixels of levels), the
// colour choice, Defaults, what the graph and the ramps show, OK against
// Cancel, and screenshots with curves drawn.

#include "FineAdjustDialog.h"
#include "FineAdjustDialogIds.h"

#include "DriverFolder.h"
#include "Environment.h"
#include "ModalDriver.h"
#include "Screenshot.h"
#include "UserActions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The braces zero the whole structure before the curves are reset. Tests that compare with memcmp
// depend on this, and it also leaves the adjustment off, the each-colour choice off and the
// selected colour at 0.
FineAdjustSettings DefaultSettings() {
    FineAdjustSettings fine{};
    for (CurveSettings& curve : fine.curves)
        ResetCurve(curve);
    return fine;
}

// A multi-point curve through the given (input, output) points.
void SetPoints(CurveSettings& curve, const std::vector<std::pair<int, int>>& points) {
    // The reset comes first because it would otherwise overwrite the count and points set below.
    // The count is a BYTE, so at most 255 points fit; 256 would wrap to 0. Callers pass the points
    // in rising order of input, with levels from 0 to 255.
    ResetCurve(curve);
    curve.count = static_cast<BYTE>(points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        curve.x[k] = static_cast<BYTE>(points[k].first);
        curve.y[k] = static_cast<BYTE>(points[k].second);
    }
}

// Reads just the first count entries, so values left in the arrays behind the last point do not
// disturb a comparison.
std::vector<std::pair<int, int>> PointsOf(const CurveSettings& curve) {
    std::vector<std::pair<int, int>> points;
    for (int k = 0; k < curve.count; ++k)
        points.push_back({curve.x[k], curve.y[k]});
    return points;
}

using Points = std::vector<std::pair<int, int>>;

// The graph's square in the dialog's client coordinates.
RECT Graph(HWND box) {
    // GetWindowRect answers in screen coordinates, but mouse messages sent to the dialog and the
    // captured pixels use its client coordinates. Both corners are converted. Right and bottom are
    // exclusive, so the last column of the graph is right - 1.
    RECT r;
    GetWindowRect(GetDlgItem(box, IDC_FINE_GRAPH), &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ScreenToClient(box, &corners[0]);
    ScreenToClient(box, &corners[1]);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// The pixel at which a level pair is drawn; level 0 of both is the
// bottom-left pixel.
POINT PixelOf(HWND box, int x, int y) {
    // Client rows count downwards while output levels count upwards, hence the subtraction. Level
    // 255 falls on the top row and level 0 on row 255; the pair (128, 200) lies 128 pixels right
    // of the left edge and 55 below the top.
    RECT g = Graph(box);
    return {g.left + x, g.top + 255 - y};
}

// The casts keep each coordinate's low 16 bits with its sign, since a drag may go left of or above
// the client area. For example, -40 is packed as 0xFFD8, which reads as -40 again when taken as a
// signed short; without the WORD cast a negative x would spill into y.
LPARAM At(POINT p) {
    return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(p.x)),
                      static_cast<WORD>(static_cast<SHORT>(p.y)));
}

// The mouse as the dialog receives it over the graph.
void Press(HWND box, POINT p) {
    // The message goes to the dialog and not to the graph control. SendMessageW returns only after
    // the message has been handled, so the read-outs can be checked on the next line.
    SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, At(p));
}
// The button counts as held unless the caller passes other keys; 0 stands for the mouse moving
// with no button down.
void MoveTo(HWND box, POINT p, WPARAM keys = MK_LBUTTON) {
    SendMessageW(box, WM_MOUSEMOVE, keys, At(p));
}
void Release(HWND box, POINT p) {
    SendMessageW(box, WM_LBUTTONUP, 0, At(p));
}

// What the dialog's client area shows, pixel by pixel.
class Capture {
public:
    explicit Capture(HWND box) {
        // Has a pending repaint of the dialog carried out now; otherwise the copy below could show
        // the picture from before the last action.
        UpdateWindow(box);
        RECT client;
        GetClientRect(box, &client);
        width = client.right;
        height = client.bottom;
        BITMAPINFO info = {};
        // The negative height asks for a top-down bitmap, so row 0 is the top row and a pixel's
        // index is simply y * width + x. At 32 bits a pixel the rows need no padding, which lets
        // the whole block be copied in one go.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        HDC source = GetDC(box);
        HDC memory = CreateCompatibleDC(source);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap != nullptr) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
            // GDI may hold drawing calls back in a batch. The bits are read directly from memory
            // below, so the BitBlt has to be finished first.
            GdiFlush();
            const auto* p = static_cast<const DWORD*>(bits);
            // The pixels are copied out before the bitmap is deleted, because its memory goes with
            // it. The bitmap is also taken out of the memory DC first, as one still selected
            // cannot be deleted properly.
            pixels.assign(p, p + static_cast<size_t>(width) * height);
            SelectObject(memory, old);
            DeleteObject(bitmap);
        }
        DeleteDC(memory);
        ReleaseDC(box, source);
    }
    // As COLORREF, (r, g, b); white for pixels outside the capture.
    COLORREF At(POINT p) const {
        // A capture whose bitmap could not be created has no pixels and answers white everywhere,
        // so no index is formed into an empty vector.
        if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height || pixels.empty())
            return RGB(255, 255, 255);
        // The bitmap stores blue in the lowest byte and red in the third, while a COLORREF has red
        // lowest. A stored 0x00FF0000 therefore becomes RGB(255, 0, 0).
        DWORD bgrx = pixels[static_cast<size_t>(p.y) * width + p.x];
        return RGB((bgrx >> 16) & 0xFF, (bgrx >> 8) & 0xFF, bgrx & 0xFF);
    }

private:
    int width = 0, height = 0;
    std::vector<DWORD> pixels;
};

std::string Rgb(COLORREF c) {
    return "(" + std::to_string(GetRValue(c)) + ", " + std::to_string(GetGValue(c)) + ", " +
           std::to_string(GetBValue(c)) + ")";
}

class FineAdjust : public testing::Test {
protected:
    // The library comes from this test's own driver folder, and its path is printed if loading
    // fails. Being fatal, the assertion keeps the test body from opening a dialog without its
    // resources.
    void SetUp() override {
        ui = folder.LoadUi();
        ASSERT_NE(ui, nullptr) << folder.Path();
    }

    // Opens the editor on settings, lets the user act, and ends it with OK
    // (accept) or Cancel; returns what DoModal gave and keeps the dialog's
    // settings in out.
    INT_PTR Run(const FineAdjustSettings& in, const std::function<void(HWND)>& act, bool accept,
                FineAdjustSettings* out = nullptr) {
        FineAdjustDialog editor(ui);
        editor.Settings() = in;
        // The driver has to exist before DoModal, which does not return until the dialog ends. It
        // calls back with the dialog's window while the modal loop runs. The pump after act lets
        // messages posted by the last action be handled before the dialog is closed.
        ModalDriver driver([&](HWND box) {
            act(box);
            user::Pump();
            EXPECT_TRUE(user::Click(box, accept ? IDOK : IDCANCEL));
        });
        INT_PTR result = editor.DoModal(nullptr);
        // Without this check a dialog that never opened would pass, since the expectations inside
        // act would simply not have run.
        EXPECT_TRUE(driver.Ran());
        EXPECT_FALSE(driver.TimedOut());
        // The settings are copied out after Cancel as well as after OK, so a caller must look at
        // the result to know whether they were accepted.
        if (out != nullptr)
            *out = editor.Settings();
        return result;
    }

    // Acts, accepts, and returns the settings handed back.
    FineAdjustSettings Accepted(const FineAdjustSettings& in,
                                const std::function<void(HWND)>& act) {
        FineAdjustSettings out{};
        // OK gives 1. The check is not a fatal one because Google Test allows ASSERT macros only
        // in functions returning void.
        EXPECT_EQ(Run(in, act, true, &out), 1);
        return out;
    }

    // FindResourceW takes the name before the type, so this asks for resource 143 of type 2000.
    bool RampsPresent() const {
        return FindResourceW(ui, MAKEINTRESOURCEW(143), MAKEINTRESOURCEW(2000)) != nullptr;
    }

    DriverFolder folder{"fine-adjust", {{"zr80ui.dll", "zr80ui.DLL"}}};
    HMODULE ui = nullptr;
};

FineAdjustSettings Enabled() {
    FineAdjustSettings fine = DefaultSettings();
    fine.enabled = 1;
    return fine;
}

TEST_F(FineAdjust, GraphIsA256PixelSquareOnTheTemplatesPlace) {
    Run(
        Enabled(),
        [&](HWND box) {
            // The size is checked in pixels because one pixel stands for one level, 0 to 255, on
            // both axes. PixelOf relies on this.
            RECT g = Graph(box);
            EXPECT_EQ(g.right - g.left, 256);
            EXPECT_EQ(g.bottom - g.top, 256);
            // Its centre stays where the template puts the place (within the
            // rounding of dialog units).
            RECT place = {17, 20, 17 + 171, 20 + 158};
            if (JapaneseUi())
                place = {11, 17, 11 + 172, 17 + 172};
            // Turns the template's rectangle from dialog units into pixels in place. The units
            // depend on the dialog's font, so the place seldom measures 256 pixels and only the
            // centres can be compared.
            MapDialogRect(box, &place);
            EXPECT_NEAR((g.left + g.right) / 2, (place.left + place.right) / 2, 2);
            EXPECT_NEAR((g.top + g.bottom) / 2, (place.top + place.bottom) / 2, 2);
        },
        false);
}

// The stored bytes come first, then what the dialog must show when it opens on them.
struct OpeningCase {
    const char* name;
    BYTE enabled, eachColor, selectedColor;
    int entries;   // in the curve list
    int selection; // its selected entry
    bool listEnabled, eachEnabled, defaultsEnabled;
};

// Google Test finds this overload through the namespace of its argument and prints the case by
// name instead of dumping its bytes.
void PrintTo(const OpeningCase& c, std::ostream* out) {
    *out << c.name;
}

class FineAdjustOpening : public FineAdjust, public testing::WithParamInterface<OpeningCase> {};

TEST_P(FineAdjustOpening, ShowsTheStoredChoice) {
    const OpeningCase& c = GetParam();
    FineAdjustSettings in = DefaultSettings();
    in.enabled = c.enabled;
    in.eachColor = c.eachColor;
    in.selectedColor = c.selectedColor;
    Run(
        in,
        [&](HWND box) {
            HWND list = GetDlgItem(box, IDC_FINE_CURVE_LIST);
            EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), c.entries);
            EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), c.selection);
            EXPECT_EQ(user::IsChecked(box, IDC_FINE_ADJUST), c.enabled != 0);
            EXPECT_EQ(user::IsChecked(box, IDC_FINE_EACH_COLOR), c.eachColor != 0);
            EXPECT_EQ(user::IsEnabled(box, IDC_FINE_CURVE_LIST), c.listEnabled);
            EXPECT_EQ(user::IsEnabled(box, IDC_FINE_EACH_COLOR), c.eachEnabled);
            EXPECT_EQ(user::IsEnabled(box, IDC_FINE_DEFAULTS), c.defaultsEnabled);
            EXPECT_TRUE(user::IsEnabled(box, IDOK));
            EXPECT_TRUE(user::IsEnabled(box, IDCANCEL));
            // Both read-outs show "-" until a press reaches a level.
            EXPECT_EQ(user::Text(box, IDC_FINE_INPUT_LEVEL), "-");
            EXPECT_EQ(user::Text(box, IDC_FINE_OUTPUT_LEVEL), "-");
        },
        false);
}

// With one curve for all colours the list has four entries and sits disabled on the last, All,
// although colour 2 is stored. With each colour it has just the three colours. When the adjustment
// is off the stored choice is still shown, three entries with entry 2 selected, but the controls
// under it are disabled. The unknown colour 9 falls back to entry 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FineAdjustOpening,
    testing::Values(OpeningCase{"one_curve", 1, 0, 2, 4, 3, false, true, true},
                    OpeningCase{"each_colour_green", 1, 1, 1, 3, 1, true, true, true},
                    OpeningCase{"adjust_off", 0, 1, 2, 3, 2, false, false, false},
                    // A colour beyond blue was never written by the editor.
                    OpeningCase{"foreign_colour", 1, 1, 9, 3, 0, true, true, true}),
    [](const testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

TEST_F(FineAdjust, ListNamesTheCurvesInTheUiLanguage) {
    Run(
        Enabled(),
        [&](HWND box) {
            EXPECT_EQ(user::Selection(box, IDC_FINE_CURVE_LIST),
                      JapaneseUi() ? "全色" : "All Color");
        },
        false);
}

// Presses on the default All curve (0, 0)-(255, 255), each at a pixel given
// relative to the graph's top-left corner.
struct PressCase {
    const char* name;
    int dx, dy;
    bool accepted;
    Points points; // of the All curve afterwards
    const char* input;
    const char* output;
};

void PrintTo(const PressCase& c, std::ostream* out) {
    *out << c.name;
}

class FineAdjustPress : public FineAdjust, public testing::WithParamInterface<PressCase> {};

TEST_P(FineAdjustPress, ReachesTheLevelsOfItsPixel) {
    const PressCase& c = GetParam();
    std::string input, output;
    // The read-outs are fetched inside the callback because the dialog and its controls are gone
    // once Accepted returns. The curve is checked afterwards, from the settings handed back.
    FineAdjustSettings out = Accepted(Enabled(), [&](HWND box) {
        RECT g = Graph(box);
        POINT p = {g.left + c.dx, g.top + c.dy};
        Press(box, p);
        Release(box, p);
        input = user::Text(box, IDC_FINE_INPUT_LEVEL);
        output = user::Text(box, IDC_FINE_OUTPUT_LEVEL);
    });
    EXPECT_EQ(PointsOf(out.curves[CurveAll]), c.points);
    EXPECT_EQ(input, c.input);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(out.enabled, 1);
}

// The cases stand on both sides of each limit. One pixel above the graph, ten to its left and ten
// to its right are still taken and clamped: dx -10 gives input 0 and dx 265 gives 255. There is no
// such margin below, where row 256 is already outside. A dy of 255 - 40 = 215 is output 40. At
// input 0 or 255 the press changes the output of the end point there instead of adding a second
// point.
INSTANTIATE_TEST_SUITE_P(
    Cases, FineAdjustPress,
    testing::Values(
        PressCase{"interior_adds_a_point",
                  128,
                  255 - 200,
                  true,
                  {{0, 0}, {128, 200}, {255, 255}},
                  "128",
                  "200"},
        PressCase{"one_pixel_above_is_255",
                  128,
                  -1,
                  true,
                  {{0, 0}, {128, 255}, {255, 255}},
                  "128",
                  "255"},
        PressCase{"two_pixels_above_is_ignored", 128, -2, false, {{0, 0}, {255, 255}}, "-", "-"},
        PressCase{"below_the_graph_is_ignored", 128, 256, false, {{0, 0}, {255, 255}}, "-", "-"},
        PressCase{"ten_left_is_input_0", -10, 255 - 40, true, {{0, 40}, {255, 255}}, "0", "40"},
        PressCase{"eleven_left_is_ignored", -11, 255 - 40, false, {{0, 0}, {255, 255}}, "-", "-"},
        PressCase{"ten_right_is_input_255", 265, 255 - 90, true, {{0, 0}, {255, 90}}, "255", "90"},
        PressCase{"eleven_right_is_ignored", 266, 255 - 90, false, {{0, 0}, {255, 255}}, "-", "-"}),
    [](const testing::TestParamInfo<PressCase>& info) { return std::string(info.param.name); });

// Presses and drags on a curve with points at 0, 100, 150 and 255, given as
// levels, except that a drag may be sent to pixels beyond the graph.
struct DragCase {
    // The press is a pair of levels, but the moves are pixel offsets with y counting downwards, so
    // 255 - 120 means output 120. Offsets below 0 or above 255 lie off the graph.
    const char* name;
    std::pair<int, int> press;
    std::vector<POINT> moves; // pixel offsets from the graph's top-left corner
    Points points;
    const char* input;
    const char* output;
};

void PrintTo(const DragCase& c, std::ostream* out) {
    *out << c.name;
}

class FineAdjustDrag : public FineAdjust, public testing::WithParamInterface<DragCase> {};

TEST_P(FineAdjustDrag, MovesThePointsAsTheRulesSay) {
    const DragCase& c = GetParam();
    FineAdjustSettings in = Enabled();
    SetPoints(in.curves[CurveAll], {{0, 0}, {100, 100}, {150, 150}, {255, 255}});
    std::string input, output;
    FineAdjustSettings out = Accepted(in, [&](HWND box) {
        RECT g = Graph(box);
        Press(box, PixelOf(box, c.press.first, c.press.second));
        // Starts at the press, so a case without moves is released where it was pressed.
        POINT last = PixelOf(box, c.press.first, c.press.second);
        for (POINT m : c.moves) {
            last = {g.left + m.x, g.top + m.y};
            MoveTo(box, last);
        }
        Release(box, last);
        // Moves after the release change nothing.
        MoveTo(box, {g.left + 10, g.top + 10}, 0);
        input = user::Text(box, IDC_FINE_INPUT_LEVEL);
        output = user::Text(box, IDC_FINE_OUTPUT_LEVEL);
    });
    EXPECT_EQ(PointsOf(out.curves[CurveAll]), c.points);
    EXPECT_EQ(input, c.input);
    EXPECT_EQ(output, c.output);
}

// A dragged point removes those it passes: from 100 to 160 it drops 150, and going on to 200 does
// not bring it back. Offset (400, 300) clamps to input 255 and output 0, replacing the end point;
// (-40, -40) clamps to 0 and 255. Dragging the end point at 0 sideways leaves it in place and
// moves a copy to (30, 50). A press at (105, 60) takes the point at input 100 with it, so nearness
// is judged by input and not by the 40 levels between the outputs.
INSTANTIATE_TEST_SUITE_P(
    Cases, FineAdjustDrag,
    testing::Values(DragCase{"across_a_point_removes_it",
                             {100, 100},
                             {{160, 255 - 120}, {200, 255 - 120}},
                             {{0, 0}, {200, 120}, {255, 255}},
                             "200",
                             "120"},
                    DragCase{"beyond_the_graph_stays_on_its_edge",
                             {100, 100},
                             {{400, 300}},
                             {{0, 0}, {255, 0}},
                             "255",
                             "0"},
                    DragCase{"above_and_left_clamps_too",
                             {150, 150},
                             {{-40, -40}},
                             {{0, 255}, {255, 255}},
                             "0",
                             "255"},
                    DragCase{"end_point_sideways_leaves_a_copy",
                             {0, 0},
                             {{30, 255 - 50}},
                             {{0, 0}, {30, 50}, {100, 100}, {150, 150}, {255, 255}},
                             "30",
                             "50"},
                    DragCase{"press_alone_picks_up_the_point_below",
                             {105, 60},
                             {},
                             {{0, 0}, {105, 60}, {150, 150}, {255, 255}},
                             "105",
                             "60"}),
    [](const testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST_F(FineAdjust, MovesWithoutAPressChangeNothing) {
    FineAdjustSettings out = Accepted(Enabled(), [&](HWND box) {
        // The move reports the left button as held, so the button state alone must not begin a
        // drag; a press over the graph has to come first.
        MoveTo(box, PixelOf(box, 128, 200));
        Release(box, PixelOf(box, 128, 200));
        EXPECT_EQ(user::Text(box, IDC_FINE_INPUT_LEVEL), "-");
    });
    EXPECT_EQ(PointsOf(out.curves[CurveAll]), (Points{{0, 0}, {255, 255}}));
}

TEST_F(FineAdjust, SinglePointCurveStoresOneForLevelZero) {
    FineAdjustSettings in = Enabled();
    in.curves[CurveAll].mode = CurveModeSinglePoint;
    std::string afterPress[2], afterDrag[2];
    FineAdjustSettings out = Accepted(in, [&](HWND box) {
        // The hidden buttons mirror the curve's mode.
        EXPECT_TRUE(user::IsChecked(box, IDC_FINE_SINGLE_POINT));
        // The lowest corner is the edge case here: a press at (0, 0) is kept as (1, 1), while the
        // later drag to (64, 128) is taken unchanged.
        Press(box, PixelOf(box, 0, 0));
        afterPress[0] = user::Text(box, IDC_FINE_INPUT_LEVEL);
        afterPress[1] = user::Text(box, IDC_FINE_OUTPUT_LEVEL);
        MoveTo(box, PixelOf(box, 64, 128));
        Release(box, PixelOf(box, 64, 128));
        afterDrag[0] = user::Text(box, IDC_FINE_INPUT_LEVEL);
        afterDrag[1] = user::Text(box, IDC_FINE_OUTPUT_LEVEL);
    });
    EXPECT_EQ(afterPress[0], "1");
    EXPECT_EQ(afterPress[1], "1");
    EXPECT_EQ(afterDrag[0], "64");
    EXPECT_EQ(afterDrag[1], "128");
    EXPECT_EQ(out.curves[CurveAll].mode, CurveModeSinglePoint);
    EXPECT_EQ(out.curves[CurveAll].pointIn, 64);
    EXPECT_EQ(out.curves[CurveAll].pointOut, 128);
    // The single point has its own fields, so the two end points of the multi-point list stay as
    // the reset left them.
    EXPECT_EQ(out.curves[CurveAll].count, 2);
}

// 255 points (every level but 1): a press at level 1 would add the 256th,
// which the count cannot hold, so the press is refused and starts no drag.
TEST_F(FineAdjust, FullCurveRefusesAnotherPoint) {
    FineAdjustSettings in = Enabled();
    Points full = {{0, 0}};
    for (int v = 2; v <= 255; ++v)
        full.push_back({v, v});
    SetPoints(in.curves[CurveAll], full);
    FineAdjustSettings out = Accepted(in, [&](HWND box) {
        Press(box, PixelOf(box, 1, 100));
        MoveTo(box, PixelOf(box, 40, 100));
        Release(box, PixelOf(box, 40, 100));
        EXPECT_EQ(user::Text(box, IDC_FINE_INPUT_LEVEL), "-");
    });
    // An unchanged list also shows that the press did not pick up a neighbour at 0 or 2, and that
    // the move to 40 swept no points away.
    EXPECT_EQ(PointsOf(out.curves[CurveAll]), full);
}

TEST_F(FineAdjust, AdjustOffIgnoresPressesAndDrawsOnlyFrameAndGrid) {
    FineAdjustSettings in = DefaultSettings(); // enabled 0
    COLORREF onCurve = 0, offCurve = 0;
    FineAdjustSettings out = Accepted(in, [&](HWND box) {
        Press(box, PixelOf(box, 128, 200));
        Release(box, PixelOf(box, 128, 200));
        EXPECT_EQ(user::Text(box, IDC_FINE_INPUT_LEVEL), "-");
        Capture shown(box);
        // The point (100, 100) lies on the default curve but away from the grid lines, so white
        // here means that no curve was drawn.
        offCurve = shown.At(PixelOf(box, 100, 100));
        // Switching the adjustment on draws the All curve in black.
        EXPECT_TRUE(user::Click(box, IDC_FINE_ADJUST));
        Capture after(box);
        onCurve = after.At(PixelOf(box, 100, 100));
        EXPECT_EQ(after.At(PixelOf(box, 32, 200)), RGB(255, 255, 255));
        // The frame lies one pixel outside the graph, the grid every 64.
        RECT g = Graph(box);
        EXPECT_EQ(after.At({g.left - 1, g.top + 30}), RGB(0, 0, 0));
        EXPECT_EQ(after.At({g.right, g.top + 30}), RGB(0, 0, 0));
        bool gridDot = false;
        // The grid line is dotted and a single pixel may fall in a gap, so ten rows are searched
        // for one black dot. The curve crosses this column at level 64, far below these rows, and
        // cannot be mistaken for the grid.
        for (int y = g.top + 20; y < g.top + 30; ++y)
            gridDot |= after.At({g.left + 64, y}) == RGB(0, 0, 0);
        EXPECT_TRUE(gridDot);
        // Switches the adjustment off again, so that OK hands back enabled as 0.
        EXPECT_TRUE(user::Click(box, IDC_FINE_ADJUST));
    });
    EXPECT_EQ(offCurve, RGB(255, 255, 255)) << Rgb(offCurve);
    EXPECT_EQ(onCurve, RGB(0, 0, 0)) << Rgb(onCurve);
    EXPECT_EQ(out.enabled, 0);
    EXPECT_EQ(PointsOf(out.curves[CurveAll]), (Points{{0, 0}, {255, 255}}));
}

TEST_F(FineAdjust, EachColourShowsTheChosenCurveInFullAndTheOthersLight) {
    FineAdjustSettings in = Enabled();
    // Blue is stored but not in use yet, because each-colour is still off; the click below has to
    // bring it up.
    in.selectedColor = CurveBlue;
    SetPoints(in.curves[CurveRed], {{0, 255}, {255, 0}});
    SetPoints(in.curves[CurveGreen], {{0, 64}, {255, 64}});
    FineAdjustSettings out = Accepted(in, [&](HWND box) {
        EXPECT_TRUE(user::Click(box, IDC_FINE_EACH_COLOR));
        user::Pump(); // the posted curve change
        HWND list = GetDlgItem(box, IDC_FINE_CURVE_LIST);
        EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 3);
        EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CurveBlue);
        EXPECT_TRUE(user::IsEnabled(box, IDC_FINE_CURVE_LIST));
        Capture shown(box);
        // Column 100 meets each curve at a different height: blue is still the identity and passes
        // 100, red is inverted and passes 255 - 100 = 155, and green is flat at 64. Each pixel
        // therefore shows the colour of one curve, full for the chosen one and light for the
        // others.
        EXPECT_EQ(shown.At(PixelOf(box, 100, 100)), RGB(0, 0, 255));
        EXPECT_EQ(shown.At(PixelOf(box, 100, 155)), RGB(255, 200, 200));
        EXPECT_EQ(shown.At(PixelOf(box, 100, 64)), RGB(125, 255, 200));

        // Choosing red brings it to the front; a press edits it.
        EXPECT_TRUE(user::PickListEntry(box, IDC_FINE_CURVE_LIST, CurveRed));
        Capture red(box);
        EXPECT_EQ(red.At(PixelOf(box, 100, 155)), RGB(255, 0, 0));
        EXPECT_EQ(red.At(PixelOf(box, 100, 100)), RGB(100, 160, 255));
        // Input 0 already has red's end point, so this press changes its output from 255 to 200
        // and adds nothing.
        Press(box, PixelOf(box, 0, 200));
        Release(box, PixelOf(box, 0, 200));
        EXPECT_EQ(user::Text(box, IDC_FINE_INPUT_LEVEL), "0");
        // A change of curve puts the read-outs back to "-".
        EXPECT_TRUE(user::PickListEntry(box, IDC_FINE_CURVE_LIST, CurveGreen));
        EXPECT_EQ(user::Text(box, IDC_FINE_INPUT_LEVEL), "-");
        EXPECT_EQ(user::Text(box, IDC_FINE_OUTPUT_LEVEL), "-");

        // Clearing the box brings back the All curve, shown and selected.
        EXPECT_TRUE(user::Click(box, IDC_FINE_EACH_COLOR));
        user::Pump();
        EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 4);
        EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CurveAll);
        EXPECT_FALSE(user::IsEnabled(box, IDC_FINE_CURVE_LIST));
        EXPECT_TRUE(user::Click(box, IDC_FINE_EACH_COLOR));
        user::Pump();
        // Green is back, so showing the All curve in between did not overwrite the stored colour.
        EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CurveGreen);
    });
    EXPECT_EQ(out.eachColor, 1);
    EXPECT_EQ(out.selectedColor, CurveGreen);
    // The edit reached the red curve alone; All keeps its identity although it was on show for a
    // while.
    EXPECT_EQ(PointsOf(out.curves[CurveRed]), (Points{{0, 200}, {255, 0}}));
    EXPECT_EQ(PointsOf(out.curves[CurveAll]), (Points{{0, 0}, {255, 255}}));
}

// Settings far from the defaults: each colour, green chosen, bent curves,
// one of them single-point.
FineAdjustSettings Edited() {
    // The four curves all differ, so a curve dropped or swapped on its way through the dialog
    // shows up in a comparison.
    FineAdjustSettings fine = DefaultSettings();
    fine.enabled = 1;
    fine.eachColor = 1;
    fine.selectedColor = CurveGreen;
    SetPoints(fine.curves[CurveRed], {{0, 30}, {90, 160}, {255, 255}});
    SetPoints(fine.curves[CurveGreen], {{0, 0}, {64, 40}, {160, 200}, {255, 230}});
    fine.curves[CurveBlue].mode = CurveModeSinglePoint;
    fine.curves[CurveBlue].pointIn = 100;
    fine.curves[CurveBlue].pointOut = 170;
    SetPoints(fine.curves[CurveAll], {{0, 255}, {255, 0}});
    return fine;
}

TEST_F(FineAdjust, DefaultsThenOkGivesFourIdentityCurvesSwitchedOn) {
    FineAdjustSettings out = Accepted(Edited(), [&](HWND box) {
        // The press puts levels into the read-outs first, so the "-" expected after Defaults is a
        // real change.
        Press(box, PixelOf(box, 120, 20));
        Release(box, PixelOf(box, 120, 20));
        EXPECT_TRUE(user::Click(box, IDC_FINE_DEFAULTS));
        user::Pump();
        EXPECT_EQ(user::Text(box, IDC_FINE_INPUT_LEVEL), "-");
        EXPECT_EQ(SendMessageW(GetDlgItem(box, IDC_FINE_CURVE_LIST), CB_GETCOUNT, 0, 0), 4);
        EXPECT_EQ(user::Selection(box, IDC_FINE_CURVE_LIST), JapaneseUi() ? "全色" : "All Color");
        EXPECT_FALSE(user::IsChecked(box, IDC_FINE_EACH_COLOR));
    });
    FineAdjustSettings identity = DefaultSettings();
    // Defaults clears each-colour and the chosen colour along with the curves, but the adjustment
    // stays on. The comparison covers the whole structure, so a field left over from the edited
    // settings would fail it.
    identity.enabled = 1;
    EXPECT_EQ(memcmp(&out, &identity, sizeof(out)), 0);
}

TEST_F(FineAdjust, CancelEndsWithTwoAfterAnyEdit) {
    FineAdjustSettings in = Edited();
    EXPECT_EQ(Run(
                  in,
                  [&](HWND box) {
                      Press(box, PixelOf(box, 120, 20));
                      Release(box, PixelOf(box, 120, 20));
                      EXPECT_TRUE(user::Click(box, IDC_FINE_DEFAULTS));
                  },
                  false),
              2);
    // Escape is Cancel too; only OK hands anything back.
    FineAdjustDialog editor(ui);
    editor.Settings() = in;
    // As in the fixture's Run, the driver must be in place before the modal call begins.
    ModalDriver driver([&](HWND box) { user::PressEscape(box); });
    EXPECT_FALSE(editor.Run(nullptr));
    EXPECT_TRUE(driver.Ran());
}

TEST_F(FineAdjust, OkWithoutEditsHandsBackWhatCameIn) {
    FineAdjustSettings in = Edited();
    // Filling the list and setting the buttons as the dialog opens must not write anything back
    // into the settings.
    FineAdjustSettings out = Accepted(in, [](HWND) {});
    EXPECT_EQ(memcmp(&out, &in, sizeof(out)), 0);
}

// The ramps show the fine-adjust curves alone: plain levels while the
// adjustment is off, the All curve's inversion once it is on.
TEST_F(FineAdjust, RampsFollowTheCurves) {
    if (!RampsPresent())
        GTEST_SKIP() << "zr80ui.dll carries no colour-ramp bitmaps";
    FineAdjustSettings in = DefaultSettings();
    // The curve is inverted while the adjustment is still off, so the first capture shows that it
    // is not applied yet.
    SetPoints(in.curves[CurveAll], {{0, 255}, {255, 0}});
    Run(
        in,
        [&](HWND box) {
            RECT grey;
            // The ramp controls have consecutive ids, and the grey one is the fourth, three after
            // red.
            GetWindowRect(GetDlgItem(box, IDC_FINE_RAMP_RED + 3), &grey);
            // Converts the rectangle's two corners from screen to dialog coordinates in one call;
            // the null window stands for the screen.
            MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&grey), 2);
            POINT darkEnd = {grey.left, (grey.top + grey.bottom) / 2}; // level 0
            Capture plain(box);
            // The left end shows level 0: black while the adjustment is off, and white once the
            // inverted curve maps 0 to 255.
            EXPECT_EQ(plain.At(darkEnd), RGB(0, 0, 0)) << Rgb(plain.At(darkEnd));
            EXPECT_TRUE(user::Click(box, IDC_FINE_ADJUST));
            Capture mapped(box);
            EXPECT_EQ(mapped.At(darkEnd), RGB(255, 255, 255)) << Rgb(mapped.At(darkEnd));
            // A drag redraws the ramps at once: the All curve pulled flat at 128.
            Press(box, PixelOf(box, 0, 128));
            MoveTo(box, PixelOf(box, 0, 128));
            Release(box, PixelOf(box, 0, 128));
            Capture dragged(box);
            // The press moved the curve's end point at input 0 from output 255 to 128, so the
            // ramp's level 0 must now show 128, before OK is clicked.
            COLORREF c = dragged.At(darkEnd);
            EXPECT_EQ(GetRValue(c), 128) << Rgb(c);
        },
        false);
}

TEST_F(FineAdjust, Screenshots) {
    // The language tag in the file names keeps the pictures of an English and a Japanese run
    // apart.
    const std::string tag = UiLanguageTag();
    Run(
        Edited(),
        [&](HWND box) {
            // The drag edits the chosen green curve and leaves 210 and 150 as the last levels, so
            // the picture has filled read-outs as well as curves.
            Press(box, PixelOf(box, 200, 120));
            MoveTo(box, PixelOf(box, 210, 150));
            Release(box, PixelOf(box, 210, 150));
            EXPECT_FALSE(SaveScreenshot(box, "fine-adjust-each-" + tag).empty());
        },
        false);
    FineAdjustSettings all = Enabled();
    // The second picture shows the other state of the dialog, with a single bent curve for all
    // colours.
    SetPoints(all.curves[CurveAll], {{0, 0}, {70, 40}, {190, 220}, {255, 255}});
    Run(
        all, [&](HWND box) { EXPECT_FALSE(SaveScreenshot(box, "fine-adjust-all-" + tag).empty()); },
        false);
}

} // namespace
