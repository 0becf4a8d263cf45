// Resolving settings: defaults, merge of an incoming DEVMODE, derived fields.
//
// Records of the device description are read only after their wrapper has
// found them. A model or paper that names no record (as after a failed
// BuildDefaults, or in a stored DEVMODE of a later driver) is settled to the
// built-in model and its first paper before anything is derived from it, so
// the holder always ends with a DEVMODE a renderer can use, and never reads a
// record that is not there.
#include "DevModeHolder.h"

#include "ModelResource.h"
#include "PaperResource.h"
#include "StringResource.h"

#include <cstdint>
#include <cstring>

namespace {

// The model every package ships; where the record a DEVMODE names is missing,
// its settings fall back to this one.
constexpr SHORT kBuiltInModel = 1;

// Model names are strings 15 + k for model k; the search stops at the first
// missing string, and never runs past the signed 16-bit id range.
constexpr int kLastStringId = 0x7FFF;

bool ModelListsPaper(const ModelResource& model, SHORT paperId) {
    for (int i = 0; i < model.PaperCount(); ++i) {
        if (model.PaperId(i) == paperId) {
            return true;
        }
    }
    return false;
}

// A stored DEVMODE is used only when the whole record lies inside the
// spooler's answer, which is checked before a byte of it is read: the
// signature alone does not prove the bytes are there.
bool StoredDevModeUsable(const BYTE* info, const PRINTER_INFO_2W& printer) {
    const auto start = reinterpret_cast<uintptr_t>(info);
    const auto at = reinterpret_cast<uintptr_t>(printer.pDevMode);
    const SIZE_T size = GlobalSize(const_cast<BYTE*>(info));
    if (printer.pDevMode == nullptr || at < start || at - start > size ||
        size - (at - start) < kPrivateDevModeSize) {
        return false;
    }
    return HasDriverSignature(printer.pDevMode);
}

// Public fields exist only as far as dmSize reaches: an old or foreign
// DEVMODE may end before the field we want.
template <typename Field> bool InputHas(const DEVMODEW& input, const Field& field) {
    const auto end = reinterpret_cast<const BYTE*>(&field) + sizeof(Field);
    return end <= reinterpret_cast<const BYTE*>(&input) + input.dmSize;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

DevModeHolder::DevModeHolder(HMODULE module, HANDLE printer)
    : module(module), printer(printer), borrowedPrinter(true) {
    AllocateRecord();
}

DevModeHolder::DevModeHolder(HMODULE module, LPCWSTR printerName)
    : module(module), borrowedPrinter(false) {
    if (printerName == nullptr ||
        !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) {
        printer = nullptr;
    }
    AllocateRecord();
}

// A zero-filled record of our own; without memory devMode stays null.
void DevModeHolder::AllocateRecord() {
    devMode = static_cast<PrivateDevMode*>(GlobalAlloc(GPTR, sizeof(PrivateDevMode)));
    ownsDevMode = devMode != nullptr;
}

DevModeHolder::~DevModeHolder() {
    if (!borrowedPrinter && printer != nullptr) {
        ClosePrinter(printer);
    }
    if (ownsDevMode) {
        GlobalFree(devMode);
    }
}

// ---------------------------------------------------------------------------
// QueryPrinterInfo

BYTE* DevModeHolder::QueryPrinterInfo(DWORD level) const {
    DWORD needed = 0;
    if (GetPrinterW(printer, level, nullptr, 0, &needed) || needed == 0) {
        return nullptr; // a printer that answers without room has nothing to tell
    }
    auto* info = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
    if (info == nullptr) {
        return nullptr;
    }
    if (!GetPrinterW(printer, level, info, needed, &needed)) {
        GlobalFree(info);
        return nullptr;
    }
    return info;
}

// ---------------------------------------------------------------------------
// BuildDefaults

bool DevModeHolder::BuildDefaults() {
    if (devMode == nullptr) {
        return false;
    }
    BYTE* info = QueryPrinterInfo(2);
    const auto* printerInfo = reinterpret_cast<const PRINTER_INFO_2W*>(info);
    if (info != nullptr && StoredDevModeUsable(info, *printerInfo)) {
        // The printer's own settings stand as they were stored, as far as
        // they agree with the device description.
        std::memcpy(devMode, printerInfo->pDevMode, sizeof(PrivateDevMode));
        GlobalFree(info);
        RecheckStored();
        return true;
    }
    WriteFixedDefaults();
    if (info == nullptr) {
        return false;
    }
    TakePrinterName(*printerInfo);
    const bool found = FindModel(*printerInfo);
    GlobalFree(info);
    if (!found) {
        return false;
    }
    TakeModelDefaults();
    UpdateDerived();
    return true;
}

// Everything that does not depend on the printer or its model.
void DevModeHolder::WriteFixedDefaults() {
    std::memset(devMode, 0, sizeof(PrivateDevMode));
    DEVMODEW& dm = devMode->dm;
    dm.dmSpecVersion = kDevModeSpecVersion;
    dm.dmDriverVersion = kDevModeDriverVersion;
    dm.dmSize = kDevModePublicSize;
    dm.dmDriverExtra = kDevModeDriverExtra;
    dm.dmFields = kDevModeFields;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmScale = kDefaultScale;
    dm.dmCopies = 1;
    dm.dmDefaultSource = DMBIN_UPPER;
    dm.dmColor = DMCOLOR_COLOR;
    dm.dmTTOption = DMTT_BITMAP;
    dm.dmICMMethod = DMICMMETHOD_NONE;
    dm.dmICMIntent = DMICM_CONTRAST;
    devMode->sharpness = 4;
    devMode->density = 0;
    ResetColorAdjust(devMode->colorAdjust);
}

void DevModeHolder::TakePrinterName(const PRINTER_INFO_2W& info) {
    if (info.pPrinterName != nullptr) {
        lstrcpynW(devMode->dm.dmDeviceName, info.pPrinterName, CCHDEVICENAME);
    }
}

// The model whose name string equals the printer's driver name, ignoring
// case. Without a match modelIndex stays at the built-in model.
bool DevModeHolder::FindModel(const PRINTER_INFO_2W& info) {
    devMode->modelIndex = kBuiltInModel;
    for (int k = 1; kModelNameIdBase + k <= kLastStringId; ++k) {
        StringResource name(module);
        if (!name.Load(kModelNameIdBase + k)) {
            return false;
        }
        if (info.pDriverName != nullptr && lstrcmpiW(name.Text(), info.pDriverName) == 0) {
            devMode->modelIndex = static_cast<SHORT>(k);
            return true;
        }
    }
    return false;
}

// The model's default paper and resolution. A model without its record or
// without papers leaves them at 0; UpdateDerived then settles them.
void DevModeHolder::TakeModelDefaults() {
    ModelResource modelResource(devMode->modelIndex, module);
    const ModelRecord* model = modelResource.Record();
    if (model == nullptr) {
        return;
    }
    DEVMODEW& dm = devMode->dm;
    if (modelResource.PaperCount() > 0) {
        devMode->paperId = static_cast<SHORT>(modelResource.PaperId(0));
        PaperResource paperResource(devMode->paperId, module);
        if (const PaperRecord* paper = paperResource.Record()) {
            dm.dmPaperSize = paper->paperSize;
        }
    }
    dm.dmPrintQuality = model->xResolution;
    dm.dmYResolution = model->yResolution;
    devMode->printMode = model->printMode;
}

// The signature of a stored DEVMODE says whose it is, not that its bytes are
// sound: a damaged one could ask GDI for a page of 32767 x 32767 dots, send
// a page header that disagrees with its bands, or 256 copies as ESC N 0.
// What follows from model, paper, orientation and resolution is derived
// again (a sound record comes out byte for byte as it was), and the values
// the merge range-checks are treated as the merge treats them, with the
// defaults as the current values. Everything else stays as it was stored.
void DevModeHolder::RecheckStored() {
    DEVMODEW& dm = devMode->dm;
    // dmFields says which fields the record carries, and every record of ours
    // carries all of them: a stored 0 would make the next merge of this very
    // record ignore its copies, orientation and paper.
    dm.dmFields = kDevModeFields;
    if (dm.dmOrientation != DMORIENT_PORTRAIT && dm.dmOrientation != DMORIENT_LANDSCAPE) {
        dm.dmOrientation = DMORIENT_PORTRAIT;
    }
    if (dm.dmScale <= 0) {
        dm.dmScale = kDefaultScale;
    }
    dm.dmDefaultSource = DMBIN_UPPER;
    dm.dmColor = DMCOLOR_COLOR;
    dm.dmTTOption = DMTT_BITMAP;
    if (!SettleRecords()) {
        return; // no description to check against
    }
    ModelResource model(devMode->modelIndex, module);
    if (const ModelRecord* record = model.Record()) {
        if (dm.dmCopies < 1 || dm.dmCopies > record->maxCopies) {
            dm.dmCopies = 1;
        }
    }
    PaperResource paper(devMode->paperId, module);
    if (const PaperRecord* record = paper.Record()) {
        dm.dmPaperSize = record->paperSize;
    }
    UpdateDerived();
}

// ---------------------------------------------------------------------------
// Merge

void DevModeHolder::Merge(const DEVMODEW* input) {
    if (devMode == nullptr || input == nullptr) {
        return;
    }
    // Settling first lets a full DEVMODE of ours still be taken when the
    // printer's own settings could not be read.
    SettleRecords();
    ModelResource modelResource(devMode->modelIndex, module);
    const ModelRecord* model = modelResource.Record();
    const DWORD fields = InputHas(*input, input->dmFields) ? input->dmFields : 0;
    DEVMODEW& dm = devMode->dm;

    if (HasDriverSignature(input)) {
        const auto& ours = *reinterpret_cast<const PrivateDevMode*>(input);
        if (ours.modelIndex == devMode->modelIndex) {
            if (fields & DM_PAPERSIZE) {
                MergePaper(ours);
            }
            // A positive scale is taken as asked, even one the Paper page
            // does not offer: the print-time check is where an application
            // learns it is out of range. Zero or a negative scale is no scale
            // at all, so it keeps the current one, which keeps every later
            // division by the scale well defined.
            if ((fields & DM_SCALE) && ours.dm.dmScale > 0) {
                dm.dmScale = ours.dm.dmScale;
            }
            if (fields & DM_PRINTQUALITY) {
                MergeResolution(ours, fields);
            }
            devMode->sharpness = ours.sharpness;
            devMode->density = ours.density;
            devMode->printMode = ours.printMode;
            devMode->colorAdjust = ours.colorAdjust;
        }
    }

    if ((fields & DM_ORIENTATION) && InputHas(*input, input->dmOrientation) &&
        (input->dmOrientation == DMORIENT_PORTRAIT || input->dmOrientation == DMORIENT_LANDSCAPE)) {
        dm.dmOrientation = input->dmOrientation;
    }
    // Without the model's record there is no copy limit to check against,
    // so the current count stays.
    if ((fields & DM_COPIES) && model != nullptr && InputHas(*input, input->dmCopies) &&
        input->dmCopies >= 1 && input->dmCopies <= model->maxCopies) {
        dm.dmCopies = input->dmCopies;
    }
    dm.dmDefaultSource = DMBIN_UPPER;
    dm.dmColor = DMCOLOR_COLOR;
    dm.dmTTOption = DMTT_BITMAP;
    UpdateDerived();
}

// Every paper of the model is tried in list order; the last match wins.
void DevModeHolder::MergePaper(const PrivateDevMode& input) {
    ModelResource model(devMode->modelIndex, module);
    for (int i = 0; i < model.PaperCount(); ++i) {
        PaperResource paperResource(model.PaperId(i), module);
        const PaperRecord* paper = paperResource.Record();
        if (paper != nullptr && paper->paperSize == input.dm.dmPaperSize) {
            devMode->dm.dmPaperSize = paper->paperSize;
            devMode->paperId = static_cast<SHORT>(model.PaperId(i));
        }
    }
}

// Takes a resolution the current paper lists. Without DM_YRESOLUTION the y
// resolution comes from the first entry with the asked x resolution; with it,
// an exact pair wins, else the last entry with that x resolution.
void DevModeHolder::MergeResolution(const PrivateDevMode& input, DWORD fields) {
    PaperResource paper(devMode->paperId, module);
    DEVMODEW& dm = devMode->dm;
    const ResolutionEntry* lastMatch = nullptr;
    for (int i = 0; i < paper.ResolutionCount(); ++i) {
        const ResolutionEntry& entry = *paper.Resolution(i);
        if (entry.xResolution != input.dm.dmPrintQuality) {
            continue;
        }
        lastMatch = &entry;
        if (!(fields & DM_YRESOLUTION)) {
            dm.dmPrintQuality = input.dm.dmPrintQuality;
            dm.dmYResolution = entry.yResolution;
            return;
        }
        if (entry.yResolution == input.dm.dmYResolution) {
            dm.dmPrintQuality = input.dm.dmPrintQuality;
            dm.dmYResolution = input.dm.dmYResolution;
            return;
        }
    }
    if (lastMatch != nullptr) {
        dm.dmPrintQuality = lastMatch->xResolution;
        dm.dmYResolution = lastMatch->yResolution;
    }
}

// ---------------------------------------------------------------------------
// UpdateDerived

// Brings modelIndex and paperId to records that exist: a missing model
// becomes the built-in one, and a paper that is missing or not the model's
// becomes the model's first paper that has a record. A DEVMODE that needed
// settling never got its printMode from a model (a failed BuildDefaults
// leaves it 0, which would make the renderer print nothing), so it takes the
// model's. False only when the DLL carries no usable description at all.
bool DevModeHolder::SettleRecords() {
    bool settled = false;
    {
        ModelResource named(devMode->modelIndex, module);
        if (named.Record() == nullptr && devMode->modelIndex != kBuiltInModel) {
            ModelResource builtIn(kBuiltInModel, module);
            if (builtIn.Record() != nullptr) {
                devMode->modelIndex = kBuiltInModel;
                settled = true;
            }
        }
    }
    ModelResource model(devMode->modelIndex, module);
    const ModelRecord* modelRecord = model.Record();
    if (modelRecord == nullptr) {
        return false;
    }
    {
        PaperResource current(devMode->paperId, module);
        if (current.Record() != nullptr && ModelListsPaper(model, devMode->paperId)) {
            if (settled) {
                devMode->printMode = modelRecord->printMode;
            }
            return true;
        }
    }
    for (int i = 0; i < model.PaperCount(); ++i) {
        PaperResource candidate(model.PaperId(i), module);
        if (const PaperRecord* paper = candidate.Record()) {
            devMode->paperId = static_cast<SHORT>(model.PaperId(i));
            devMode->dm.dmPaperSize = paper->paperSize;
            devMode->printMode = modelRecord->printMode;
            return true;
        }
    }
    return false;
}

void DevModeHolder::UpdateDerived() {
    if (devMode == nullptr) {
        return;
    }
    // Whatever the record was built from, what goes out names every field
    // it fills in, so that it converts to itself when it comes back in.
    devMode->dm.dmFields = kDevModeFields;
    if (!SettleRecords()) {
        return; // nothing to derive from; the fields stay as they are
    }
    PaperResource paperResource(devMode->paperId, module);
    const PaperRecord* paper = paperResource.Record();
    DEVMODEW& dm = devMode->dm;

    // A resolution the paper does not list (a stored DEVMODE of another
    // driver version, or a paper changed under it) moves to the paper's
    // first entry, so that the printable size always matches the resolution.
    // A paper without entries keeps the resolution and prints its own
    // portrait size.
    int index = -1;
    for (int i = 0; i < paperResource.ResolutionCount(); ++i) {
        const ResolutionEntry* entry = paperResource.Resolution(i);
        if (entry->xResolution == dm.dmPrintQuality && entry->yResolution == dm.dmYResolution) {
            index = i;
            break;
        }
    }
    if (index < 0 && paperResource.ResolutionCount() > 0) {
        index = 0;
        dm.dmPrintQuality = paperResource.Resolution(0)->xResolution;
        dm.dmYResolution = paperResource.Resolution(0)->yResolution;
    }
    const ResolutionEntry* entry = index >= 0 ? paperResource.Resolution(index) : nullptr;
    const SHORT width = entry != nullptr ? entry->printableWidth : paper->portraitWidth;
    const SHORT height = entry != nullptr ? entry->printableHeight : paper->portraitHeight;

    if (dm.dmOrientation == DMORIENT_PORTRAIT) {
        devMode->printableWidth = width;
        devMode->printableHeight = height;
        devMode->offsetLeft = paper->offsetLeftPortrait;
        devMode->offsetTop = paper->offsetTopPortrait;
    } else {
        devMode->printableWidth = height;
        devMode->printableHeight = width;
        devMode->offsetLeft = paper->offsetLeftLandscape;
        devMode->offsetTop = paper->offsetTopLandscape;
    }
    devMode->invertOrientation = paper->invertOrientation;
    dm.dmPaperWidth = static_cast<SHORT>(paper->widthMm * 10);
    dm.dmPaperLength = static_cast<SHORT>(paper->lengthMm * 10);
    devMode->resolutionId = static_cast<SHORT>((index + 1) * 1000);
    devMode->portraitWidth = paper->portraitWidth;
    devMode->portraitHeight = paper->portraitHeight;
}

// ---------------------------------------------------------------------------
// AttachBuffer

// The buffer's content is an input like any other, so it is kept aside
// before the buffer becomes the holder's record. Working from a copy on the
// stack instead of a fresh allocation means an earlier attached buffer is
// never written again and the attach cannot fail half way for want of memory.
bool DevModeHolder::AttachBuffer(PrivateDevMode* buffer) {
    if (buffer == nullptr) {
        return false;
    }
    PrivateDevMode input;
    std::memcpy(&input, buffer, sizeof(input));
    if (ownsDevMode) {
        GlobalFree(devMode);
    }
    devMode = buffer;
    ownsDevMode = false;
    BuildDefaults();
    Merge(&input.dm);
    return true;
}
