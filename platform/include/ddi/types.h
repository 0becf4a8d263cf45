// Types and constants of the GDI driver interface that the rendering DLL
// uses, with the DDK's layouts. Sizes are asserted for both builds: the
// 32-bit numbers are the ones the w32x86 driver exchanges with GDI.
#pragma once

#include <windows.h>

// Lays out the records and numbers that pass between engine and driver as plain memory, so field
// order and width are part of the contract. Control starts with DRVENABLEDATA, whose rows pair an
// INDEX_ number with a function. Through those functions the driver describes its device in
// GDIINFO and DEVINFO, and later calls carry a SURFOBJ with the clip, colour translation and
// adjustment records. The assertions near the end stop the build when the main layouts shift.
typedef ULONG FLONG;
// A fixed-point number with four decimal places: 0.3127 is stored as 3127.
typedef LONG LDECI4;
// The parameter list is empty only because one type serves for all hooks; cast the pointer to the
// hook's real type before calling it.
typedef LONG_PTR(APIENTRY* PFN)();

DECLARE_HANDLE(DHPDEV);
DECLARE_HANDLE(DHSURF);
DECLARE_HANDLE(HSURF);
DECLARE_HANDLE(HDEV);

typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL, *PPOINTL;

// Right and bottom are exclusive, so the width is right - left: 10 to 14 covers four columns.
typedef struct _RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECTL, *PRECTL;

typedef SIZE SIZEL;
typedef SIZE* PSIZEL;

// Driver query and versions.
#define DRVQUERY_USERMODE 1
#define DDI_DRIVER_VERSION_NT4 0x00020000
#define DDI_DRIVER_VERSION_NT5 0x00030000
#define DDI_DRIVER_VERSION_NT5_01 0x00030100
#define GDI_DRIVER_VERSION 0x4000

// Hook table rows.
typedef struct _DRVFN {
    // One of the INDEX_ numbers below, not the row's position in the table.
    ULONG iFunc;
    PFN pfn;
} DRVFN, *PDRVFN;

typedef struct tagDRVENABLEDATA {
    ULONG iDriverVersion;
    // The number of rows at pdrvfn; the table has no end mark, so this must change with it.
    ULONG c;
    DRVFN* pdrvfn;
} DRVENABLEDATA, *PDRVENABLEDATA;

// The numbers are fixed by GDI and have gaps, so they must not be renumbered to close them.
#define INDEX_DrvEnablePDEV 0L
#define INDEX_DrvCompletePDEV 1L
#define INDEX_DrvDisablePDEV 2L
#define INDEX_DrvEnableSurface 3L
#define INDEX_DrvDisableSurface 4L
#define INDEX_DrvResetPDEV 7L
#define INDEX_DrvStretchBlt 20L
#define INDEX_DrvSendPage 32L
#define INDEX_DrvStartPage 33L
#define INDEX_DrvEndDoc 34L
#define INDEX_DrvStartDoc 35L
#define INDEX_DrvStartBanding 57L
#define INDEX_DrvNextBand 58L

// Surfaces.
typedef struct _SURFOBJ {
    DHSURF dhsurf;
    HSURF hsurf;
    DHPDEV dhpdev;
    HDEV hdev;
    SIZEL sizlBitmap;
    ULONG cjBits;
    PVOID pvBits;
    PVOID pvScan0;
    // Signed distance in bytes from one scan line to the next; line y starts at pvScan0 + y *
    // lDelta. It is negative for a bottom-up bitmap, where pvScan0 is not the lowest address.
    // Lines are padded to four bytes, so 101 dots at 24 bits take 304 bytes, not 303.
    LONG lDelta;
    ULONG iUniq;
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
} SURFOBJ;

#define STYPE_BITMAP 0L
#define STYPE_DEVICE 1L
#define STYPE_DEVBITMAP 3L

#define BMF_1BPP 1L
#define BMF_4BPP 2L
#define BMF_8BPP 3L
#define BMF_16BPP 4L
#define BMF_24BPP 5L
#define BMF_32BPP 6L

// These are bits to be combined, kept in fjBitmap, unlike the BMF_ depths above, which are single
// values for iBitmapFormat.
#define BMF_TOPDOWN 0x0001
#define BMF_NOZEROINIT 0x0002
#define BMF_DONTCACHE 0x0004
#define BMF_USERMEM 0x0008

