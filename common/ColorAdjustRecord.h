// The record of a colour-adjustment file (.ZRC): a signature, the three
// combined tone curves the settings produce, and the settings themselves in
// an order of their own. Files written by every version of the driver carry
// this layout, so it is fixed: packed, little-endian, 16-bit values signed
// and at odd offsets where they fall.
//
// The stored tone curves are for other readers of the file; we never read
// them back, because the settings alone decide the curves.
#pragma once

#include <windows.h>

#include <cstddef>

#include "ColorAdjustSettings.h"
#include "ToneCurveBuilder.h"

constexpr size_t kColorAdjustRecordSize = 2873;
constexpr BYTE kColorAdjustSignature[8] = {0x5A, 0x52, 0x7F, 0x1A, 0x38, 0x30, 0x30, 0x30};

#pragma pack(push, 1)

struct ColorAdjustRecord {
    BYTE signature[8];       // "ZR", 7F 1A, "8000"
    DWORD reserved[2];       // written as 0, never read
    BYTE toneCurves[3][256]; // red, green, blue, as Build leaves them
    // The basic adjustment, groups in the order gamma, brightness, contrast.
    BYTE basicEnabled;
    BYTE gammaSame;
    SHORT gamma[3];
    BYTE brightnessSame;
    SHORT brightness[3];
    BYTE contrastSame;
    SHORT contrast[3];
    // The fine adjustment, the All curve first.
    BYTE fineEnabled;
    BYTE eachColor;
    BYTE selectedColor;
    CurveSettings curves[CurveCount]; // All, red, green, blue
};

#pragma pack(pop)

static_assert(sizeof(ColorAdjustRecord) == kColorAdjustRecordSize);
static_assert(offsetof(ColorAdjustRecord, reserved) == 8);
static_assert(offsetof(ColorAdjustRecord, toneCurves) == 16);
static_assert(offsetof(ColorAdjustRecord, basicEnabled) == 784);
static_assert(offsetof(ColorAdjustRecord, gamma) == 786);
static_assert(offsetof(ColorAdjustRecord, brightnessSame) == 792);
static_assert(offsetof(ColorAdjustRecord, brightness) == 793);
static_assert(offsetof(ColorAdjustRecord, contrastSame) == 799);
static_assert(offsetof(ColorAdjustRecord, contrast) == 800);
static_assert(offsetof(ColorAdjustRecord, fineEnabled) == 806);
static_assert(offsetof(ColorAdjustRecord, curves) == 809);
static_assert(offsetof(ColorAdjustRecord, curves) + sizeof(CurveSettings) == 1325);

// The record of the settings: signature, zero words, every field at its
// place, and the tone curves that Build computes with the gamma rows of
// module (resource gammaTablesId; the record belongs to zr80ui, whose id is
// the default).
void PackRecord(const BasicAdjustSettings& basic, const FineAdjustSettings& fine, HMODULE module,
                ColorAdjustRecord& record, WORD gammaTablesId = kGammaTablesIdUi);

// The settings of a record, taken as they stand; the signature, the zero
// words and the stored tone curves are not looked at.
void UnpackRecord(const ColorAdjustRecord& record, BasicAdjustSettings& basic,
                  FineAdjustSettings& fine);

// The settings of a file's bytes: false, with basic and fine unchanged, when
// fewer than a record's bytes are given or the signature differs. Bytes past
// the record are ignored, as a longer file loads.
bool ReadColorAdjustRecord(const BYTE* bytes, size_t size, BasicAdjustSettings& basic,
                           FineAdjustSettings& fine);
