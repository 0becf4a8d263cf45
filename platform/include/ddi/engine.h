// GDI engine services of the hosted build: engine-managed bitmaps, surface
// association and banding, palettes, and the engine's own stretch blit.
//
// Only what the rendering DLL and the print host need. The surfaces are 24 bits
// per pixel (blue, green, red), the format the driver draws its bands in.
#pragma once

#include "ddi/types.h"

// Formats, flags, hooks, palette modes and clip kinds are in ddi/types.h.

#ifdef __cplusplus
extern "C" {
#endif

HBITMAP APIENTRY EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
BOOL APIENTRY EngMarkBandingSurface(HSURF hsurf);
BOOL APIENTRY EngDeleteSurface(HSURF hsurf);
SURFOBJ* APIENTRY EngLockSurface(HSURF hsurf);
VOID APIENTRY EngUnlockSurface(SURFOBJ* pso);

HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed,
                                   FLONG flGreen, FLONG flBlue);
BOOL APIENTRY EngDeletePalette(HPALETTE hpal);

BOOL APIENTRY EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                            XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                            RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);

#ifdef __cplusplus
}
#endif
