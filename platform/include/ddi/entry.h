// Entry points a printer graphics DLL exports to the engine.
#pragma once

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Declares the three functions the engine finds by name in the DLL, then pointer types for them
// and for the hooks. The exports have C linkage, so their names carry no C++ decoration.
// DrvEnableDriver fills a DRVENABLEDATA whose rows hold untyped PFN pointers, and the caller casts
// each to the type here that matches its index.
BOOL APIENTRY DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded);
BOOL APIENTRY DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
VOID APIENTRY DrvDisableDriver(VOID);

// A signature changed above must be changed here too: a cast pointer hides the mismatch from the
// compiler.
typedef BOOL(APIENTRY* PFN_DrvQueryDriverInfo)(DWORD, PVOID, DWORD, PDWORD);
typedef BOOL(APIENTRY* PFN_DrvEnableDriver)(ULONG, ULONG, DRVENABLEDATA*);
typedef VOID(APIENTRY* PFN_DrvDisableDriver)(VOID);

// The hooks, as the engine calls them through DRVFN rows.
typedef DHPDEV(APIENTRY* PFN_DrvEnablePDEV)(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG,
                                            DEVINFO*, HDEV, LPWSTR, HANDLE);
typedef BOOL(APIENTRY* PFN_DrvResetPDEV)(DHPDEV, DHPDEV);
typedef VOID(APIENTRY* PFN_DrvCompletePDEV)(DHPDEV, HDEV);
typedef VOID(APIENTRY* PFN_DrvDisablePDEV)(DHPDEV);
typedef HSURF(APIENTRY* PFN_DrvEnableSurface)(DHPDEV);
typedef VOID(APIENTRY* PFN_DrvDisableSurface)(DHPDEV);
typedef BOOL(APIENTRY* PFN_DrvSendPage)(SURFOBJ*);
typedef BOOL(APIENTRY* PFN_DrvStartPage)(SURFOBJ*);
typedef BOOL(APIENTRY* PFN_DrvStartDoc)(SURFOBJ*, LPWSTR, DWORD);
typedef BOOL(APIENTRY* PFN_DrvEndDoc)(SURFOBJ*, FLONG);
typedef BOOL(APIENTRY* PFN_DrvNextBand)(SURFOBJ*, POINTL*);
typedef BOOL(APIENTRY* PFN_DrvStartBanding)(SURFOBJ*, POINTL*);
// The parameters match those of EngStretchBlt in order and type, so a hook can pass a call on
// unchanged.
typedef BOOL(APIENTRY* PFN_DrvStretchBlt)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*,
                                          COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*, POINTL*,
                                          ULONG);

#ifdef __cplusplus
}
#endif