// Bits for the flHooks argument of EngAssociateSurface: they say which drawing calls on the
// surface go to the driver instead of the engine.
#define HOOK_BITBLT 0x00000001
#define HOOK_STRETCHBLT 0x00000002
#define HOOK_PLGBLT 0x00000004
#define HOOK_TEXTOUT 0x00000008
#define HOOK_PAINT 0x00000010
#define HOOK_STROKEPATH 0x00000020
#define HOOK_FILLPATH 0x00000040
#define HOOK_STROKEANDFILLPATH 0x00000080
#define HOOK_LINETO 0x00000100
#define HOOK_COPYBITS 0x00000400

// Drawing objects passed to DrvStretchBlt.
typedef struct _CLIPOBJ {
    ULONG iUniq;
    RECTL rclBounds;
    BYTE iDComplexity;
    BYTE iFComplexity;
    BYTE iMode;
    BYTE fjOptions;
} CLIPOBJ;

#define DC_TRIVIAL 0
#define DC_RECT 1
#define DC_COMPLEX 3

typedef struct _XLATEOBJ {
    ULONG iUniq;
    FLONG flXlate;
    USHORT iSrcType;
    USHORT iDstType;
    ULONG cEntries;
    ULONG* pulXlate;
} XLATEOBJ;

#define XO_TRIVIAL 0x00000001

typedef struct _BRUSHOBJ {
    ULONG iSolidColor;
    PVOID pvRbrush;
    FLONG flColorType;
} BRUSHOBJ;

// The application's colour adjustment (a GDI record, 24 bytes).
typedef struct tagCOLORADJUSTMENT {
    WORD caSize;
    WORD caFlags;
    WORD caIlluminantIndex;
    WORD caRedGamma;
    WORD caGreenGamma;
    WORD caBlueGamma;
    WORD caReferenceBlack;
    WORD caReferenceWhite;
    SHORT caContrast;
    SHORT caBrightness;
    SHORT caColorfulness;
    SHORT caRedGreenTint;
} COLORADJUSTMENT, *PCOLORADJUSTMENT;

// Palettes.
#define PAL_INDEXED 0x00000001
#define PAL_BITFIELDS 0x00000002
#define PAL_RGB 0x00000004
#define PAL_BGR 0x00000008
#define PAL_CMYK 0x00000010

// Device capabilities.
typedef struct _CIECHROMA {
    LDECI4 x;
    LDECI4 y;
    LDECI4 Y;
} CIECHROMA;

// Seven chromaticities of 12 bytes and nine single numbers of 4 make 84 + 36 = 120 bytes.
typedef struct _COLORINFO {
    CIECHROMA Red;
    CIECHROMA Green;
    CIECHROMA Blue;
    CIECHROMA Cyan;
    CIECHROMA Magenta;
    CIECHROMA Yellow;
    CIECHROMA AlignmentWhite;
    LDECI4 RedGamma;
    LDECI4 GreenGamma;
    LDECI4 BlueGamma;
    LDECI4 MagentaInCyanDye;
    LDECI4 YellowInCyanDye;
    LDECI4 CyanInMagentaDye;
    LDECI4 YellowInMagentaDye;
    LDECI4 CyanInYellowDye;
    LDECI4 MagentaInYellowDye;
} COLORINFO, *PCOLORINFO;

// DrvEnablePDEV receives this record as a ULONG pointer with a byte count, so the compiler does
// not check the type there. The 27 four-byte values before ciDevice put it at 108.
typedef struct _GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;
    ULONG ulVertSize;
    ULONG ulHorzRes;
    ULONG ulVertRes;
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    ULONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset;
    SIZEL szlPhysSize;
    ULONG ulNumPalReg;
    COLORINFO ciDevice;
    ULONG ulDevicePelsDPI;
    ULONG ulPrimaryOrder;
    ULONG ulHTPatternSize;
    ULONG ulHTOutputFormat;
    ULONG flHTFlags;
    ULONG ulVRefresh;
    ULONG ulBltAlignment;
    ULONG ulPanningHorzRes;
    ULONG ulPanningVertRes;
    ULONG xPanningAlignment;
    ULONG yPanningAlignment;
    ULONG cxHTPat;
    ULONG cyHTPat;
    LPBYTE pHTPatA;
    LPBYTE pHTPatB;
    LPBYTE pHTPatC;
    ULONG flShadeBlend;
    ULONG ulPhysicalPixelCharacteristics;
    ULONG ulPhysicalPixelGamma;
} GDIINFO, *PGDIINFO;

