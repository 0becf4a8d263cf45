#include "ColorFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ColorAdjustRecord.h"

// The record itself is read by the driver's own reader, so the tool and the
// Colour Adjust page accept and refuse the same files.
bool ReadColorFile(const std::string& path, BasicAdjustSettings& basic, FineAdjustSettings& fine,
                   std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    BYTE record[kColorAdjustRecordSize];
    const size_t got = std::fread(record, 1, sizeof record, file);
    std::fclose(file);
    if (!ReadColorAdjustRecord(record, got, basic, fine)) {
        error = path + ": Could not read an adjusted file correctly.";
        return false;
    }
    return true;
}
