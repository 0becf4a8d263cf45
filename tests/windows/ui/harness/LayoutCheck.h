// Checks what a dialog shows, as its user sees it under this Wine: every
// visible control inside the dialog, no two of them overlapping (unless one
// is a group box that holds the other, or the other is the check box that
// serves as its title on its top edge), and every caption (static text,
// button, check box, radio button, group box title, combo entry) fitting
// its control at the control's own font, measured with
// GetTextExtentPoint32W as the button and static controls lay text out.
//
// Places the dialog draws in itself (the curve graph, the colour ramps) are
// hidden controls; they take part through Drawn and Graph. The graph is a
// square of 256 pixels centred on its place, so its place is read from the
// template and may be held to other dialog units than Wine's: the English
// positions were laid out for Windows' units of the English font.
//
//   LayoutRules rules;
//   rules.name = "Fine Adjust (ja)";
//   rules.templateModule = ui; rules.templateId = 125; rules.language = 1041;
//   rules.drawn = {1108, 1109, 1110, 1111};
//   rules.graph = GraphRule{1027, {1108, 1109, 1110, 1111}};
//   std::vector<std::string> faults = CheckLayout(dialog, rules);
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// Pixels per 4 horizontal and 8 vertical dialog units.
struct BaseUnits {
    int x = 0;
    int y = 0;
};

// Windows' dialog units of the English templates' font (MS Sans Serif 8 at
// 96 dots per inch): 6 x 13 pixels per 4 x 8 units. The English graph place
// of 158 units is 257 pixels there.
inline constexpr BaseUnits kWindowsEnglishUnits{6, 13};
// ＭＳ Ｐゴシック 9 on a Japanese system: 6 x 12. Wine's IPA stand-in comes
// out wider and taller, so the Japanese graph is held to both.
inline constexpr BaseUnits kWindowsJapaneseUnits{6, 12};

struct GraphRule {
    int placeId = 0;
    // Ramps drawn under the graph: each as wide as the graph (within the
    // pixel that rounding the units gives) and starting where it starts.
    std::vector<int> rampIds;
    int side = 256;
    // Units the graph, its place and what it must stay clear of are held
    // to; Wine's own when not given. The ramps are checked where the dialog
    // put them.
    std::optional<BaseUnits> units;
    // Further units it must fit in as well.
    std::vector<BaseUnits> alsoHeldTo;
};

struct LayoutRules {
    std::string name;
    // Where the dialog's template is (for the graph's place).
    HMODULE templateModule = nullptr;
    int templateId = 0;
    LANGID language = 0;
    // Hidden controls the dialog draws in, which nothing may cover.
    std::vector<int> drawn;
    std::optional<GraphRule> graph;
    // Other dialog units the captions must also fit in: each control's
    // template size in those units, the caption measured in Wine's font.
    std::optional<BaseUnits> captionsAlsoAt;
};

// The faults found, each naming the control by id and class with the sizes
// involved; empty when the dialog passes. What was held to which units is
// printed to standard output.
std::vector<std::string> CheckLayout(HWND dialog, const LayoutRules& rules);

// One control of a dialog template, in dialog units.
struct TemplateItem {
    int id = 0;
    DWORD style = 0;
    RECT units = {};
};

// The items of a DIALOGEX template of module (empty if there is none).
std::vector<TemplateItem> TemplateItems(HMODULE module, int templateId, LANGID language);
