// The device instance: creation from the printer's and the application's
// DEVMODE, the capabilities reported to GDI, and the small life-cycle hooks.
#include "RenderDevice.h"

#include "BandNode.h"
#include "DevModeHolder.h"
#include "DriverInstance.h"
#include "Hooks.h"
#include "Trace.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Room for the DLL's own path, as the system's path limit plus a margin.
constexpr DWORD kModulePathChars = 292;

// GDI passes the size of its own records; on the w32x86 platform the driver
// is built for they are 304 bytes of GDIINFO and 300 of DEVINFO. The 64-bit
// hosted build has wider pointers in both.
static_assert(sizeof(void*) != 4 || (sizeof(GDIINFO) == 304 && sizeof(DEVINFO) == 300));

bool IsPortrait(const DEVMODEW& dm) {
    return dm.dmOrientation == DMORIENT_PORTRAIT;
}

// The resolution across and down the page as GDI sees it: the printer's x
// and y resolutions swap places in landscape.
LONG ResolutionAcross(const DEVMODEW& dm) {
    return IsPortrait(dm) ? dm.dmPrintQuality : dm.dmYResolution;
}
LONG ResolutionDown(const DEVMODEW& dm) {
    return IsPortrait(dm) ? dm.dmYResolution : dm.dmPrintQuality;
}

// Everything InitDevice divides by, and the page it reports, must be
// positive. A holder always derives such values from the records; only a
// stored DEVMODE copied as it stands can bring zeros or negatives, and then
// the values are derived afresh.
bool GeometryUsable(const PrivateDevMode& pdm) {
    return pdm.dm.dmPrintQuality > 0 && pdm.dm.dmYResolution > 0 && pdm.printableWidth > 0 &&
           pdm.printableHeight > 0 && pdm.dm.dmPaperWidth > 0 && pdm.dm.dmPaperLength > 0;
}

// Our own file loaded once more: every resource lookup of the instance goes
// through this handle, which the instance releases with EngFreeModule. A path
// that did not fit the buffer would name some other file, so it counts as a
// failure.
HMODULE LoadOwnModule() {
    WCHAR path[kModulePathChars] = {};
    const DWORD length = GetModuleFileNameW(DriverInstance(), path, kModulePathChars);
    if (length == 0 || length >= kModulePathChars) {
        return nullptr;
    }
    return LoadLibraryW(path);
}

// Fills the device's fields from the resolved settings. False only when not
// even the settings record could be had (memory short) or the DLL's device
// description is missing, so there is no page to describe.
bool InitDevice(RenderDevice& device, const DEVMODEW* pdm) {
    device.signature = kDeviceSignature;
    device.signature2 = kDeviceSignature;
    device.status = 1;
    device.flags = 0;

    DevModeHolder holder(device.module, device.printer);
    if (holder.DevMode() == nullptr) {
        return false;
    }
    holder.BuildDefaults();
    if (pdm != nullptr) {
        holder.Merge(pdm);
    }
    if (!GeometryUsable(*holder.DevMode())) {
        holder.UpdateDerived();
    }
    const PrivateDevMode& settings = *holder.DevMode();
    if (!GeometryUsable(settings)) {
        return false;
    }

    const DEVMODEW& dm = settings.dm;
    const bool portrait = IsPortrait(dm);
    const uint64_t rx = static_cast<uint64_t>(ResolutionAcross(dm));
    const uint64_t ry = static_cast<uint64_t>(ResolutionDown(dm));
    const uint64_t scale = static_cast<uint64_t>(UsableScale(dm.dmScale));
    // Truncating divisions in this order; GDI scales the picture itself from
    // the logical resolution and size, the driver never resamples.
    // A scale far beyond what the Paper page offers would make the page
    // less than a millimetre, which reads as "no size" to whoever divides by
    // it; the page is then reported as 1 mm.
    device.horzSizeMm =
        std::max(LONG(1), static_cast<LONG>(settings.printableWidth * 25400ull / rx / 10 / scale));
    device.vertSizeMm =
        std::max(LONG(1), static_cast<LONG>(settings.printableHeight * 25400ull / ry / 10 / scale));
    device.pageWidth = settings.printableWidth;
    device.pageHeight = settings.printableHeight;
    device.logPixelsX = static_cast<LONG>(rx * scale / 100);
    device.logPixelsY = static_cast<LONG>(ry * scale / 100);
    // Offsets are signed; 64 bits keep a stored extreme from overflowing.
    device.physOffsetX =
        static_cast<LONG>(settings.offsetLeft * static_cast<int64_t>(rx) * 10 / 254);
    device.physOffsetY =
        static_cast<LONG>(settings.offsetTop * static_cast<int64_t>(ry) * 10 / 254);
    device.physSizeX = static_cast<LONG>((portrait ? dm.dmPaperWidth : dm.dmPaperLength) *
                                         static_cast<LONG>(rx) / 254);
    device.physSizeY = static_cast<LONG>((portrait ? dm.dmPaperLength : dm.dmPaperWidth) *
                                         static_cast<LONG>(ry) / 254);
    device.rotated =
        portrait ? (settings.invertOrientation != 0) : (settings.invertOrientation == 0);
    device.aspectX = dm.dmPrintQuality;
    device.aspectY = dm.dmPrintQuality;
    device.aspectXY = dm.dmPrintQuality * 1414 / 1000;
    device.styleStepX = 1;
    device.styleStepY = 1;
    device.styleStepDen = dm.dmPrintQuality / 25;
    device.copies = dm.dmCopies;
    device.portraitWidth = settings.portraitWidth;
    device.portraitHeight = settings.portraitHeight;
    device.density = settings.density;
    device.sharpness = settings.sharpness;
    device.printMode = settings.printMode;
    device.paperId = settings.paperId;
    device.fineAdjust = settings.colorAdjust.fineAdjust;
    device.basicAdjust = settings.colorAdjust.basicAdjust;
    device.bandX = 0;
    device.bandY = 0;
    return true;
}

