// The banding surface GDI draws each band of a page into, and the one
// drawing hook the driver takes.
#include "BandingSurface.h"

#include "Hooks.h"
#include "RenderDevice.h"
#include "Trace.h"

#include <algorithm>

namespace {

// About 1 MiB of 24-bit pixels per band keeps GDI's band memory bounded.
constexpr LONG kBandBudget = 1048576;

} // namespace

LONG BandRows(LONG width, LONG height) {
    LONG rows = 8 * (kBandBudget / (24 * width));
    // A page too wide for eight rows in the budget still gets whole bands of
    // eight rows rather than none.
    rows = std::max<LONG>(rows, 8);
    return std::min(rows, height);
}

LONG BandStride(LONG width) {
    return ((3 * width + 3) / 4) * 4;
}

// ---------------------------------------------------------------------------
// DrvEnableSurface

extern "C" HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev) {
    if (!IsValidDevice(dhpdev)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        TraceFailure("DrvEnableSurface", "not a device of this driver");
        return nullptr;
    }
    RenderDevice& device = *AsDevice(dhpdev);
    // A second enable replaces the first surface instead of leaking it.
    if (device.surface != nullptr) {
        EngDeleteSurface(device.surface);
        device.surface = nullptr;
    }
    const SIZEL size = {device.pageWidth, BandRows(device.pageWidth, device.pageHeight)};
    HBITMAP bitmap = EngCreateBitmap(size, BandStride(device.pageWidth), BMF_24BPP, 0, nullptr);
    if (bitmap == nullptr) {
        TraceFailure("DrvEnableSurface", "no memory for the band bitmap");
        return nullptr;
    }
    HSURF surface = reinterpret_cast<HSURF>(bitmap);
    if (!EngAssociateSurface(surface, device.hdev, HOOK_STRETCHBLT)) {
        EngDeleteSurface(surface);
        TraceFailure("DrvEnableSurface", "the band bitmap could not be associated with the device");
        return nullptr;
    }
    EngMarkBandingSurface(surface);
    device.surface = surface;
    return surface;
}

// ---------------------------------------------------------------------------
// DrvDisableSurface

extern "C" VOID APIENTRY DrvDisableSurface(DHPDEV dhpdev) {
    if (!IsValidDevice(dhpdev)) {
        return; // nothing of ours to release
    }
    RenderDevice& device = *AsDevice(dhpdev);
    if (device.surface != nullptr) {
        EngDeleteSurface(device.surface);
        device.surface = nullptr;
    }
}

// ---------------------------------------------------------------------------
// DrvStretchBlt

// The engine does the stretching. On our surface it always samples colour on
// colour: halftoning would dither the picture before our own colour
// conversion sees it.
extern "C" BOOL APIENTRY DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask,
                                       CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
                                       POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                       POINTL* pptlMask, ULONG iMode) {
    if (psoDest != nullptr && IsValidDevice(psoDest->dhpdev)) {
        iMode = COLORONCOLOR;
    }
    return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc,
                         pptlMask, iMode);
}
