/*
 * Builds the default settings from the inside out, curve by curve and then block by block; each
 * reset writes every byte of its packed struct, so the caller may pass uninitialised memory.
 */
#include "ColorAdjustSettings.h"

#include <cstring>

void ResetCurve(CurveSettings& curve) {
    curve.mode = CurveModeMultiPoint;
    curve.pointIn = 128;
    curve.pointOut = 128;
    // Both fills must precede the end points, which overwrite entries 0 and 1.
    std::memset(curve.x, 0, sizeof curve.x);
    std::memset(curve.y, 255, sizeof curve.y);
    curve.x[0] = 0;
    curve.y[0] = 0;
    curve.x[1] = 255;
    curve.y[1] = 255;
    curve.count = 2;
}

void ResetFineAdjust(FineAdjustSettings& fine) {
    fine.enabled = 0;
    fine.eachColor = 0;
    fine.selectedColor = 0;
    for (CurveSettings& curve : fine.curves)
        ResetCurve(curve);
}

void ResetBasicAdjust(BasicAdjustSettings& basic) {
    std::memset(&basic, 0, sizeof basic);
    basic.gammaSame = 1;
    basic.contrastSame = 1;
    basic.brightnessSame = 1;
}

void ResetColorAdjust(ColorAdjustSettings& settings) {
    ResetFineAdjust(settings.fineAdjust);
    ResetBasicAdjust(settings.basicAdjust);
}
