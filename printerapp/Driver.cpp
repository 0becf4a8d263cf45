// The one driver of the printer application: what the VESTRA ZR8000D offers
// IPP clients, taken from the rendering DLL's own device description.
#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "DriverSettings.h"
#include "PrinterApp.h"

namespace zr80app {

// The printer's icons, PNG files of 48, 128 and 512 pixels embedded by the
// build (tools/gen/PrinterIcons.cpp draws them).
extern const unsigned char kPrinterIcon48[], kPrinterIcon128[], kPrinterIcon512[];
extern const std::size_t kPrinterIcon48Size, kPrinterIcon128Size, kPrinterIcon512Size;

namespace {

AppConfig g_config;
std::string g_stringsUri; // printer-strings-uri, once known
std::vector<Paper> g_papers;

// Device dots to hundredths of a millimetre, rounded up so that a client
// keeping to the margin never draws outside the printable area.
int DotsToHmm(long dots, long dpi) {
    return int((dots * 2540 + dpi - 1) / dpi);
}

void SetMargins(const Paper& paper, pappl_media_col_t& col) {
    const PageGeometry& g = paper.geometry;
    col.left_margin = DotsToHmm(g.offsetX, g.dpiX);
    col.top_margin = DotsToHmm(g.offsetY, g.dpiY);
    col.right_margin = DotsToHmm(g.sheetWidth - g.offsetX - g.width, g.dpiX);
    col.bottom_margin = DotsToHmm(g.sheetHeight - g.offsetY - g.height, g.dpiY);
}

void MediaCol(const Paper& paper, pappl_media_col_t& col) {
    std::memset(&col, 0, sizeof col);
    pwg_media_t* pwg = pwgMediaForPWG(paper.pwgName);
    std::snprintf(col.size_name, sizeof col.size_name, "%s", paper.pwgName);
    col.size_width = pwg->width;
    col.size_length = pwg->length;
    SetMargins(paper, col);
    std::snprintf(col.source, sizeof col.source, "main");
    std::snprintf(col.type, sizeof col.type, "photographic");
}

// NAME-supported and NAME-default of one of the driver's own settings.
void AddChoice(ipp_t* attrs, const std::string& name, const std::vector<std::string>& values,
               const char* fallback) {
    std::vector<const char*> list;
    for (const std::string& v : values) {
        list.push_back(v.c_str());
    }
    ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, (name + "-supported").c_str(),
                  int(list.size()), nullptr, list.data());
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, (name + "-default").c_str(), nullptr,
                 fallback);
}

// What CUPS's IPP Everywhere tests ask of every printer, beyond what PAPPL
// makes of the driver data.
void AddExtraAttributes(ipp_t* a) {
    if (!g_stringsUri.empty()) {
        ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-strings-uri", nullptr,
                     g_stringsUri.c_str());
        static const char* const languages[] = {"en", "ja"};
        ippAddStrings(a, IPP_TAG_PRINTER, IPP_TAG_LANGUAGE, "printer-strings-languages-supported",
                      2, nullptr, languages);
    }
    ippAddBoolean(a, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
    static const char* const overrides[] = {"document-number", "pages"};
    ippAddStrings(a, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "overrides-supported", 2, nullptr,
                  overrides);
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr,
                 "auto");
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported",
                 nullptr, "auto");
    ippAddString(a, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "pwg-raster-document-sheet-back", nullptr,
                 "normal");
    // copies-supported is PAPPL's own (1-999); CUPS's backend sends copies
    // when its upper bound is above 1 and its queue's PPD leaves copies to
    // the printer (document-format-supported has application/pdf: main.cpp).
    // No printer-mandatory-job-attributes, although it is the one way a
    // CUPS 2.4 everywhere queue passes orientation-requested, print-scaling
    // or our own attributes on with a JPEG or PNG it sends as it is (its IPP
    // backend sends only the attributes its PPD maps: media, colour mode,
    // print-quality, sides, copies and those named in cupsMandatory):
    // CUPS 2.4.2 writes the cupsMandatory line with an unbalanced quote
    // (*cupsMandatory: ""a,b"), which swallows the cupsFilter2 lines after
    // it, and the queue then sends every job as PostScript, which no
    // printer application takes. Through such a queue those settings are
    // the printer's defaults, set on the app; a PDF gets orientation and
    // scaling from CUPS itself, which lays it out before sending it.
}


std::vector<std::string> ColorChoices() {
    std::vector<std::string> names = {"none"};
    for (const auto& [keyword, path] : ColorFiles()) {
        names.push_back(keyword);
    }
    return names;
}

