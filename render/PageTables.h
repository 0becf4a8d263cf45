// A page's colour tables: private copies of the nine tables built into
// zr80rend and the page's tone curves, from the start of a page's banding to
// its end. Their loading and freeing are here; their arrangement for the row
// loops (ConversionTables.h) and the choice of the row kernel are the
// conversion's (ColorConversion.h).
#pragma once

#include <windows.h>

#include "ColorAdjustSettings.h"

struct ConversionTables;
struct PageTables;

// A row kernel: width dots of one band row (bytes blue, green, red per dot)
// into the same columns of the three planes.
using RowKernel = void (*)(const PageTables& tables, const BYTE* pixels, LONG width, BYTE* yellow,
                           BYTE* magenta, BYTE* cyan);

// Resource type and ids of the colour tables in zr80rend.
constexpr WORD kColorTableType = 2000;
enum ColorTableId : WORD {
    kYTableId = 122,
    kCbTableId = 123,
    kCrTableId = 124,
    kYellowChromaMapId = 117,
    kYellowLevelMapId = 119,
    kMagentaChromaMapId = 104,
    kMagentaLevelMapId = 103,
    kCyanChromaMapId = 120,
    kCyanLevelMapId = 121,
};
constexpr DWORD kProductTableSize = 3 * 256 * sizeof(WORD);
constexpr DWORD kMapSize = 256 * 256;
constexpr DWORD kToneCurvesSize = 3 * 256;

struct PageTables {
    WORD* yTable; // products for R (0..255), G (256..511), B (512..767)
    WORD* cbTable;
    WORD* crTable;
    BYTE* yellowChromaMap; // indexed Cb * 256 + Cr
    BYTE* yellowLevelMap;  // indexed Y * 256 + k
    BYTE* magentaChromaMap;
    BYTE* magentaLevelMap;
    BYTE* cyanChromaMap;
    BYTE* cyanLevelMap;
    BYTE* toneCurves; // red, green, blue, 256 bytes each
    // The same tables arranged for the fast row loops, built with the curves
    // of the page (PrepareRowConversion); null until then, or when its memory
    // could not be had, and the page is then converted by the plain loop.
    // Freed with the tables.
    ConversionTables* arranged;
    // Whether the page's tone curves apply (either adjustment is enabled).
    bool adjusted;
    // The kernel the page's rows are converted with (BindRowKernel).
    RowKernel convertRow;
};

// Copies the nine tables out of module and builds the tone curves from the
// settings. Every table is tried even after one fails; if any is missing (or
// short, or cannot be copied) the whole set is freed again and false
// returned, so a page has either all of its tables or none. The rows are
// converted once PrepareRowConversion (ColorConversion.h) has run.
bool LoadPageTables(HMODULE module, const BasicAdjustSettings& basic,
                    const FineAdjustSettings& fine, PageTables& tables);

// Frees what is loaded and clears the pointers; safe on an empty set.
void FreePageTables(PageTables& tables);

bool PageTablesLoaded(const PageTables& tables);
