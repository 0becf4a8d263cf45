// Any bytes as a colour-adjustment file, its settings turned into the tone
// curves of a job, then edited as the Fine Adjust editor edits a curve with
// presses and drags taken from the bytes after the record. What must hold:
// - a file shorter than a record, or without the signature, is refused and
//   changes nothing;
// - a curve built from settings whose stages are each non-decreasing (basic
//   adjustment off or with contrast 0 or above and gamma in range; a fine
//   curve through one point of 1..255, or a line rising from y[0] to y[1])
//   is a non-decreasing table;
// - a multi-point curve that keeps the editor's rules (x strictly rising
//   over its count, a point at 0 and one at 255, 2 to 255 points) still
//   keeps them after every press and drag.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "ColorAdjustRecord.h"
#include "CurveOperations.h"
#include "FuzzCheck.h"
#include "ToneCurveBuilder.h"

namespace {

HMODULE Ui() {
    static HMODULE module = LoadLibraryW(L"zr80ui.dll");
    FUZZ_CHECK(module != nullptr, "zr80ui.dll loads");
    return module;
}

bool RisingStage(const BasicAdjustSettings& basic, int c) {
    return !basic.enabled ||
           (basic.contrast[c] >= 0 && basic.gamma[c] >= -5 && basic.gamma[c] <= 5);
}

bool RisingCurve(const CurveSettings& curve) {
    if (curve.mode != CurveModeMultiPoint) {
        return curve.pointIn >= 1 && curve.pointOut >= 1;
    }
    return curve.count <= 2 && curve.y[1] >= curve.y[0];
}

bool KeepsTheRules(const CurveWork& curve) {
    if (curve.count < 2 || curve.count > kMaxCurvePoints || curve.x[0] != 0 ||
        curve.x[curve.count - 1] != 255) {
        return false;
    }
    for (int i = 1; i < curve.count; ++i) {
        if (curve.x[i] <= curve.x[i - 1]) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BasicAdjustSettings basic = {};
    FineAdjustSettings fine = {};
    std::memset(&basic, 0xA5, sizeof basic);
    const BasicAdjustSettings before = basic;
    const bool read = ReadColorAdjustRecord(data, size, basic, fine);
    if (!read) {
        FUZZ_CHECK(std::memcmp(&basic, &before, sizeof basic) == 0,
                   "a refused file changes nothing");
        FUZZ_CHECK(size < kColorAdjustRecordSize ||
                       std::memcmp(data, kColorAdjustSignature, sizeof kColorAdjustSignature) != 0,
                   "only a short file or one without the signature is refused");
        return 0;
    }
    ToneCurveBuilder builder(kGammaTablesIdUi);
    BYTE curves[768];
    builder.Build(basic, fine, Ui(), curves);
    for (int c = 0; c < 3; ++c) {
        const CurveSettings& user = fine.curves[fine.eachColor ? c : int(CurveAll)];
        if (RisingStage(basic, c) && (!fine.enabled || RisingCurve(user))) {
            for (int i = 1; i < 256; ++i) {
                FUZZ_CHECK(curves[256 * c + i] >= curves[256 * c + i - 1],
                           "a curve of rising stages does not fall");
            }
        }
    }

    // The editor's work on each curve, steered by the bytes after the record.
    builder.LoadCurves(fine);
    const std::uint8_t* steps = data + kColorAdjustRecordSize;
    const std::size_t count = size - kColorAdjustRecordSize;
    for (std::size_t i = 0; i + 3 <= count; i += 3) {
        const int index = steps[i] & 3;
        CurveWork* curve = builder.Curve(index);
        FUZZ_CHECK(curve != nullptr, "every curve index names a curve");
        const bool valid = curve->mode == CurveModeMultiPoint && KeepsTheRules(*curve);
        const int x = steps[i + 1], y = steps[i + 2];
        if (steps[i] & 4) {
            DragTo(builder, index, x, y);
        } else {
            PressAt(builder, index, x, y);
        }
        if (valid) {
            FUZZ_CHECK(KeepsTheRules(*builder.Curve(index)), "an edit keeps the curve's rules");
        }
    }
    FineAdjustSettings edited = {};
    builder.StoreCurves(edited);
    builder.Build(basic, edited, Ui(), curves);
    return 0;
}