// A setting's IPP keywords, in the driver's list order.
template <std::size_t N> std::vector<std::string> Keywords(const SettingChoice (&choices)[N]) {
    std::vector<std::string> keywords;
    for (const SettingChoice& c : choices) {
        keywords.push_back(c.ippKeyword);
    }
    return keywords;
}

} // namespace

extern const char* const kStringsEnglish;
extern const char* const kStringsJapanese;

namespace {

// The "key" = "value"; pairs of a strings file, as a JavaScript object.
std::string StringsAsScript(const char* data) {
    auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (c == '<') {
                out += "\\u003c"; // no </script> inside the script
            } else {
                out += c;
            }
        }
        return out + "\"";
    };
    // A quoted string of the file: its text with \" and \\ undone.
    auto read = [](const char*& p, std::string& text) {
        text.clear();
        while (*p != '\0' && *p != '"') {
            if (*p == '\\' && p[1] != '\0') {
                ++p;
            }
            text += *p++;
        }
        if (*p == '"') {
            ++p;
        }
    };
    std::string out = "{";
    for (const char* p = data; *p != '\0';) {
        if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            p = end != nullptr ? end + 2 : p + std::strlen(p);
        } else if (*p == '"') {
            std::string key, value;
            read(++p, key);
            while (*p != '\0' && *p != '"') {
                ++p;
            }
            if (*p == '"') {
                read(++p, value);
                out += (out.size() > 1 ? "," : "") + quoted(key) + ":" + quoted(value);
            }
        } else {
            ++p;
        }
    }
    return out + "}";
}

} // namespace

namespace {

// printer-strings-uri: the file in the language the client asks for
// (Accept-Language), English for any other.
bool StringsFile(pappl_client_t* client, void*) {
    const char* accept = httpGetField(papplClientGetHTTP(client), HTTP_FIELD_ACCEPT_LANGUAGE);
    const bool japanese = accept != nullptr && strncasecmp(accept, "ja", 2) == 0;
    const char* data = japanese ? kStringsJapanese : kStringsEnglish;
    papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/strings", 0, std::strlen(data));
    httpWrite2(papplClientGetHTTP(client), data, std::strlen(data));
    httpFlushWrite(papplClientGetHTTP(client));
    return true;
}

} // namespace

void AddStrings(pappl_system_t* system, const char* footer, const std::string& baseUrl) {
    // Clients name the app's own attributes and values from these files.
    // They are plain resources: PAPPL 1.3.1 appends another copy of
    // printer-strings-languages-supported to the printer's attributes on
    // every Get-Printer-Attributes once a strings file has a language, so
    // the app names the file (printer-strings-uri) and its languages itself.
    papplSystemAddResourceData(system, "/zr80/en.strings", "text/strings", kStringsEnglish,
                               std::strlen(kStringsEnglish));
    papplSystemAddResourceData(system, "/zr80/ja.strings", "text/strings", kStringsJapanese,
                               std::strlen(kStringsJapanese));
    papplSystemAddResourceCallback(system, "/zr80/printer.strings", "text/strings", StringsFile,
                                   nullptr);
    g_stringsUri = baseUrl + "/zr80/printer.strings";
    // PAPPL 1.3.1's printing defaults page shows the driver's own settings
    // by their keywords ("zr80-density:") and does not take application
    // strings into the languages of its pages, so the footer, which every
    // page carries, relabels them from the same files in the browser's
    // language. The form still sends the keywords.
    static std::string html;
    html = std::string(footer) + "<script>(function(){var s={\"en\":" +
           StringsAsScript(kStringsEnglish) + ",\"ja\":" + StringsAsScript(kStringsJapanese) +
           "};var l=((navigator.languages&&navigator.languages[0])||navigator.language||\"en\")"
           ".slice(0,2).toLowerCase(),t=s[l]||s.en;"
           "document.querySelectorAll('select[name^=\"zr80-\"]').forEach(function(e){"
           "var r=e.closest('tr'),h=r&&r.querySelector('th');"
           "if(h&&t[e.name])h.textContent=t[e.name]+':';"
           "Array.prototype.forEach.call(e.options,function(o){var k=e.name+'.'+o.value;"
           "if(t[k])o.textContent=t[k];});});})();</script>";
    papplSystemSetFooterHTML(system, html.c_str());
}

const AppConfig& Config() { return g_config; }
void SetConfig(const AppConfig& config) { g_config = config; }

std::map<std::string, std::string> ColorFiles() {
    std::map<std::string, std::string> files;
    if (g_config.colorDir.empty()) {
        return files;
    }
    DIR* dir = opendir(g_config.colorDir.c_str());
    if (dir == nullptr) {
        return files;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        names.push_back(e->d_name);
    }
    closedir(dir);
    // In name order, so that of two files put in by hand whose names differ
    // only in case the same one is offered on every start.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string stem;
        if (!ColorFileStem(name, stem)) {
            continue;
        }
        std::string keyword = ColorKeyword(stem);
        if (!keyword.empty() && keyword != "none") {
            files.emplace(keyword, g_config.colorDir + "/" + name);
        }
    }
    return files;
}

