#include "ColorAdjustRecord.h"

#include <cstring>

namespace {

// The record's curve slots against the settings': the All curve comes first
// in the file and last in the settings.
constexpr CurveIndex kRecordCurveOrder[CurveCount] = {CurveAll, CurveRed, CurveGreen, CurveBlue};

} // namespace

void PackRecord(const BasicAdjustSettings& basic, const FineAdjustSettings& fine, HMODULE module,
                ColorAdjustRecord& record, WORD gammaTablesId) {
    std::memcpy(record.signature, kColorAdjustSignature, sizeof record.signature);
    record.reserved[0] = 0;
    record.reserved[1] = 0;

    {
        ToneCurveBuilder builder(gammaTablesId);
        builder.Build(basic, fine, module, &record.toneCurves[0][0]);
    }

    // Field by field: the 16-bit values of both records are packed, so each
    // is assigned by name rather than through a pointer.
    record.basicEnabled = basic.enabled;
    record.gammaSame = basic.gammaSame;
    record.brightnessSame = basic.brightnessSame;
    record.contrastSame = basic.contrastSame;
    for (int c = 0; c < 3; ++c) {
        record.gamma[c] = basic.gamma[c];
        record.brightness[c] = basic.brightness[c];
        record.contrast[c] = basic.contrast[c];
    }

    record.fineEnabled = fine.enabled;
    record.eachColor = fine.eachColor;
    record.selectedColor = fine.selectedColor;
    for (int slot = 0; slot < CurveCount; ++slot)
        record.curves[slot] = fine.curves[kRecordCurveOrder[slot]];
}

void UnpackRecord(const ColorAdjustRecord& record, BasicAdjustSettings& basic,
                  FineAdjustSettings& fine) {
    basic.enabled = record.basicEnabled;
    basic.gammaSame = record.gammaSame;
    basic.brightnessSame = record.brightnessSame;
    basic.contrastSame = record.contrastSame;
    for (int c = 0; c < 3; ++c) {
        basic.gamma[c] = record.gamma[c];
        basic.brightness[c] = record.brightness[c];
        basic.contrast[c] = record.contrast[c];
    }

    fine.enabled = record.fineEnabled;
    fine.eachColor = record.eachColor;
    fine.selectedColor = record.selectedColor;
    for (int slot = 0; slot < CurveCount; ++slot)
        fine.curves[kRecordCurveOrder[slot]] = record.curves[slot];
}

bool ReadColorAdjustRecord(const BYTE* bytes, size_t size, BasicAdjustSettings& basic,
                           FineAdjustSettings& fine) {
    if (!bytes || size < kColorAdjustRecordSize ||
        std::memcmp(bytes, kColorAdjustSignature, sizeof kColorAdjustSignature) != 0)
        return false;
    // A copy, so the file's buffer needs no particular alignment.
    ColorAdjustRecord record;
    std::memcpy(&record, bytes, sizeof record);
    UnpackRecord(record, basic, fine);
    return true;
}
