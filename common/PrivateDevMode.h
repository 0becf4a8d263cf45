// The driver's DEVMODE: the public DEVMODEW followed by our private settings.
//
// The spooler stores this record as the printer's and every document's
// settings and hands it back to both DLLs, possibly years later and from an
// older driver, so its layout is a persisted format: packed, little-endian,
// offsets counted from the start of the DEVMODEW. Never reorder or resize.
#pragma once

#include <windows.h>

#include "ColorAdjustSettings.h"

#include <cstddef>

// The four public fields that together mark a DEVMODE as one of ours.
constexpr WORD kDevModeSpecVersion = 0x0401;
constexpr WORD kDevModeDriverVersion = 0x0500;
constexpr WORD kDevModePublicSize = 220;
constexpr WORD kDevModeDriverExtra = 2116;
constexpr DWORD kPrivateDevModeSize = kDevModePublicSize + kDevModeDriverExtra;

// DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE |
// DM_PRINTQUALITY | DM_COLOR | DM_YRESOLUTION | DM_TTOPTION | DM_ICMMETHOD |
// DM_ICMINTENT: what our DEVMODE always carries.
constexpr DWORD kDevModeFields = 0x01806F13;

// Scaling the print-time check and the Paper page accept, in percent.
constexpr SHORT kMinScale = 25;
constexpr SHORT kMaxScale = 400;
constexpr SHORT kDefaultScale = 100;

// The scale a device works with: a positive one as it stands, zero or a
// negative one (no scale at all) as 100 %. Every reader of a stored scale
// uses this one rule, so the device and the settings never disagree.
constexpr SHORT UsableScale(SHORT scale) {
    return scale > 0 ? scale : kDefaultScale;
}

#pragma pack(push, 1)

struct PrivateDevMode {
    DEVMODEW dm;
    SHORT modelIndex; // ModelRecord id is 300 + modelIndex
    SHORT paperId;    // PaperRecord id is paperId + 9; equals the paper's dmPaperSize
    // Derived from model, paper, orientation and resolution; never taken from
    // an input, always recomputed.
    SHORT printableWidth;
    SHORT printableHeight;
    SHORT portraitWidth;
    SHORT portraitHeight;
    SHORT invertOrientation;
    SHORT resolutionId; // written for older readers; neither DLL reads it
    SHORT offsetLeft;   // millimetres, chosen orientation
    SHORT offsetTop;
    // User settings of the Options page.
    SHORT sharpness; // 0 none, 1..7 for -3..+3
    SHORT density;   // 0 photo, 1 high contrast, -1 when the model has no choice
    SHORT printMode; // the model's; output only for 1 and 2
    ColorAdjustSettings colorAdjust;
    BYTE spare;
};

#pragma pack(pop)

static_assert(sizeof(DEVMODEW) == kDevModePublicSize);
static_assert(sizeof(PrivateDevMode) == kPrivateDevModeSize);
static_assert(sizeof(PrivateDevMode) == 2336);
static_assert(offsetof(PrivateDevMode, modelIndex) == 220);
static_assert(offsetof(PrivateDevMode, paperId) == 222);
static_assert(offsetof(PrivateDevMode, printableWidth) == 224);
static_assert(offsetof(PrivateDevMode, printableHeight) == 226);
static_assert(offsetof(PrivateDevMode, portraitWidth) == 228);
static_assert(offsetof(PrivateDevMode, portraitHeight) == 230);
static_assert(offsetof(PrivateDevMode, invertOrientation) == 232);
static_assert(offsetof(PrivateDevMode, resolutionId) == 234);
static_assert(offsetof(PrivateDevMode, offsetLeft) == 236);
static_assert(offsetof(PrivateDevMode, offsetTop) == 238);
static_assert(offsetof(PrivateDevMode, sharpness) == 240);
static_assert(offsetof(PrivateDevMode, density) == 242);
static_assert(offsetof(PrivateDevMode, printMode) == 244);
static_assert(offsetof(PrivateDevMode, colorAdjust) == 246);
static_assert(offsetof(PrivateDevMode, colorAdjust) + offsetof(ColorAdjustSettings, basicAdjust) ==
              2313);
static_assert(offsetof(PrivateDevMode, spare) == 2335);

// True when dm carries all four signature fields, so the whole 2336-byte
// record behind it is ours and may be read. A null pointer is not ours.
inline bool HasDriverSignature(const DEVMODEW* dm) {
    return dm != nullptr && dm->dmSpecVersion == kDevModeSpecVersion &&
           dm->dmDriverVersion == kDevModeDriverVersion && dm->dmSize == kDevModePublicSize &&
           dm->dmDriverExtra == kDevModeDriverExtra;
}
