/*
 * Reads a colour-adjustment file into the driver's basic and fine settings. ReadColorFile loads at
 * most one record's worth of bytes and passes them with the count actually read to
 * UnpackColorRecord, which checks length and signature before it touches either structure, so a
 * refused file leaves both as they were.
 */
#include "ColorFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const BYTE kSignature[8] = {0x5A, 0x52, 0x7F, 0x1A, 0x38, 0x30, 0x30, 0x30};

// Offsets in the record: basic values from 784, the fine-adjust header from
// 806, then the four curves with the All curve first.
constexpr size_t kBasicAt = 784;
constexpr size_t kFineAt = 806;
constexpr size_t kCurvesAt = 809;

// Low byte first, then narrowed to a signed value: the bytes FB FF make 0xFFFB, which is -5.
SHORT ReadShort(const BYTE* p) {
    return SHORT(p[0] | p[1] << 8);
}

} // namespace

bool UnpackColorRecord(const BYTE* record, size_t size, BasicAdjustSettings& basic,
                       FineAdjustSettings& fine) {
    if (size < kColorAdjustRecordSize || std::memcmp(record, kSignature, sizeof kSignature) != 0) {
        return false;
    }
    const BYTE* b = record + kBasicAt;
    basic.enabled = b[0];
    basic.gammaSame = b[1];
    // The settings are packed: each 16-bit value is stored by name.
    for (int i = 0; i < 3; ++i) {
        // The one-byte flags put these values at odd offsets: gamma takes bytes 2 to 7, brightness
        // 9 to 14 and contrast 16 to 21, with the "same" flags at 1, 8 and 15.
        basic.gamma[i] = ReadShort(b + 2 + 2 * i);
        basic.brightness[i] = ReadShort(b + 9 + 2 * i);
        basic.contrast[i] = ReadShort(b + 16 + 2 * i);
    }
    basic.brightnessSame = b[8];
    basic.contrastSame = b[15];
    const BYTE* f = record + kFineAt;
    fine.enabled = f[0];
    fine.eachColor = f[1];
    fine.selectedColor = f[2];
    // Maps the file's order of curves to the indexes used in memory, so the two need not agree.
    const CurveIndex order[CurveCount] = {CurveAll, CurveRed, CurveGreen, CurveBlue};
    for (int i = 0; i < CurveCount; ++i) {
        std::memcpy(&fine.curves[order[i]], record + kCurvesAt + i * sizeof(CurveSettings),
                    sizeof(CurveSettings));
    }
    return true;
}

bool ReadColorFile(const std::string& path, BasicAdjustSettings& basic, FineAdjustSettings& fine,
                   std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    BYTE record[kColorAdjustRecordSize];
    // A short file gives a smaller count and is refused by the size check; bytes after the record
    // are not read.
    size_t got = std::fread(record, 1, sizeof record, file);
    std::fclose(file);
    if (!UnpackColorRecord(record, got, basic, fine)) {
        error = path + ": Could not read an adjusted file correctly.";
        return false;
    }
    return true;
}
