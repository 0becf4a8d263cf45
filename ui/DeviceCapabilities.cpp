// DrvDeviceCapabilities: what the printer can do, as applications' print
// dialogs and the spooler ask for it (DeviceCapabilities).
//
// Every answer comes from a complete PrivateDevMode (the printer's stored
// settings or our defaults, merged with the caller's DEVMODE) and from the
// device description of its model. Sizes are in tenths of a millimetre, as
// the interface counts them.

#include <windows.h>
#include <winddiui.h>

#include "CallHolder.h"
#include "DevModeHolder.h"
#include "ModelResource.h"
#include "PaperResource.h"
#include "PrivateDevMode.h"
#include "StringResource.h"
#include "UiModule.h"

namespace {

constexpr DWORD kNoAnswer = static_cast<DWORD>(GDI_ERROR);
constexpr int kPaperNameChars = 64;
constexpr int kBinNameChars = 24;
constexpr int kBinNameId = 106;
constexpr DWORD kOrientationAngle = 90; // landscape turns the page a quarter counter-clockwise
constexpr LONG kTenthsPerMm = 10;

// What the answers are read from. model is null when the printer's model is
// not known.
struct Device {
    HMODULE module;
    const PrivateDevMode& devMode;
    const ModelResource* model;
};

// Loads string id into a field of `chars` characters, cut and terminated when
// longer; a missing string leaves the field empty.
void LoadField(HMODULE module, int id, WCHAR* field, int chars) {
    ZeroMemory(field, chars * sizeof(WCHAR));
    StringResource text(module);
    if (text.Load(id))
        lstrcpynW(field, text.Text(), chars);
}

// Loads the paper record of each of the model's papers in list order; false
// (and papers left incomplete) when one of them is missing.
template <typename Visit> bool ForEachPaper(const Device& device, Visit visit) {
    for (int i = 0; i < device.model->PaperCount(); ++i) {
        PaperResource paper(device.model->PaperId(i), device.module);
        if (paper.Record() == nullptr)
            return false;
        visit(i, *paper.Record());
    }
    return true;
}

DWORD PaperCount(const Device& device) {
    return static_cast<DWORD>(device.model->PaperCount());
}

DWORD Papers(const Device& device, WORD* out) {
    if (out != nullptr)
        for (int i = 0; i < device.model->PaperCount(); ++i)
            out[i] = static_cast<WORD>(device.model->PaperId(i));
    return PaperCount(device);
}

// Every paper record is looked up before anything is written, so a caller
// never gets a half-written buffer.
DWORD PaperSizes(const Device& device, POINT* out) {
    if (!ForEachPaper(device, [](int, const PaperRecord&) {}))
        return kNoAnswer;
    if (out != nullptr)
        ForEachPaper(device, [&](int i, const PaperRecord& paper) {
            out[i] = POINT{paper.widthMm * kTenthsPerMm, paper.lengthMm * kTenthsPerMm};
        });
    return PaperCount(device);
}

// The smallest (or largest) width and length over all papers, each found on
// its own: low word the width, high word the length.
DWORD Extent(const Device& device, bool largest) {
    LONG width = 0;
    LONG length = 0;
    bool first = true;
    const bool found = ForEachPaper(device, [&](int, const PaperRecord& paper) {
        const LONG w = paper.widthMm * kTenthsPerMm;
        const LONG l = paper.lengthMm * kTenthsPerMm;
        if (first || (largest ? w > width : w < width))
            width = w;
        if (first || (largest ? l > length : l < length))
            length = l;
        first = false;
    });
    if (!found || first)
        return kNoAnswer;
    return static_cast<DWORD>(MAKELONG(width, length));
}

// Pairs of 32-bit x and y resolutions of the model's first paper, the list
// every job is checked against at print time.
DWORD Resolutions(const Device& device, LONG* out) {
    if (device.model->PaperCount() < 1)
        return 0;
    PaperResource paper(device.model->PaperId(0), device.module);
    if (paper.Record() == nullptr)
        return kNoAnswer;
    if (out != nullptr)
        for (int i = 0; i < paper.ResolutionCount(); ++i) {
            out[2 * i] = paper.Resolution(i)->xResolution;
            out[2 * i + 1] = paper.Resolution(i)->yResolution;
        }
    return static_cast<DWORD>(paper.ResolutionCount());
}

DWORD PaperNames(const Device& device, WCHAR* out) {
    if (out != nullptr)
        for (int i = 0; i < device.model->PaperCount(); ++i)
            LoadField(device.module, device.model->PaperId(i) - kPaperNameIdOffset,
                      out + i * kPaperNameChars, kPaperNameChars);
    return PaperCount(device);
}

// The one paper source of the printer.
DWORD Bins(const Device& device, WORD* out) {
    if (out != nullptr)
        *out = static_cast<WORD>(device.devMode.dm.dmDefaultSource);
    return 1;
}

DWORD BinNames(const Device& device, WCHAR* out) {
    if (out != nullptr)
        LoadField(device.module, kBinNameId, out, kBinNameChars);
    return 1;
}

// An empty list: one NUL character.
DWORD EmptyList(WCHAR* out) {
    if (out != nullptr)
        *out = 0;
    return 0;
}

// Answers from the DEVMODE alone, and the fixed ones.
DWORD AnswerFromDevMode(const Device& device, WORD index, PVOID out) {
    const DEVMODEW& dm = device.devMode.dm;
    switch (index) {
    case DC_FIELDS:
        return dm.dmFields;
    case DC_BINS:
        return Bins(device, static_cast<WORD*>(out));
    case DC_SIZE:
        return dm.dmSize;
    case DC_EXTRA:
        return dm.dmDriverExtra;
    case DC_VERSION:
        return dm.dmSpecVersion;
    case DC_DRIVER:
        return dm.dmDriverVersion;
    case DC_BINNAMES:
        return BinNames(device, static_cast<WCHAR*>(out));
    case DC_FILEDEPENDENCIES:
    case DC_PERSONALITY:
        return EmptyList(static_cast<WCHAR*>(out));
    case DC_TRUETYPE:
        return DCTT_BITMAP;
    case DC_ORIENTATION:
        return kOrientationAngle;
    case DC_COLORDEVICE:
        return 1;
    case DC_DUPLEX:
    case DC_COLLATE:
    case DC_STAPLE:
    case DC_NUP:
        return 0;
    default:
        // DC_BINADJUST, DC_EMF_COMPLIANT, DC_DATATYPE_PRODUCED,
        // DC_MANUFACTURER, DC_MODEL, the print rates, DC_PRINTERMEM and
        // every index outside the table.
        return kNoAnswer;
    }
}

DWORD Answer(const Device& device, WORD index, PVOID out) {
    // Without a known model there are no papers, resolutions or copy limit
    // to report. Guessing the one model we ship would show a printer that
    // may not be there, so the caller gets the interface's failure answer
    // and nothing written; the answers that come from the DEVMODE alone
    // still stand.
    const auto fromModel = [&](auto answer) -> DWORD {
        return device.model != nullptr ? answer() : kNoAnswer;
    };
    switch (index) {
    case DC_PAPERS:
        return fromModel([&] { return Papers(device, static_cast<WORD*>(out)); });
    case DC_PAPERSIZE:
        return fromModel([&] { return PaperSizes(device, static_cast<POINT*>(out)); });
    case DC_MINEXTENT:
        return fromModel([&] { return Extent(device, false); });
    case DC_MAXEXTENT:
        return fromModel([&] { return Extent(device, true); });
    case DC_ENUMRESOLUTIONS:
        return fromModel([&] { return Resolutions(device, static_cast<LONG*>(out)); });
    case DC_PAPERNAMES:
    case DC_MEDIAREADY:
        return fromModel([&] { return PaperNames(device, static_cast<WCHAR*>(out)); });
    case DC_COPIES:
        return fromModel([&] { return static_cast<DWORD>(device.model->Record()->maxCopies); });
    default:
        return AnswerFromDevMode(device, index, out);
    }
}

} // namespace

// ---- DrvDeviceCapabilities ----------------------------------------------

extern "C" DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap,
                                              PVOID pvOutput, PDEVMODEW pDevMode) {
    const HMODULE module = UiModule();
    // The device name matters only to a caller that gives no printer handle.
    std::optional<DevModeHolder> slot;
    DevModeHolder& holder = HolderForCall(slot, module, hPrinter, pDeviceName);
    // The model is known when the printer's settings or its driver name led
    // to one of our model records; a failed BuildDefaults (no printer
    // information, or a driver name that is none of our models) knows none.
    const bool modelKnown = holder.BuildDefaults();
    if (pDevMode != nullptr)
        holder.Merge(pDevMode);
    const PrivateDevMode* devMode = holder.DevMode();
    if (devMode == nullptr)
        return kNoAnswer;

    ModelResource model(devMode->modelIndex, module);
    const bool haveModel = modelKnown && model.Record() != nullptr;
    const Device device{module, *devMode, haveModel ? &model : nullptr};
    return Answer(device, iDevCap, pvOutput);
}
