/*
 * Measures a live dialog and returns its layout faults as text. CheckLayout collects the child
 * windows as Control records, pairs them with the items TemplateItems reads from the dialog
 * resource, and works out what each one paints. It then checks every shown control against the
 * dialog's edges and its caption's room, the shown controls against each other, and the graph's
 * place where the rules name one. The checks append to one list through Fault. Ink and template
 * units have to be filled in first, since the overlap and caption checks read them.
 */
#include "LayoutCheck.h"

#include "UserActions.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

enum class Kind { PushButton, CheckBox, RadioButton, GroupBox, Text, Picture, Combo, Other };

struct Control {
    HWND window = nullptr;
    int id = 0;
    Kind kind = Kind::Other;
    DWORD style = 0;
    RECT rect = {}; // in the dialog's client coordinates
    // What it paints: a static text only its caption's lines, from below
    // the font's internal leading; anything else its whole window.
    RECT ink = {};
    std::wstring text;
    // Its place in the template, when the controls could be matched to it.
    bool hasUnits = false;
    // Edges, not a size: right and bottom are the template's origin plus its extent, in dialog
    // units.
    RECT units = {};
};

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::PushButton: return "button";
    case Kind::CheckBox: return "check box";
    case Kind::RadioButton: return "radio button";
    case Kind::GroupBox: return "group box";
    case Kind::Text: return "static";
    case Kind::Picture: return "picture";
    case Kind::Combo: return "combo box";
    default: return "control";
    }
}

// The window class picks the family and the style's type bits the kind within it. Those bits hold
// one number rather than separate flags, so they are masked and compared whole. A control that
// ends as Other gets no caption check but still counts for bounds and overlaps.
Kind KindOf(HWND window, DWORD style) {
    WCHAR name[64] = {};
    GetClassNameW(window, name, 64);
    if (lstrcmpiW(name, L"Button") == 0) {
        switch (style & BS_TYPEMASK) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON: return Kind::PushButton;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return Kind::CheckBox;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return Kind::RadioButton;
        case BS_GROUPBOX: return Kind::GroupBox;
        default: return Kind::Other;
        }
    }
    if (lstrcmpiW(name, L"Static") == 0) {
        switch (style & SS_TYPEMASK) {
        case SS_LEFT:
        case SS_CENTER:
        case SS_RIGHT:
        case SS_SIMPLE:
        case SS_LEFTNOWORDWRAP: return Kind::Text;
        // Icons, bitmaps, frames and owner-drawn statics end here, and their ink stays the whole
        // window.
        default: return Kind::Picture;
        }
    }
    if (lstrcmpiW(name, L"ComboBox") == 0)
        return Kind::Combo;
    return Kind::Other;
}

std::string Size(const RECT& r) {
    std::ostringstream out;
    out << (r.right - r.left) << " x " << (r.bottom - r.top) << " px at (" << r.left << ", "
        << r.top << ")";
    return out.str();
}

std::string Describe(const Control& c) {
    std::ostringstream out;
    // An id of -1 arrives as 0xFFFF because Controls keeps 16 bits; both are written as -1.
    out << (c.id == 0xFFFF || c.id == -1 ? std::string("-1") : std::to_string(c.id)) << " "
        << KindName(c.kind);
    if (!c.text.empty())
        out << " \"" << user::Utf8(c.text.c_str()) << "\"";
    return out.str();
}

RECT InDialog(HWND dialog, HWND control) {
    RECT r = {};
    GetWindowRect(control, &r);
    // A RECT is passed as two points, its top left and bottom right corner, and mapped from the
    // screen to the dialog's client area.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::vector<Control> Controls(HWND dialog) {
    std::vector<Control> controls;
    // Visits the direct children from the top of the z-order, which is the order of creation until
    // something restacks them. CheckLayout compares this order with the template's.
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        Control c;
        c.window = child;
        // Cut to 16 bits, as TemplateItems does with its ids, so that -1 becomes 0xFFFF on both
        // sides and the two compare equal.
        c.id = static_cast<int>(static_cast<WORD>(GetDlgCtrlID(child)));
        c.style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
        c.kind = KindOf(child, c.style);
        c.rect = InDialog(dialog, child);
        WCHAR text[512] = {};
        GetWindowTextW(child, text, 512);
        c.text = text;
        // The whole window to begin with; SetInk narrows it for a static with text.
        c.ink = c.rect;
        controls.push_back(c);
    }
    return controls;
}

