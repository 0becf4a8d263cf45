/*
 * Turns a driver module's resource records and entry points into readable text. DescribeModel
 * reads the model record, then lets DescribePaper add a section for each paper the model lists,
 * using the model's resolution to convert dots to millimetres. DescribeEntry is independent of
 * that and calls two functions exported by the module. Both give an empty string when they have
 * nothing to describe, so the caller must test for that.
 */
#include "DeviceDescription.h"

#include <winddi.h>
#include <hosted/Utf.h>

#include "ModelResource.h"
#include "PaperResource.h"
#include "StringResource.h"

#include <cstdio>

namespace {

// format must take exactly two doubles, and the result is cut off at 63 characters.
std::string Format(const char* format, double a, double b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string Text(int id) {
    StringResource text;
    // A missing string gives a placeholder, so the description goes on without it.
    return text.Load(id) ? hosted::ToUtf8(static_cast<const WCHAR*>(text.data)) : "(no name)";
}

double DotsToMm(int dots, int dpi) {
    // 2508 dots at 314 dpi are 202.9 mm. A resolution of 0 gives 0 instead of a division by zero.
    return dpi > 0 ? dots * 25.4 / dpi : 0.0;
}

std::string DescribePaper(int paperId, bool isDefault, int dpiX, int dpiY) {
    PaperResource resource(paperId);
    const PaperRecord* paper = resource.Record();
    std::string out =
        "  paper " + std::to_string(paperId) + " " + Text(paperId - kPaperNameIdOffset);
    if (isDefault)
        out += " (default)";
    // A missing paper record costs only this paper its details; the other papers are still
    // described.
    if (paper == nullptr)
        return out + ": record missing\n";
    out +=
        ": " + std::to_string(paper->widthMm) + " x " + std::to_string(paper->lengthMm) + " mm\n";
    const double printW = DotsToMm(paper->portraitWidth, dpiX),
                 printH = DotsToMm(paper->portraitHeight, dpiY);
    out += "    printable, portrait: " + std::to_string(paper->portraitWidth) + " x " +
           std::to_string(paper->portraitHeight) +
           " dots = " + Format("%.1f x %.1f mm\n", printW, printH);
    // Right and bottom are what remains of the paper. With 210 mm width, a left margin of 3 mm and
    // 202.9 mm printable, the right margin is 4.1 mm.
    out += "    margins, portrait: left " + std::to_string(paper->offsetLeftPortrait) +
           " mm, top " + std::to_string(paper->offsetTopPortrait) + " mm, right " +
           Format("%.1f mm, bottom %.1f mm\n", paper->widthMm - paper->offsetLeftPortrait - printW,
                  paper->lengthMm - paper->offsetTopPortrait - printH);
    out += "    margins, landscape: left " + std::to_string(paper->offsetLeftLandscape) +
           " mm, top " + std::to_string(paper->offsetTopLandscape) + " mm\n";
    for (int i = 0; i < resource.ResolutionCount(); ++i) {
        const ResolutionEntry* entry = resource.Resolution(i);
        out += "    resolution: " + std::to_string(entry->xResolution) + " x " +
               std::to_string(entry->yResolution) + " dpi, printable " +
               std::to_string(entry->printableWidth) + " x " +
               std::to_string(entry->printableHeight) + " dots\n";
    }
    return out;
}

} // namespace

std::string DescribeModel(HMODULE module, int modelIndex) {
    ModelResource resource(modelIndex, module);
    const ModelRecord* model = resource.Record();
    if (model == nullptr)
        return std::string();
    std::string out =
        "Model " + std::to_string(modelIndex) + ": " + Text(kModelNameIdBase + modelIndex) + "\n";
    out += "  resolution: " + std::to_string(model->xResolution) + " x " +
           std::to_string(model->yResolution) + " dpi\n";
    out += "  copies: up to " + std::to_string(model->maxCopies) + "\n";
    out += "  print mode: " + std::to_string(model->printMode) +
           ", density choice: " + (model->hasDensity ? "yes" : "no") +
           ", extra sharpness step: " + (model->extraSharpness ? "yes" : "no") + "\n";
    // The first paper in the model's list is shown as the default.
    for (int i = 0; i < resource.PaperCount(); ++i)
        out += DescribePaper(resource.PaperId(i), i == 0, model->xResolution, model->yResolution);
    return out;
}

std::string DescribeEntry(HMODULE module) {
    // GetProcAddress returns a generic function type. Going through void (*)() lets GCC accept the
    // cast to the real signature without a warning.
    auto query = reinterpret_cast<PFN_DrvQueryDriverInfo>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DrvQueryDriverInfo")));
    auto enable = reinterpret_cast<PFN_DrvEnableDriver>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DrvEnableDriver")));
    if (query == nullptr || enable == nullptr)
        return std::string();
    DWORD mode = 0, needed = 0;
    DRVENABLEDATA data = {};
    // The calls run in this order, and enable is skipped when query refuses. query fills mode, and
    // enable fills data with the DDI version and the number of hooks.
    if (!query(DRVQUERY_USERMODE, &mode, sizeof mode, &needed) ||
        !enable(DDI_DRIVER_VERSION_NT5_01, sizeof data, &data))
        return std::string();
    char text[128];
    std::snprintf(text, sizeof text, "Driver: %s mode, DDI version 0x%X, %u hooks\n",
                  mode == 1 ? "user" : "kernel", static_cast<unsigned>(data.iDriverVersion),
                  static_cast<unsigned>(data.c));
    return text;
}