typedef struct tagDEVINFO {
    FLONG flGraphicsCaps;
    LOGFONTW lfDefaultFont;
    LOGFONTW lfAnsiVarFont;
    LOGFONTW lfAnsiFixFont;
    ULONG cFonts;
    ULONG iDitherFormat;
    USHORT cxDither;
    USHORT cyDither;
    HPALETTE hpalDefault;
    FLONG flGraphicsCaps2;
} DEVINFO, *PDEVINFO;

static_assert(sizeof(COLORINFO) == 120, "COLORINFO is 120 bytes");
static_assert(offsetof(GDIINFO, ciDevice) == 108, "GDIINFO.ciDevice at 108");
static_assert(offsetof(GDIINFO, ulPrimaryOrder) == 232, "GDIINFO.ulPrimaryOrder at 232");
static_assert(offsetof(GDIINFO, cyHTPat) == 276, "GDIINFO.cyHTPat at 276");
// On a 64-bit host the handle must start on a multiple of 8, so four bytes of padding move it from
// 292 to 296.
static_assert(offsetof(DEVINFO, hpalDefault) == (sizeof(void*) == 4 ? 292 : 296),
              "DEVINFO.hpalDefault");
// The three halftone pattern pointers grow the record on a 64-bit host.
static_assert(sizeof(GDIINFO) == (sizeof(void*) == 4 ? 304 : 320), "GDIINFO size");
// The last flags end at 308 on a 64-bit host, and the record is rounded up to 312 to keep its
// 8-byte alignment.
static_assert(sizeof(DEVINFO) == (sizeof(void*) == 4 ? 300 : 312), "DEVINFO size");
static_assert(sizeof(DRVENABLEDATA) == (sizeof(void*) == 4 ? 12 : 16), "DRVENABLEDATA size");
static_assert(sizeof(COLORADJUSTMENT) == 24, "COLORADJUSTMENT is 24 bytes");
// With 8-byte pointers the four handles and two addresses add 24 bytes, and padding after cjBits
// adds 4: 52 becomes 80.
static_assert(sizeof(SURFOBJ) == (sizeof(void*) == 4 ? 52 : 80), "SURFOBJ size");

#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2

#define GCAPS_BEZIERS 0x00000001
#define GCAPS_HALFTONE 0x00000400

#define PRIMARY_ORDER_ABC 0
#define PRIMARY_ORDER_ACB 1
#define PRIMARY_ORDER_BAC 2
#define PRIMARY_ORDER_BCA 3
#define PRIMARY_ORDER_CBA 4
#define PRIMARY_ORDER_CAB 5

// For an n by n pattern the value is n - 2, and its _M form is one more: 8x8 is 6 and 8x8_M is 7.
#define HT_PATSIZE_2x2 0
#define HT_PATSIZE_2x2_M 1
#define HT_PATSIZE_4x4 2
#define HT_PATSIZE_4x4_M 3
#define HT_PATSIZE_6x6 4
#define HT_PATSIZE_6x6_M 5
#define HT_PATSIZE_8x8 6
#define HT_PATSIZE_8x8_M 7
#define HT_PATSIZE_10x10 8
#define HT_PATSIZE_10x10_M 9
#define HT_PATSIZE_12x12 10
#define HT_PATSIZE_12x12_M 11
#define HT_PATSIZE_14x14 12
#define HT_PATSIZE_14x14_M 13
#define HT_PATSIZE_16x16 14
#define HT_PATSIZE_16x16_M 15
#define HT_PATSIZE_SUPERCELL 16
#define HT_PATSIZE_SUPERCELL_M 17
#define HT_PATSIZE_DEFAULT HT_PATSIZE_SUPERCELL_M

// This numbering differs from the BMF_ one, so the two cannot be exchanged: 24 bits per pixel is 6
// here and 5 there. The value 1 is not defined here.
#define HT_FORMAT_1BPP 0
#define HT_FORMAT_4BPP 2
#define HT_FORMAT_4BPP_IRGB 3
#define HT_FORMAT_8BPP 4
#define HT_FORMAT_16BPP 5
#define HT_FORMAT_24BPP 6
#define HT_FORMAT_32BPP 7

#define HT_FLAG_SQUARE_DEVICE_PEL 0x00000001
#define HT_FLAG_HAS_BLACK_DYE 0x00000002
#define HT_FLAG_ADDITIVE_PRIMS 0x00000004
#define HT_FLAG_OUTPUT_CMY 0x00000100