bool Visible(const Control& c) {
    // Reads the control's own style bit. IsWindowVisible would also ask the parents, and answer no
    // for every control of a dialog that is not on the screen.
    return (c.style & WS_VISIBLE) != 0;
}

// What the control shows of its caption: "&" marks the access key and
// "&&" stands for one "&", unless a static says it has no prefixes.
std::wstring Shown(const Control& c) {
    if (c.kind == Kind::Text && (c.style & SS_NOPREFIX) != 0)
        return c.text;
    std::wstring shown;
    // An "&" with something after it is skipped and the next character is taken as it is, so
    // "&Save && E&xit" gives "Save & Exit". An "&" at the very end is dropped.
    for (size_t i = 0; i < c.text.size(); ++i) {
        if (c.text[i] == L'&' && i + 1 < c.text.size())
            ++i;
        else if (c.text[i] == L'&')
            continue;
        shown += c.text[i];
    }
    return shown;
}

// Borrows a window's device context with the window's own font selected, so that text is measured
// as the control draws it. The destructor puts the old font back before it releases the context.
struct Dc {
    explicit Dc(HWND window) : window(window), dc(GetDC(window)) {
        // WM_GETFONT answers null for a control that uses the system font, which the next line
        // then selects.
        auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
        old = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    }
    ~Dc() {
        SelectObject(dc, old);
        ReleaseDC(window, dc);
    }
    SIZE Extent(const std::wstring& text) const {
        SIZE size = {};
        // Measures the text as a single line: breaks are not followed, so callers split a caption
        // first where its lines matter.
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size;
    }
    HWND window;
    HDC dc;
    HGDIOBJ old;
};

// Narrows a static's ink to the text itself, so that the empty part of a wide static may lie under
// another control without counting as an overlap. Other kinds and empty statics keep the whole
// window.
void SetInk(Control& c) {
    const std::wstring shown = Shown(c);
    if (c.kind != Kind::Text || shown.empty())
        return;
    Dc dc(c.window);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc.dc, &metrics);
    const int width = c.rect.right - c.rect.left, height = c.rect.bottom - c.rect.top;
    // With DT_CALCRECT nothing is drawn: the width goes in, and the widest line and the height of
    // all lines come back in right and bottom.
    RECT text = {0, 0, width, 0};
    DrawTextW(dc.dc, shown.c_str(), static_cast<int>(shown.size()), &text,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    // A word wider than the control pushes right past width, but a control does not paint beyond
    // its window.
    const int inkW = std::min<int>(text.right, width);
    const DWORD type = c.style & SS_TYPEMASK;
    int left = c.rect.left;
    // Follows the alignment: 40 pixels of text in a control 100 wide start at 0 when left aligned,
    // at 30 when centred and at 60 when right aligned.
    if (type == SS_CENTER)
        left += (width - inkW) / 2;
    else if (type == SS_RIGHT)
        left += width - inkW;
    c.ink = {left, c.rect.top + std::min<int>(metrics.tmInternalLeading, height), left + inkW,
             c.rect.top + std::min<int>(text.bottom, height)};
}

void Fault(std::vector<std::string>& faults, const LayoutRules& rules, const std::string& what) {
    faults.push_back(rules.name + ": " + what);
}