COLORINFO DeviceColors() {
    COLORINFO ci = {};
    ci.Red = {6380, 3350, 0};
    ci.Green = {2345, 6075, 0};
    ci.Blue = {1410, 932, 0};
    ci.Cyan = {2000, 2450, 0};
    ci.Magenta = {5210, 2100, 0};
    ci.Yellow = {4750, 5100, 0};
    ci.AlignmentWhite = {3127, 3290, 0};
    ci.RedGamma = 12500;
    ci.GreenGamma = 12500;
    ci.BlueGamma = 12500;
    ci.MagentaInCyanDye = 585;
    ci.YellowInCyanDye = 120;
    ci.CyanInMagentaDye = 0;
    ci.YellowInMagentaDye = 0;
    ci.CyanInYellowDye = 0;
    ci.MagentaInYellowDye = 10000;
    return ci;
}

// GDI passes its own record size; we write no more than either side has.
void FillGdiInfo(const RenderDevice& device, ULONG cj, ULONG* out) {
    GDIINFO info = {};
    info.ulVersion = 0x500;
    info.ulTechnology = DT_RASPRINTER;
    info.ulHorzSize = device.horzSizeMm;
    info.ulVertSize = device.vertSizeMm;
    info.ulHorzRes = device.pageWidth;
    info.ulVertRes = device.pageHeight;
    info.cBitsPixel = 24;
    info.cPlanes = 1;
    info.ulNumColors = 0x1000000;
    info.ulLogPixelsX = device.logPixelsX;
    info.ulLogPixelsY = device.logPixelsY;
    info.ulAspectX = device.aspectX;
    info.ulAspectY = device.aspectY;
    info.ulAspectXY = device.aspectXY;
    info.xStyleStep = device.styleStepX;
    info.yStyleStep = device.styleStepY;
    info.denStyleStep = device.styleStepDen;
    info.ptlPhysOffset = {device.physOffsetX, device.physOffsetY};
    info.szlPhysSize = {device.physSizeX, device.physSizeY};
    info.ciDevice = DeviceColors();
    info.ulPrimaryOrder = PRIMARY_ORDER_CBA;
    info.ulHTPatternSize = HT_PATSIZE_SUPERCELL_M;
    info.ulHTOutputFormat = HT_FORMAT_24BPP;
    if (out != nullptr) {
        std::memcpy(out, &info, std::min<size_t>(cj, sizeof(info)));
    }
}

LOGFONTW DefaultFont(BYTE pitchAndFamily) {
    LOGFONTW font = {};
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfPitchAndFamily = pitchAndFamily;
    return font;
}

// A fresh default palette replaces any earlier one. Without a palette there
// is nothing to report, and the caller's record is left untouched.
bool FillDevInfo(RenderDevice& device, ULONG cj, DEVINFO* out) {
    if (device.palette != nullptr) {
        EngDeletePalette(device.palette);
        device.palette = nullptr;
    }
    HPALETTE palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    if (palette == nullptr) {
        return false;
    }
    device.palette = palette;
    DEVINFO info = {};
    info.lfDefaultFont = DefaultFont(DEFAULT_PITCH);
    info.lfAnsiVarFont = DefaultFont(VARIABLE_PITCH);
    info.lfAnsiFixFont = DefaultFont(FIXED_PITCH);
    info.iDitherFormat = BMF_24BPP;
    info.hpalDefault = palette;
    if (out != nullptr) {
        std::memcpy(out, &info, std::min<size_t>(cj, sizeof(info)));
    }
    return true;
}

