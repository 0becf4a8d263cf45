// The six job hooks (documents, pages, the walk over a page's bands) and the
// page pipeline they drive: each band converted, the page sharpened and sent.
//
// GDI draws a page into the banding surface one band at a time, from the
// bottom of the page to the top. Every finished band is converted into the
// three ink planes and kept; only when the top band is done (or GDI sends the
// page) is the whole page sharpened and written, because the printer takes
// plane after plane for the whole page.
#include <windows.h>
#include <winddi.h>

#include <string.h>

#include "BandNode.h"
#include "ColorConversion.h"
#include "CommandStream.h"
#include "Hooks.h"
#include "RenderDevice.h"
#include "Sharpen.h"
#include "Trace.h"

namespace {

bool OutputEnabled(const RenderDevice& device) {
    return device.printMode == 1 || device.printMode == 2;
}

RenderDevice* CheckedDevice(SURFOBJ* pso, const char* hook) {
    RenderDevice* device = pso != nullptr ? AsDevice(pso->dhpdev) : nullptr;
    if (!IsValidDevice(device)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        TraceFailure(hook, "not a surface of this driver's device");
        return nullptr;
    }
    return device;
}

// Page and band hooks count only inside a document; outside one they fail
// without a last error and change nothing.
RenderDevice* DeviceInDocument(SURFOBJ* pso, const char* hook) {
    RenderDevice* device = CheckedDevice(pso, hook);
    if (device != nullptr && (device->flags & kFlagDocumentStarted) == 0) {
        TraceFailure(hook, "no document has been started");
        return nullptr;
    }
    return device;
}

// The surface and page sizes the walk divides by; a device with no page or a
// surface with no band is refused rather than walked.
bool HasGeometry(const RenderDevice& device, const SURFOBJ& pso) {
    return device.pageWidth > 0 && device.pageHeight > 0 && pso.sizlBitmap.cx > 0 &&
           pso.sizlBitmap.cy > 0;
}

// Left edge of every band: bands span the page's width, so this is 0 for
// the banding surface GDI is given, but it follows the surface's width.
LONG BandLeft(const RenderDevice& device, const SURFOBJ& pso) {
    const ULONG cx = ULONG(pso.sizlBitmap.cx);
    return LONG(cx * ((ULONG(device.pageWidth) + cx - 1) / cx - 1));
}

void ClearBand(SURFOBJ& pso) {
    if (pso.pvBits != nullptr) {
        memset(pso.pvBits, 0xFF, pso.cjBits);
    }
}

void SetBand(RenderDevice& device, const SURFOBJ& pso, LONG y, POINTL* pptl) {
    const LONG x = BandLeft(device, pso);
    pptl->x = x;
    pptl->y = y;
    device.bandX = x;
    device.bandY = y;
    device.bandWidth = device.pageWidth - x;
    device.bandHeight =
        device.pageHeight - y < pso.sizlBitmap.cy ? device.pageHeight - y : pso.sizlBitmap.cy;
}

// Converts the finished band in the band bitmap into a new BandNode at the
// tail of the page's list. A band that cannot get its memory is left out.
void ProcessBand(RenderDevice& device, const SURFOBJ& bandBitmap) {
    // Without colour tables there is nothing sound to convert; the page has
    // already been failed (see the band walk), so no band is kept.
    if (!PageTablesLoaded(device.pageTables)) {
        return;
    }
    const LONG width = device.bandWidth;
    const LONG rows = device.bandHeight;
    // Never read outside the band bitmap, whatever the band fields say.
    if (width <= 0 || rows <= 0 || width > bandBitmap.sizlBitmap.cx ||
        rows > bandBitmap.sizlBitmap.cy || bandBitmap.pvScan0 == nullptr) {
        return;
    }
    // A page without one of its bands is not the page the application drew:
    // it fails as a failed write does (nothing more written, every later
    // hook FALSE until the next document) rather than printing with a gap.
    BandNode* node = AllocateBandNode(DWORD(width), DWORD(rows));
    if (node == nullptr) {
        FailOutput(device, "no memory for a band");
        return;
    }
    const BandPlacement placement = PlaceBand(device);
    for (int plane = 1; plane <= 3; ++plane) {
        CommandBlock header = BandHeader(BYTE('0' + plane), placement);
        memcpy(node->Plane(plane)->header, header.bytes, kBandHeaderBytes);
    }
    const BYTE* scan0 = static_cast<const BYTE*>(bandBitmap.pvScan0);
    for (LONG r = 0; r < rows; ++r) {
        const SIZE_T at = SIZE_T(r) * SIZE_T(width);
        ConvertRow(device.pageTables, scan0 + LONG_PTR(r) * bandBitmap.lDelta, width,
                   node->plane1->Raster() + at, node->plane2->Raster() + at,
                   node->plane3->Raster() + at);
    }
    AppendBandNode(device.bandHead, device.bandTail, node);
}

// Sharpens, sends the planes (and the repeated copies of the long paper) and
// frees the page's bands.
void PrintPage(RenderDevice& device) {
    // Sharpening only matters for output that can still be written.
    if (device.sharpness != 0 && device.status == 1) {
        const int filterType = SharpenFilter::FilterTypeFor(device.sharpness);
        const int direction = SharpenFilter::DirectionFor(device.rotated);
        // Without its work memory a band would go out unsharpened beside
        // sharpened ones, a visible seam on a photograph; that page fails the
        // job as a missing band does, and nothing of it is written.
        for (int plane = 1; plane <= 3 && device.status == 1; ++plane) {
            if (!SharpenPlane(device.bandHead, plane, filterType, direction)) {
                FailOutput(device, "no memory to sharpen the page");
            }
        }
    }
    if (IsLongPaper(device)) {
        const LONG copies = device.copies < 1 ? 1 : device.copies;
        for (LONG copy = 0; copy < copies && device.status == 1; ++copy) {
            if (copy != 0) {
                SendPageHeader(device);
            }
            for (int plane = 1; plane <= 3; ++plane) {
                SendPlane(device, plane, true);
            }
        }
    } else {
        SendPlane(device, 1, false);
        SendPlane(device, 2, false);
        SendPlane(device, 3, true);
    }
    FreeBandList(device.bandHead, device.bandTail);
}

// A walk is under way from DrvStartBanding until the top band is done.
bool WalkActive(const RenderDevice& device) {
    return device.bandY >= 0 && device.bandHeight > 0;
}

// The start of a page's output. The colour tables are built into this DLL,
// so they are missing only from a damaged file. Such a page is not printed
// at all: a sheet with wrong or no colours would waste paper and ribbon, and
// the application should learn that the job failed. The page therefore takes
// the path of a failed printer write: status 0, nothing more written, every
// later hook FALSE until the next document; its bands are walked but not
// converted, and it still ends (and frees its memory) as any other page.
void StartPageOutput(RenderDevice& device) {
    FreeBandList(device.bandHead, device.bandTail);
    FreePageTables(device.pageTables); // left over only by an unfinished page
    if (LoadPageTables(device.module, device.basicAdjust, device.fineAdjust, device.pageTables)) {
        PrepareRowConversion(device.pageTables);
    } else {
        FailOutput(device, "the colour tables are missing from zr80rend.dll or short, or no memory for them");
    }
    if (OutputEnabled(device)) {
        SendPageHeader(device);
    }
}

void FinishPage(RenderDevice& device) {
    FreePageTables(device.pageTables);
    if (OutputEnabled(device)) {
        PrintPage(device);
    } else {
        FreeBandList(device.bandHead, device.bandTail);
    }
}

// Finishes the page if a band of it has been done and it is not finished yet;
// the flag is cleared first so a page is finished exactly once.
void FinishPendingPage(RenderDevice& device) {
    if (device.flags & kFlagPagePending) {
        device.flags &= ~kFlagPagePending;
        FinishPage(device);
    }
}

} // namespace