int SharpnessIndex(const char* keyword) {
    const SettingChoice* choice = ChoiceByKeyword(kSharpnessChoices, keyword);
    return choice != nullptr ? choice->value : -1;
}

bool LoadPapers(std::string& error) {
    g_papers.clear();
    for (const SettingChoice& c : kPaperChoices) {
        g_papers.push_back({c.ippKeyword, c.value == kLetterLongPaperId, {}});
    }
    for (Paper& paper : g_papers) {
        PrintOptions o;
        o.letterLong = paper.letterLong;
        if (!QueryPageGeometry(kPrintDriver, o, paper.geometry, error)) {
            return false;
        }
    }
    return true;
}

const Paper* FindPaper(const char* pwgName) {
    for (const Paper& paper : g_papers) {
        if (std::strcmp(paper.pwgName, pwgName) == 0) {
            return &paper;
        }
    }
    return nullptr;
}
const Paper& DefaultPaper() { return g_papers.front(); }
int PaperCount() { return int(g_papers.size()); }
const Paper& PaperAt(int index) { return g_papers.at(size_t(index)); }

const char* AutoAddCallback(const char*, const char*, const char* deviceId, void*) {
    if (deviceId == nullptr) {
        return nullptr;
    }
    cups_option_t* pairs = nullptr;
    int count = papplDeviceParseID(deviceId, &pairs);
    const char* mfg = cupsGetOption("MFG", count, pairs);
    if (mfg == nullptr) {
        mfg = cupsGetOption("MANUFACTURER", count, pairs);
    }
    const char* mdl = cupsGetOption("MDL", count, pairs);
    if (mdl == nullptr) {
        mdl = cupsGetOption("MODEL", count, pairs);
    }
    const bool ours = mfg != nullptr && mdl != nullptr && strcasecmp(mfg, "VESTRA") == 0 &&
                      strcasecmp(mdl, "ZR8000D") == 0;
    cupsFreeOptions(count, pairs);
    return ours ? kDriverName : nullptr;
}

namespace {
// The printer has no display or sound of its own: an identify request is
// shown in the log, which the web interface shows.
void Identify(pappl_printer_t* printer, pappl_identify_actions_t, const char* message) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify-Printer: %s",
                    message != nullptr && *message ? message : "(no message)");
}
} // namespace

// The colour-adjustment choices again, after a file was added: the
// printer's driver attributes with a new list, the chosen default kept.
void RefreshColorChoices(pappl_printer_t* printer) {
    pappl_pr_driver_data_t data;
    papplPrinterGetDriverData(printer, &data);
    ipp_t* current = papplPrinterGetDriverAttributes(printer);
    ipp_t* extra = ippNew();
    // Our own attributes with their defaults as chosen; PAPPL makes the rest
    // from the driver data.
    for (ipp_attribute_t* attr = ippFirstAttribute(current); attr != nullptr;
         attr = ippNextAttribute(current)) {
        const char* name = ippGetName(attr);
        if (name != nullptr && std::strcmp(name, "zr80-color-adjustment-supported") != 0 &&
            std::strcmp(name, "zr80-color-adjustment-default") != 0 &&
            std::strncmp(name, "zr80-", 5) == 0) {
            ippCopyAttribute(extra, attr, 0);
        }
    }
    std::vector<std::string> names = ColorChoices();
    // A default whose file was deleted falls back to no adjustment.
    ipp_attribute_t* chosen =
        ippFindAttribute(current, "zr80-color-adjustment-default", IPP_TAG_KEYWORD);
    std::string keep = chosen != nullptr ? ippGetString(chosen, 0, nullptr) : "none";
    if (std::find(names.begin(), names.end(), keep) == names.end()) {
        keep = "none";
    }
    ippAddString(extra, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "zr80-color-adjustment-default",
                 nullptr, keep.c_str());
    std::vector<const char*> list;
    for (const std::string& n : names) {
        list.push_back(n.c_str());
    }
    ippAddStrings(extra, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "zr80-color-adjustment-supported",
                  int(list.size()), nullptr, list.data());
    AddExtraAttributes(extra);
    papplPrinterSetDriverData(printer, &data, extra);
    ippDelete(extra);
    ippDelete(current);
}