// Everything the instance holds, then the instance itself. A job abandoned
// in the middle of a page still has its bands and page tables, and GDI may
// tear down a device without disabling its surface first: nothing of it may
// outlive the instance.
void ReleaseDevice(RenderDevice* device) {
    FreeBandList(device->bandHead, device->bandTail);
    FreePageTables(device->pageTables);
    if (device->surface != nullptr) {
        EngDeleteSurface(device->surface);
        device->surface = nullptr;
    }
    if (device->palette != nullptr) {
        EngDeletePalette(device->palette);
        device->palette = nullptr;
    }
    if (device->module != nullptr) {
        EngFreeModule(device->module);
        device->module = nullptr;
    }
    // A stale pointer kept by a caller must not pass the check any more.
    device->signature = 0;
    device->signature2 = 0;
    AllocationList list = device->allocations;
    list.Release();
}

} // namespace

void FailOutput(RenderDevice& device, const char* reason) {
    device.status = 0;
    if (device.failure == nullptr) {
        device.failure = reason;
        TraceFailure("the page fails", reason);
    }
}

BOOL HookStatus(const RenderDevice& device, const char* hook) {
    if (device.status == 0) {
        TraceFailure(hook, device.failure != nullptr ? device.failure
                                                     : "the document's output has stopped");
    }
    return device.status;
}

bool IsValidDevice(const void* p) {
    const auto* device = static_cast<const RenderDevice*>(p);
    return device != nullptr && device->signature == kDeviceSignature &&
           device->signature2 == kDeviceSignature;
}

// ---------------------------------------------------------------------------
// DrvEnablePDEV

extern "C" DHPDEV APIENTRY DrvEnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* phsurfPatterns,
                                         ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo,
                                         DEVINFO* pdi, HDEV, LPWSTR, HANDLE hDriver) {
    AllocationList list = {};
    if (!list.Create()) {
        TraceFailure("DrvEnablePDEV", "no memory for the device");
        return nullptr;
    }
    auto* device = static_cast<RenderDevice*>(list.Allocate(sizeof(RenderDevice)));
    if (device == nullptr) {
        list.Release();
        TraceFailure("DrvEnablePDEV", "no memory for the device");
        return nullptr;
    }
    std::memset(device, 0, sizeof(*device));
    device->allocations = list;
    device->printer = hDriver;
    device->module = LoadOwnModule();
    if (device->module == nullptr) {
        ReleaseDevice(device);
        TraceFailure("DrvEnablePDEV", "the driver's own file could not be loaded again");
        return nullptr;
    }
    if (!InitDevice(*device, pdm)) {
        ReleaseDevice(device);
        TraceFailure("DrvEnablePDEV",
                     "no memory for the settings, or the device description is missing");
        return nullptr;
    }
    FillGdiInfo(*device, cjCaps, pdevcaps);
    if (!FillDevInfo(*device, cjDevInfo, pdi)) {
        ReleaseDevice(device);
        TraceFailure("DrvEnablePDEV", "the palette could not be made");
        return nullptr;
    }
    // The driver offers no fill patterns.
    if (phsurfPatterns != nullptr) {
        std::fill(phsurfPatterns, phsurfPatterns + cPat, nullptr);
    }
    return reinterpret_cast<DHPDEV>(device);
}

// ---------------------------------------------------------------------------
// DrvCompletePDEV

extern "C" VOID APIENTRY DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    if (!IsValidDevice(dhpdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        TraceFailure("DrvCompletePDEV", "not a device of this driver");
        return;
    }
    AsDevice(dhpdev)->hdev = hdev;
}

// ---------------------------------------------------------------------------
// DrvResetPDEV

// Settings are fixed for an instance's life; the new instance was already
// built from the new DEVMODE, so nothing is carried over.
extern "C" BOOL APIENTRY DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
    if (!IsValidDevice(dhpdevOld) || !IsValidDevice(dhpdevNew)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        TraceFailure("DrvResetPDEV", "not a device of this driver");
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// DrvDisablePDEV

extern "C" VOID APIENTRY DrvDisablePDEV(DHPDEV dhpdev) {
    if (!IsValidDevice(dhpdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        TraceFailure("DrvDisablePDEV", "not a device of this driver");
        return;
    }
    ReleaseDevice(AsDevice(dhpdev));
}