// DrvStartDoc
BOOL APIENTRY DrvStartDoc(SURFOBJ* pso, LPWSTR, DWORD) {
    RenderDevice* device = CheckedDevice(pso, "DrvStartDoc");
    if (device == nullptr) {
        return FALSE;
    }
    device->flags &= ~kFlagPagePending;
    device->flags |= kFlagDocumentStarted;
    device->status = 1;
    device->failure = nullptr;
    return TRUE;
}

// DrvStartPage
BOOL APIENTRY DrvStartPage(SURFOBJ* pso) {
    RenderDevice* device = DeviceInDocument(pso, "DrvStartPage");
    return device != nullptr ? HookStatus(*device, "DrvStartPage") : FALSE;
}

// DrvStartBanding
BOOL APIENTRY DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
    RenderDevice* device = DeviceInDocument(pso, "DrvStartBanding");
    if (device == nullptr) {
        return FALSE;
    }
    if (pptl == nullptr || !HasGeometry(*device, *pso)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        TraceFailure("DrvStartBanding", "no band position, or a page or surface without a size");
        return FALSE;
    }
    // The first band is the bottom one: the partial band when the page is
    // not a whole number of bands high.
    const ULONG cy = ULONG(pso->sizlBitmap.cy);
    const LONG y = LONG(cy * ((ULONG(device->pageHeight) + cy - 1) / cy - 1));
    SetBand(*device, *pso, y, pptl);
    ClearBand(*pso);
    StartPageOutput(*device);
    return HookStatus(*device, "DrvStartBanding");
}

// DrvNextBand
BOOL APIENTRY DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
    RenderDevice* device = DeviceInDocument(pso, "DrvNextBand");
    if (device == nullptr) {
        return FALSE;
    }
    if (pptl == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        TraceFailure("DrvNextBand", "no band position");
        return FALSE;
    }
    // Called with no walk under way (before DrvStartBanding, or again after
    // the top band), there is no band to take: the walk is simply over.
    if (!WalkActive(*device) || !HasGeometry(*device, *pso)) {
        pptl->x = pptl->y = -1;
        return HookStatus(*device, "DrvNextBand");
    }
    device->flags |= kFlagPagePending;
    if (OutputEnabled(*device)) {
        ProcessBand(*device, *pso);
    }
    if (device->bandY == 0) {
        pptl->x = pptl->y = -1;
        device->bandX = device->bandY = -1;
        FinishPendingPage(*device);
    } else {
        SetBand(*device, *pso, device->bandY - pso->sizlBitmap.cy, pptl);
    }
    ClearBand(*pso);
    return HookStatus(*device, "DrvNextBand");
}

// DrvSendPage
BOOL APIENTRY DrvSendPage(SURFOBJ* pso) {
    RenderDevice* device = DeviceInDocument(pso, "DrvSendPage");
    if (device == nullptr) {
        return FALSE;
    }
    FinishPendingPage(*device);
    return HookStatus(*device, "DrvSendPage");
}

// DrvEndDoc
BOOL APIENTRY DrvEndDoc(SURFOBJ* pso, FLONG) {
    RenderDevice* device = DeviceInDocument(pso, "DrvEndDoc");
    if (device == nullptr) {
        return FALSE;
    }
    FinishPendingPage(*device);
    // A page abandoned before its first band was done has tables but no
    // pending flag; nothing of it can continue once the document ends.
    FreePageTables(device->pageTables);
    FreeBandList(device->bandHead, device->bandTail);
    device->flags &= ~kFlagDocumentStarted;
    return HookStatus(*device, "DrvEndDoc");
}