bool DriverCallback(pappl_system_t*, const char* driverName, const char*, const char*,
                    pappl_pr_driver_data_t* data, ipp_t** attrs, void*) {
    if (std::strcmp(driverName, kDriverName) != 0 || g_papers.empty()) {
        return false;
    }
    data->identify_cb = Identify;
    data->printfile_cb = StreamFilter;
    data->rstartjob_cb = RasterStartJob;
    data->rstartpage_cb = RasterStartPage;
    data->rwriteline_cb = RasterWriteLine;
    data->rendpage_cb = RasterEndPage;
    data->rendjob_cb = RasterEndJob;
    data->format = kStreamFormat;
    std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", kMakeAndModel);
    data->ppm = 1;
    data->ppm_color = 1;
    data->kind = PAPPL_KIND_PHOTO;
    // Our own drawing of the printer instead of PAPPL's default icons.
    const pappl_icon_t icons[3] = {{"", kPrinterIcon48, kPrinterIcon48Size},
                                   {"", kPrinterIcon128, kPrinterIcon128Size},
                                   {"", kPrinterIcon512, kPrinterIcon512Size}};
    std::copy(std::begin(icons), std::end(icons), data->icons);
    data->has_supplies = true;
    data->orient_default = IPP_ORIENT_PORTRAIT;
    data->color_supported = PAPPL_COLOR_MODE_COLOR;
    data->color_default = PAPPL_COLOR_MODE_COLOR;
    data->content_default = PAPPL_CONTENT_PHOTO;
    data->quality_default = IPP_QUALITY_HIGH;
    data->scaling_default = PAPPL_SCALING_AUTO;
    // Raster pages come as 8-bit grey or 24-bit RGB; the callbacks take both.
    data->raster_types = PAPPL_PWG_RASTER_TYPE_SRGB_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    data->duplex = PAPPL_DUPLEX_NONE;
    data->sides_supported = PAPPL_SIDES_ONE_SIDED;
    data->sides_default = PAPPL_SIDES_ONE_SIDED;
    data->finishings = PAPPL_FINISHINGS_NONE;
    // Only the device's own resolution. PAPPL writes it into
    // printer-resolution-supported, pwg-raster-document-resolution-supported
    // and urf-supported's RS (the last two resolutions: "RS300-314" for 300
    // and 314); CUPS 2.4 makes an everywhere queue's Normal (default) and
    // High qualities the first and last RS value, so with 300 listed first
    // its raster came at 300 dpi, stretched. (Its Draft is the first value at
    // half height, 314x157, which the raster path refuses; since PDF goes
    // to the app as PDF, CUPS makes no raster of its own for it.) Raster
    // pages at other resolutions are still printed, placed at theirs.
    const long dpi = g_papers.front().geometry.dpiX;
    data->num_resolution = 1;
    data->x_resolution[0] = data->y_resolution[0] = int(dpi);
    data->x_default = data->y_default = int(dpi);
    data->borderless = false;
    // PAPPL 1.3 has one pair of margins for every paper (left and right,
    // top and bottom) and refuses any other margin. Each is the widest the
    // papers need, so that a page laid out by them is inside the printable
    // area of either paper; the raster pages are cut to each paper's own
    // printable area all the same.
    data->left_right = 0;
    data->bottom_top = 0;
    data->num_media = PaperCount();
    for (int i = 0; i < PaperCount(); ++i) {
        pappl_media_col_t col;
        MediaCol(PaperAt(i), col);
        data->left_right = std::max({data->left_right, col.left_margin, col.right_margin});
        data->bottom_top = std::max({data->bottom_top, col.top_margin, col.bottom_margin});
        data->media[i] = PaperAt(i).pwgName;
    }
    MediaCol(DefaultPaper(), data->media_default);
    data->media_default.left_margin = data->media_default.right_margin = data->left_right;
    data->media_default.top_margin = data->media_default.bottom_margin = data->bottom_top;
    data->num_source = 1;
    data->source[0] = "main";
    data->media_ready[0] = data->media_default;
    data->num_type = 1;
    data->type[0] = "photographic";
    data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;

    // The driver's own settings, as on its Options and Colour Adjust pages.
    data->num_vendor = 3;
    data->vendor[0] = "zr80-density";
    data->vendor[1] = "zr80-sharpness";
    data->vendor[2] = "zr80-color-adjustment";

    ipp_t* a = *attrs = ippNew();
    AddChoice(a, "zr80-density", Keywords(kDensityChoices), kDensityChoices[0].ippKeyword);
    AddChoice(a, "zr80-sharpness", Keywords(kSharpnessChoices),
              ChoiceByValue(kSharpnessChoices, kDefaultSharpness)->ippKeyword);
    AddChoice(a, "zr80-color-adjustment", ColorChoices(), "none");
    AddExtraAttributes(a);
    return true;
}

} // namespace zr80app