// The room a caption gets, as Wine's user32 lays it out: a push button's
// text inside its 2-pixel frame (3 for a default button's extra border); a
// check box's or radio button's after the 13-pixel box, half the width of
// a "0" and the pixel the label is moved by; a group box title 7 pixels in
// from each side and moved by one.
//
// lessW and lessH take that many pixels off the control, for the sizes its
// units give in other dialog units than Wine's; where then names those, and
// lineHeight (the font height those units come from) is a line's height.
void CheckCaption(const Control& c, const LayoutRules& rules, std::vector<std::string>& faults,
                  int lessW = 0, int lessH = 0, const std::string& where = "", int lineHeight = 0) {
    const std::wstring shown = Shown(c);
    RECT client = {};
    GetClientRect(c.window, &client);
    // With the default arguments these are the live client sizes. In the second pass, lessW and
    // lessH shrink them, or widen them when negative.
    const int width = client.right - lessW, height = client.bottom - lessH;
    Dc dc(c.window);
    auto extent = [&](const std::wstring& text) {
        SIZE size = dc.Extent(text);
        // Only the height is replaced. The width stays the one measured in the live font,
        // whichever units are being tried.
        if (lineHeight > 0)
            size.cy = lineHeight;
        return size;
    };
    const RECT size = {c.rect.left, c.rect.top, c.rect.right - lessW, c.rect.bottom - lessH};

    auto report = [&](int needW, int needH, int roomW, int roomH) {
        std::ostringstream out;
        out << Describe(c) << " needs " << needW << " x " << needH << " px for its caption, has "
            << roomW << " x " << roomH << " (control " << Size(size) << where << ")";
        Fault(faults, rules, out.str());
    };

    switch (c.kind) {
    case Kind::PushButton: {
        if (shown.empty())
            return;
        // A button of 75 x 23 leaves 71 x 19 for its caption, a default one 69 x 17.
        const int frame = (c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? 3 : 2;
        SIZE need = extent(shown);
        if (need.cx > width - 2 * frame || need.cy > height - 2 * frame)
            report(need.cx, need.cy, width - 2 * frame, height - 2 * frame);
        return;
    }
    case Kind::CheckBox:
    case Kind::RadioButton: {
        if (shown.empty())
            return;
        HDC screen = GetDC(nullptr);
        // The box grows with the screen's resolution: 13 pixels at 96 dpi, 12 * 144 / 96 + 1 = 19
        // at 144.
        const int box = 12 * GetDeviceCaps(screen, LOGPIXELSX) / 96 + 1;
        ReleaseDC(nullptr, screen);
        INT zero = 0;
        GetCharWidthW(dc.dc, L'0', L'0', &zero);
        // At 96 dpi a control 100 pixels wide, with a "0" of 6, has 100 - 13 - 3 - 1 = 83 left for
        // its caption.
        const int room = width - box - zero / 2 - 1;
        SIZE need = extent(shown);
        if (need.cx > room || need.cy > height)
            report(need.cx, need.cy, room, height);
        return;
    }
    case Kind::GroupBox: {
        if (shown.empty())
            return;
        SIZE need = extent(shown);
        // The 15 is the 7 pixels at each side and the one the title is moved by. Only the width is
        // judged; the height appears just in the report.
        if (need.cx > width - 15)
            report(need.cx, need.cy, width - 15, height);
        return;
    }
    case Kind::Text: {
        if (shown.empty())
            return;
        TEXTMETRICW metrics = {};
        GetTextMetricsW(dc.dc, &metrics);
        if (lineHeight > 0)
            metrics.tmHeight = lineHeight;
        const DWORD type = c.style & SS_TYPEMASK;
        // SS_SIMPLE and SS_LEFTNOWORDWRAP do not wrap, so a line of theirs that is too wide is a
        // fault at once.
        const bool wraps = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
        // Each line of the caption on one line of the control, or where the
        // control wraps and is tall enough, on as many as wrapping takes.
        int lines = 0, widest = 0;
        std::wstringstream split(shown);
        std::wstring line;
        // An empty line between two breaks is zero wide and still counts as a line.
        while (std::getline(split, line, L'\n')) {
            SIZE need = extent(line);
            if (need.cx <= width) {
                ++lines;
                widest = std::max<int>(widest, need.cx);
                continue;
            }
            if (!wraps) {
                report(need.cx, need.cy, width, height);
                return;
            }
            RECT wrapped = {0, 0, width, 0};
            DrawTextW(dc.dc, line.c_str(), static_cast<int>(line.size()), &wrapped,
                      DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
            // DrawText widens the rectangle when a single word is longer than the width it was
            // given. Wrapping cannot help then, and more height would not either.
            if (wrapped.right > width) {
                report(wrapped.right, need.cy, width, height);
                return;
            }
            // Rounds up to whole lines: with lines of 13, a height of 26 gives 2 and 27 gives 3.
            lines += (wrapped.bottom + metrics.tmHeight - 1) / metrics.tmHeight;
            widest = width;
        }
        // The lines are added up over the whole caption before the height is judged: three lines
        // of 13 need 39 pixels.
        if (lines * metrics.tmHeight > height) {
            std::ostringstream out;
            out << Describe(c) << " needs " << lines << " line(s) of " << metrics.tmHeight
                << " px (" << widest << " x " << lines * metrics.tmHeight << "), has " << width
                << " x " << height << " (control " << Size(size) << where << ")";
            Fault(faults, rules, out.str());
        }
        return;
    }
    case Kind::Combo: {
        COMBOBOXINFO info = {};
        info.cbSize = sizeof(info);
        if (!GetComboBoxInfo(c.window, &info))
            return;
        // The selection field draws its entry one pixel in from each side.
        const int room = info.rcItem.right - info.rcItem.left - 2 - lessW;
        const int count = static_cast<int>(SendMessageW(c.window, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            WCHAR entry[256] = {};
            // The length is asked for first because CB_GETLBTEXT writes without knowing the
            // buffer's size. 255 characters and the terminator fit; longer entries are not
            // measured.
            if (SendMessageW(c.window, CB_GETLBTEXTLEN, i, 0) >= 256)
                continue;
            SendMessageW(c.window, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry));
            SIZE need = extent(entry);
            if (need.cx > room) {
                std::ostringstream out;
                out << Describe(c) << " entry \"" << user::Utf8(entry) << "\" needs " << need.cx
                    << " px, its field has " << room << " (control " << Size(size) << where << ")";
                Fault(faults, rules, out.str());
            }
        }
        return;
    }
    default:
        return;
    }
}

bool Inside(const RECT& outer, const RECT& inner) {
    // Shared edges count as inside, so a control that exactly fills the outer rectangle passes.
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// A group box holds what lies inside it, and the check box across its top
// edge that serves as its title.
bool Holds(const Control& group, const Control& other) {
    if (group.kind != Kind::GroupBox)
        return false;
    // A group box paints only its frame and title.
    if (Inside(group.rect, other.rect))
        return true;
    const RECT& g = group.rect;
    const RECT& o = other.rect;
    // With a frame whose top is at 20, a check box from 14 to 26 crosses the edge and counts as
    // the title. It must also stay within the frame's sides and bottom.
    return other.kind == Kind::CheckBox && o.left >= g.left && o.right <= g.right &&
           o.top < g.top && o.bottom > g.top && o.bottom <= g.bottom;
}

// An up-down sits on the edge of the edit it belongs to; to the user the
// two are one control.
bool Buddies(const Control& a, const Control& b) {
    // Only the first argument is tried as the up-down, so a caller that does not know which one is
    // the edit has to ask both ways round.
    WCHAR name[64] = {};
    GetClassNameW(a.window, name, 64);
    if (lstrcmpiW(name, L"msctls_updown32") != 0)
        return false;
    return reinterpret_cast<HWND>(SendMessageW(a.window, UDM_GETBUDDY, 0, 0)) == b.window;
}

void CheckOverlaps(const std::vector<Control>& shown, const LayoutRules& rules,
                   std::vector<std::string>& faults) {
    for (size_t i = 0; i < shown.size(); ++i) {
        // Starting at i + 1 takes each pair once and keeps a control from being compared with
        // itself.
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const Control& a = shown[i];
            const Control& b = shown[j];
            RECT common;
            if (!IntersectRect(&common, &a.ink, &b.ink))
                continue;
            // Holds and Buddies each look one way only, and the list's order does not say which of
            // the two is the group box or the up-down.
            if (Holds(a, b) || Holds(b, a) || Buddies(a, b) || Buddies(b, a))
                continue;
            // A shared edge pixel is no overlap a user can see: the dialog
            // manager rounds a control's origin and size each on its own,
            // so controls that abut in units can share a pixel row.
            if (std::min(common.right - common.left, common.bottom - common.top) <= 1)
                continue;
            // What gets here shares at least two pixels in both directions: 80 x 1 was let
            // through, 80 x 2 is reported.
            Fault(faults, rules,
                  Describe(a) + " (" + Size(a.rect) + ") overlaps " + Describe(b) + " (" +
                      Size(b.rect) + ") by " + Size(common));
        }
    }
}

RECT ToPixels(const RECT& units, BaseUnits base) {
    // Origin and size are rounded separately, as the dialog manager does it. With 6 pixels per 4
    // units, a control from unit 1 to 2 runs from pixel 2 to 4, where rounding its right edge
    // itself would give 3.
    const int left = MulDiv(units.left, base.x, 4), top = MulDiv(units.top, base.y, 8);
    return {left, top, left + MulDiv(units.right - units.left, base.x, 4),
            top + MulDiv(units.bottom - units.top, base.y, 8)};
}

BaseUnits WineUnits(HWND dialog) {
    // A rectangle of 4 x 8 units maps to exactly one base unit each way, so the mapped corner is
    // the answer.
    RECT r = {0, 0, 4, 8};
    MapDialogRect(dialog, &r);
    return {r.right, r.bottom};
}

// Works in two parts. The graph's place and its neighbours are computed from the template for each
// set of base units, so sizes other than the running dialog's can be tried; the ramps are then
// compared with the graph as live windows.
void CheckGraph(HWND dialog, const std::vector<Control>& controls, const LayoutRules& rules,
                std::vector<std::string>& faults) {
    // The rules must name a graph here; CheckLayout tests that before it calls.
    const GraphRule& graph = *rules.graph;
    const BaseUnits wine = WineUnits(dialog);
    const BaseUnits units = graph.units.value_or(wine);
    std::printf("[layout] %s: graph %d and its place held to %s (%d x %d px per 4 x 8 units)",
                rules.name.c_str(), graph.placeId,
                graph.units ? "Windows' dialog units of the template's font" : "Wine's units",
                units.x, units.y);
    for (const BaseUnits& also : graph.alsoHeldTo)
        std::printf(" and to %d x %d", also.x, also.y);
    std::printf("; everything else to Wine's (%d x %d)\n", wine.x, wine.y);

    const std::vector<TemplateItem> items =
        TemplateItems(rules.templateModule, rules.templateId, rules.language);
    auto item = std::find_if(items.begin(), items.end(),
                             [&](const TemplateItem& t) { return t.id == graph.placeId; });
    // Without the place there is nothing to measure against, so the ramps are not looked at
    // either.
    if (item == items.end()) {
        Fault(faults, rules, "no graph place " + std::to_string(graph.placeId) + " in template " +
                                 std::to_string(rules.templateId));
        return;
    }
    // Each set of units is checked on its own, so one neighbour can be reported once per set; the
    // messages name the units.
    std::vector<BaseUnits> heldTo = {units};
    heldTo.insert(heldTo.end(), graph.alsoHeldTo.begin(), graph.alsoHeldTo.end());
    for (const BaseUnits& held : heldTo) {
        const RECT place = ToPixels(item->units, held);
        const int placeW = place.right - place.left, placeH = place.bottom - place.top;
        // Centres the square: a place from 10 to 130 and a side of 100 give (10 + 130 - 100) / 2 =
        // 20, so the square runs from 20 to 120. In a place that is too small it sticks out on
        // both sides, and the neighbours are still tested against it.
        const int left = (place.left + place.right - graph.side) / 2;
        const int top = (place.top + place.bottom - graph.side) / 2;
        const RECT square = {left, top, left + graph.side, top + graph.side};
        if (placeW < graph.side || placeH < graph.side) {
            std::ostringstream out;
            out << graph.placeId << " graph place at " << held.x << " x " << held.y << " px per 4 x 8 units is " << placeW << " x " << placeH << " px ("
                << (item->units.right - item->units.left) << " x "
                << (item->units.bottom - item->units.top) << " units), the graph needs " << graph.side
                << " x " << graph.side;
            Fault(faults, rules, out.str());
        }

        // Everything shown, and the ramps, must leave the graph clear: a group
        // box may frame it.
        for (const TemplateItem& other : items) {
            if (other.id == graph.placeId)
                continue;
            // Items listed in rules.drawn count although the template hides them; other hidden
            // items are skipped.
            const bool drawn = std::find(rules.drawn.begin(), rules.drawn.end(), other.id) !=
                               rules.drawn.end();
            if ((other.style & WS_VISIBLE) == 0 && !drawn)
                continue;
            const RECT r = ToPixels(other.units, held);
            RECT common;
            // Stricter than CheckOverlaps: one shared pixel is enough for a fault, while
            // rectangles that merely touch have nothing in common.
            if (!IntersectRect(&common, &r, &square))
                continue;
            // A template item carries no kind, so the live control with the same id is looked up
            // to learn whether it is a group box.
            auto live = std::find_if(controls.begin(), controls.end(),
                                     [&](const Control& c) { return c.id == other.id; });
            // The frame may only go round the square. One that cuts through it is reported like
            // any other control.
            if (live != controls.end() && live->kind == Kind::GroupBox && Inside(r, square))
                continue;
            // If the dialog has no control of this id, the message still gives the id, with the
            // default kind and no caption.
            Control named;
            if (live != controls.end())
                named = *live;
            named.id = other.id;
            Fault(faults, rules,
                  std::to_string(graph.placeId) + " graph at " + std::to_string(held.x) + " x " +
                          std::to_string(held.y) + " px per 4 x 8 units (" + Size(square) + ") is covered by " +
                      Describe(named) + " (" + Size(r) + ") by " + Size(common));
        }
    }

    // The ramps as the dialog placed them, under the graph as the dialog
    // placed it.
    auto liveGraph = std::find_if(controls.begin(), controls.end(),
                                  [&](const Control& c) { return c.id == graph.placeId; });
    for (int rampId : graph.rampIds) {
        auto ramp = std::find_if(controls.begin(), controls.end(),
                                 [&](const Control& c) { return c.id == rampId; });
        if (ramp == controls.end() || liveGraph == controls.end()) {
            Fault(faults, rules, "no ramp " + std::to_string(rampId) + " or graph in the dialog");
            continue;
        }
        const RECT& r = ramp->rect;
        const RECT& g = liveGraph->rect;
        // Compared exactly, in the pixels of the live windows. Only the left and right edges
        // matter; the vertical places are free.
        if (r.left != g.left || r.right != g.right) {
            Fault(faults, rules,
                  "ramp " + std::to_string(rampId) + " (" + Size(r) + ") does not start and end where the graph (" +
                      Size(g) + ") does");
        }
    }
}

} // namespace

// Reads the controls of a DIALOGEX resource straight from its bytes, in the template's order and
// in dialog units. A resource that is not found, or one in the older DIALOG format, gives an empty
// list; callers treat that as no match.
std::vector<TemplateItem> TemplateItems(HMODULE module, int templateId, LANGID language) {
    std::vector<TemplateItem> items;
    HRSRC found = FindResourceExW(module, reinterpret_cast<LPCWSTR>(RT_DIALOG),
                                  MAKEINTRESOURCEW(templateId), language);
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const auto* start = loaded != nullptr ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    if (start == nullptr)
        return items;
    const BYTE* end = start + SizeofResource(module, found);
    // Built from single bytes, low byte first, so p need not be aligned.
    auto word = [](const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); };
    auto dword = [&](const BYTE* p) { return static_cast<DWORD>(word(p) | (word(p + 2) << 16)); };
    // Steps over a field in one of three forms: 0xFFFF and an ordinal take 4 bytes, a lone zero
    // word means absent and takes 2, and anything else is UTF-16 text up to its zero, so "OK"
    // takes 6.
    auto skipName = [&](const BYTE*& p) {
        if (word(p) == 0xFFFF) {
            p += 4;
            return;
        }
        while (p + 2 <= end && word(p) != 0)
            p += 2;
        p += 2;
    };
    // A DIALOGEX: version 1, signature 0xFFFF.
    if (end - start < 26 || word(start) != 1 || word(start + 2) != 0xFFFF)
        return items;
    // The version, signature, help id and extended style fill the first 12 bytes. The style
    // follows, then the control count at 16 and four 16-bit numbers for place and size, which end
    // at 26.
    const DWORD dialogStyle = dword(start + 12);
    const int count = word(start + 16);
    const BYTE* p = start + 26;
    skipName(p); // menu
    skipName(p); // class
    skipName(p); // title
    if ((dialogStyle & DS_SETFONT) != 0) {
        // Point size and weight take two bytes each, italic and character set one each; the face
        // name comes after them. These fields are there only with DS_SETFONT.
        p += 6;
        skipName(p);
    }
    for (int i = 0; i < count; ++i) {
        // Each item starts on a multiple of 4 counted from the template's start: offset 46 moves
        // to 48, and 48 stays.
        p = start + ((p - start + 3) & ~3);
        // The fixed part of an item is 24 bytes; if fewer remain, the items read so far are
        // returned.
        if (end - p < 24)
            break;
        TemplateItem item;
        item.style = dword(p + 8);
        // Places are signed, so a control may start left of or above the dialog's origin.
        const auto x = static_cast<short>(word(p + 12)), y = static_cast<short>(word(p + 14));
        const auto cx = static_cast<short>(word(p + 16)), cy = static_cast<short>(word(p + 18));
        item.units = {x, y, x + cx, y + cy};
        item.id = static_cast<int>(static_cast<WORD>(dword(p + 20)));
        p += 24;
        skipName(p); // class
        skipName(p); // title
        // The length in bytes of the creation data, which has to be stepped over to reach the next
        // item.
        const WORD extra = word(p);
        p += 2 + extra;
        items.push_back(item);
    }
    return items;
}

