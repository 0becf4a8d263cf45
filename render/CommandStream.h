// The printer command stream: fixed 64-byte command blocks, the page header,
// the band records of the three ink planes and the print command, all
// written with WritePrinter to the device's printer handle.
#pragma once

#include <windows.h>
#include <winddi.h>

struct RenderDevice;

constexpr DWORD kCommandBlockBytes = 64;
constexpr DWORD kPageHeaderBlocks = 8;
constexpr SHORT kLongPaperId = 293; // Letter Long: the driver repeats copies itself

// ESC, one or two command letters, parameters, zero bytes to the end.
// Numbers inside commands are unsigned 16-bit, most significant byte first.
struct CommandBlock {
    BYTE bytes[kCommandBlockBytes];
};
static_assert(sizeof(CommandBlock) == 64);

// Position and size fields of a band header, in the printer's frame.
struct BandPlacement {
    WORD p1, p2, s1, s2;
};
static_assert(sizeof(BandPlacement) == 8);

// Letter Long paper: one printed page per copy, each with its own header.
bool IsLongPaper(const RenderDevice& device);

// The eight blocks of the page header for the device's settings.
void BuildPageHeader(const RenderDevice& device, CommandBlock header[kPageHeaderBlocks]);

// Where the band the device is on goes in the printer's frame.
BandPlacement PlaceBand(const RenderDevice& device);

// ESC Z with the plane digit ('1' yellow, '2' magenta, '3' cyan) and placement.
CommandBlock BandHeader(BYTE planeDigit, const BandPlacement& placement);

CommandBlock PrintCommand();

// One WritePrinter, only while the output is healthy; a failed or short write
// sets status to 0, which stops every later write until the next document.
// Returns whether the output is still healthy.
bool WriteToPrinter(RenderDevice& device, const void* bytes, DWORD count);

void SendPageHeader(RenderDevice& device);

// The band records of one plane for the whole page, bottom band first, then
// the print command when asked for.
void SendPlane(RenderDevice& device, int plane, bool withPrint);
