// The user's colour adjustment as it travels inside the private DEVMODE and
// the colour-adjustment file: four hand-drawn tone curves (fine adjustment)
// and per-channel gamma, contrast and brightness (basic adjustment).
//
// These are stored bytes, read back by every later version of the driver and
// by the spooler's copy of old settings, so the layout is fixed: packed,
// little-endian, 16-bit values at odd offsets where they fall.
#pragma once

#include <windows.h>

#include <bit>
#include <cstddef>

static_assert(std::endian::native == std::endian::little,
              "the colour-adjustment records are stored little-endian as they lie in memory");

// Curve slots of FineAdjustSettings::curves.
enum CurveIndex {
    CurveRed = 0,
    CurveGreen = 1,
    CurveBlue = 2,
    CurveAll = 3,
    CurveCount = 4,
};

// CurveSettings::mode: 1 draws through the control points; every other value
// is the single-point gamma curve through (pointIn, pointOut).
enum CurveMode : BYTE {
    CurveModeSinglePoint = 0,
    CurveModeMultiPoint = 1,
};

#pragma pack(push, 1)

struct CurveSettings {
    BYTE mode;
    BYTE pointIn;  // single-point mode: 1..255
    BYTE pointOut; // single-point mode: 1..255
    BYTE count;    // multi-point mode: control points in use
    BYTE x[256];   // strictly increasing over the first count entries
    BYTE y[256];
};

struct FineAdjustSettings {
    BYTE enabled;
    BYTE eachColor;     // 0: the All curve serves red, green and blue
    BYTE selectedColor; // editor state only
    CurveSettings curves[CurveCount];
};

// Values outside the ranges below reach us only from a DEVMODE or file the
// editors did not write. They are kept as stored, not clamped on reading:
// the tone-curve construction saturates every level into 0..255 and maps a
// gamma without a row of its own to the identity, so they cannot do harm,
// and the settings survive a round trip through this driver unchanged.
struct BasicAdjustSettings {
    BYTE enabled;
    BYTE gammaSame; // the Same flags are page state; the curves never read them
    BYTE contrastSame;
    BYTE brightnessSame;
    SHORT gamma[3];      // red, green, blue: -5..+5
    SHORT contrast[3];   // -128..+128
    SHORT brightness[3]; // -128..+128
};

struct ColorAdjustSettings {
    FineAdjustSettings fineAdjust;
    BasicAdjustSettings basicAdjust;
};

#pragma pack(pop)

static_assert(sizeof(CurveSettings) == 516);
static_assert(offsetof(CurveSettings, count) == 3);
static_assert(offsetof(CurveSettings, x) == 4);
static_assert(offsetof(CurveSettings, y) == 260);

static_assert(sizeof(FineAdjustSettings) == 2067);
static_assert(offsetof(FineAdjustSettings, selectedColor) == 2);
static_assert(offsetof(FineAdjustSettings, curves) == 3);

static_assert(sizeof(BasicAdjustSettings) == 22);
static_assert(offsetof(BasicAdjustSettings, brightnessSame) == 3);
static_assert(offsetof(BasicAdjustSettings, gamma) == 4);
static_assert(offsetof(BasicAdjustSettings, contrast) == 10);
static_assert(offsetof(BasicAdjustSettings, brightness) == 16);

static_assert(sizeof(ColorAdjustSettings) == 2089);
static_assert(offsetof(ColorAdjustSettings, basicAdjust) == 2067);

// One curve back to its defaults: multi-point through (0, 0) and (255, 255),
// single-point at (128, 128); unused x entries 0 and y entries 255.
void ResetCurve(CurveSettings& curve);

// Fine adjustment off, All curve for every colour, four reset curves.
void ResetFineAdjust(FineAdjustSettings& fine);

// Basic adjustment off, the three Same flags set, every value 0.
void ResetBasicAdjust(BasicAdjustSettings& basic);

// The whole default block; it yields identity tone curves.
void ResetColorAdjust(ColorAdjustSettings& settings);