std::vector<std::string> CheckLayout(HWND dialog, const LayoutRules& rules) {
    std::vector<std::string> faults;
    std::vector<Control> controls = Controls(dialog);
    RECT client = {};
    GetClientRect(dialog, &client);

    // The dialog manager creates the controls in the template's order.
    const std::vector<TemplateItem> items =
        TemplateItems(rules.templateModule, rules.templateId, rules.language);
    // The counts and every id in order must agree. One difference leaves all controls without
    // units, and the second caption pass below is then skipped for the whole dialog.
    bool matched = items.size() == controls.size();
    for (size_t i = 0; matched && i < items.size(); ++i)
        matched = items[i].id == controls[i].id;
    for (size_t i = 0; matched && i < items.size(); ++i) {
        controls[i].hasUnits = true;
        controls[i].units = items[i].units;
    }
    for (Control& c : controls)
        SetInk(c);
    {
        // The block ends the device context's life before the controls are measured with their
        // own.
        Dc dc(dialog);
        WCHAR face[LF_FACESIZE] = {};
        GetTextFaceW(dc.dc, LF_FACESIZE, face);
        TEXTMETRICW metrics = {};
        GetTextMetricsW(dc.dc, &metrics);
        const BaseUnits wine = WineUnits(dialog);
        std::printf("[layout] %s: template %d%s, font \"%s\" %ld px high, %ld px average "
                    "width, %d x %d px per 4 x 8 units\n",
                    rules.name.c_str(), rules.templateId, matched ? "" : " (controls not matched)",
                    user::Utf8(face).c_str(), metrics.tmHeight, metrics.tmAveCharWidth, wine.x,
                    wine.y);
    }

    std::vector<Control> shown;
    for (const Control& c : controls) {
        // Ids in rules.drawn stand for controls that are hidden but whose area is painted: they
        // take part in the bounds and overlap checks, while their captions are left out.
        const bool drawn =
            std::find(rules.drawn.begin(), rules.drawn.end(), c.id) != rules.drawn.end();
        // The graph's place is checked as the square drawn on it.
        if (rules.graph && c.id == rules.graph->placeId)
            continue;
        if (!Visible(c) && !drawn)
            continue;
        shown.push_back(c);
        if (!Inside(client, c.rect)) {
            Fault(faults, rules,
                  Describe(c) + " (" + Size(c.rect) + ") reaches outside the dialog (" +
                      Size(client) + ")");
        }
        if (Visible(c))
            CheckCaption(c, rules, faults);
        // The same captions, measured in Wine's font, in the sizes the
        // control's units give in the other units.
        if (Visible(c) && c.hasUnits && rules.captionsAlsoAt) {
            const BaseUnits at = *rules.captionsAlsoAt;
            const RECT other = ToPixels(c.units, at);
            // What the control would lose in the other units: 50 units are 88 pixels at 7 per 4
            // units and 75 at 6, so lessW is 13. It is negative where the other units make the
            // control larger.
            const int lessW = (c.rect.right - c.rect.left) - (other.right - other.left);
            const int lessH = (c.rect.bottom - c.rect.top) - (other.bottom - other.top);
            // A drop-down list's window is its closed field, whatever its
            // template height (the height of the open list).
            CheckCaption(c, rules, faults, lessW, c.kind == Kind::Combo ? 0 : lessH,
                         " at " + std::to_string(at.x) + " x " + std::to_string(at.y) +
                             " px per 4 x 8 units",
                         at.y);
        }
    }
    // Runs after the loop because it compares pairs and needs the complete list. The graph's place
    // is not in that list; CheckGraph covers it.
    CheckOverlaps(shown, rules, faults);
    if (rules.graph)
        CheckGraph(dialog, controls, rules, faults);
    for (const std::string& fault : faults)
        std::printf("[layout] %s\n", fault.c_str());
    std::printf("[layout] %s: %zu controls, %zu fault(s)\n", rules.name.c_str(), controls.size(),
                faults.size());
    return faults;
}
