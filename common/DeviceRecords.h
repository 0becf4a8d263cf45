// The device description records as the DLLs carry them: little-endian
// signed 16-bit words without padding, read in place from the resources.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr int kModelResourceType = 500; // id 300 + modelIndex
constexpr int kPaperResourceType = 600; // id paperId + 9
constexpr int kStringResourceType = 6;  // RT_STRING
constexpr int kModelIdBase = 300;
constexpr int kPaperIdOffset = 9;
constexpr int kModelNameIdBase = 15;    // string 15 + modelIndex names model modelIndex
constexpr int kPaperNameIdOffset = 228; // string paperId - 228 names the paper

#pragma pack(push, 1)

// One resolution a paper prints at; sizes are portrait dots.
struct ResolutionEntry {
    SHORT printableWidth;
    SHORT printableHeight;
    SHORT xResolution;
    SHORT yResolution;
    SHORT reserved;
};

// paperCount paper ids follow the fixed part; the first is the default paper.
// (The trailing arrays are read only up to what the resource's size holds:
// ModelResource::PaperCount and PaperResource::ResolutionCount say how many.)
struct ModelRecord {
    SHORT xResolution;
    SHORT yResolution;
    SHORT maxCopies;
    SHORT printMode;
    SHORT reserved1;
    SHORT reserved2;
    SHORT reserved3;
    SHORT hasDensity;
    SHORT extraSharpness;
    SHORT paperCount;
    SHORT paperIds[];
};

// resolutionCount ResolutionEntry records follow. Sizes and offsets in mm,
// printable sizes in dots.
struct PaperRecord {
    SHORT paperSize;
    SHORT widthMm;
    SHORT lengthMm;
    SHORT offsetLeftPortrait;
    SHORT offsetTopPortrait;
    SHORT offsetLeftLandscape;
    SHORT offsetTopLandscape;
    SHORT invertOrientation;
    SHORT reserved1;
    SHORT reserved2;
    SHORT portraitWidth;
    SHORT portraitHeight;
    SHORT resolutionCount;
    ResolutionEntry entries[];
};

#pragma pack(pop)

static_assert(sizeof(ResolutionEntry) == 10, "ResolutionEntry is 10 bytes");
static_assert(sizeof(ModelRecord) == 20, "ModelRecord header is 20 bytes");
static_assert(offsetof(ModelRecord, maxCopies) == 4 && offsetof(ModelRecord, hasDensity) == 14 &&
                  offsetof(ModelRecord, paperCount) == 18,
              "ModelRecord field offsets");
static_assert(sizeof(PaperRecord) == 26, "PaperRecord header is 26 bytes");
static_assert(offsetof(PaperRecord, invertOrientation) == 14 &&
                  offsetof(PaperRecord, portraitWidth) == 20 &&
                  offsetof(PaperRecord, resolutionCount) == 24,
              "PaperRecord field offsets");
