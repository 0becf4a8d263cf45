// The host's side of the hosted GDI engine: what GDI itself would do around a
// printer driver (create the device handle, know which driver instance it
// belongs to, draw into a surface) and the fault injection and inspection
// that tests need. Driver code never includes this header.
#pragma once

#include <winddi.h>

namespace hosted {

// A device handle as GDI hands it to DrvEnablePDEV and DrvCompletePDEV. The
// engine learns the driver's instance through BindDevice, so that
// EngAssociateSurface can fill SURFOBJ::dhpdev as the system does.
// An unknown handle makes EngAssociateSurface fail.
HDEV CreateDevice();
void BindDevice(HDEV hdev, DHPDEV dhpdev);
void DeleteDevice(HDEV hdev);

// Makes the nth creation from now of a bitmap or of a palette fail (1 = the
// next one); 0 disarms. Each kind counts on its own.
enum class EngineObject { Bitmap, Palette };
void FailEngineCreation(EngineObject kind, int nth);

// Live engine objects, for leak checks.
int LiveSurfaceCount();
int LivePaletteCount();

// What the engine knows about a surface beyond its SURFOBJ.
struct SurfaceInfo {
    HDEV hdev;     // from EngAssociateSurface, or null
    FLONG hooks;   // the flHooks it was associated with
    bool banding;  // EngMarkBandingSurface was called
    bool ownsBits; // the engine allocated the bits
};
bool QuerySurface(HSURF hsurf, SurfaceInfo* info);

// What a palette was created with; false for an unknown handle.
struct PaletteInfo {
    ULONG mode;
    ULONG colorCount;
};
bool QueryPalette(HPALETTE hpal, PaletteInfo* info);

// GDI's own drawing into a 24-bit surface: fills the rectangle (clipped to the
// surface) with one colour given as 0x00RRGGBB. FALSE for a surface that is
// not 24 bits per pixel.
BOOL FillRect(SURFOBJ* pso, const RECTL* rect, ULONG rgb);

} // namespace hosted
