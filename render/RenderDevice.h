// The rendering DLL's device instance: the settings resolved once when GDI
// creates the device, the capabilities reported to GDI, and all job and page
// state. One instance per printer device context, from DrvEnablePDEV to
// DrvDisablePDEV; GDI calls its hooks one at a time.
#pragma once

#include <windows.h>
#include <winddi.h>

#include "AllocationList.h"
#include "ColorAdjustSettings.h"
#include "ColorConversion.h"

struct BandNode;

// The bytes 33 56 45 44 in memory. Both copies must hold it for the instance
// to count as ours: a stale or foreign pointer is refused by every hook.
constexpr DWORD kDeviceSignature = 0x44455633;

// RenderDevice::flags.
constexpr DWORD kFlagDocumentStarted = 0x1;
constexpr DWORD kFlagPagePending = 0x2;

// The instance is zero-filled at creation; fields in this order.
struct RenderDevice {
    DWORD signature;
    LONG horzSizeMm; // ulHorzSize: printable width in mm as GDI sees it (scaled)
    LONG vertSizeMm;
    LONG pageWidth; // printable dots across the page; the width of every band
    LONG pageHeight;
    LONG logPixelsX; // dots per inch after scaling
    LONG logPixelsY;
    LONG aspectX;
    LONG aspectY;
    LONG aspectXY;
    LONG styleStepX;
    LONG styleStepY;
    LONG styleStepDen;
    LONG physOffsetX; // dots from the paper corner to the printable area
    LONG physOffsetY;
    LONG physSizeX; // paper size in dots
    LONG physSizeY;
    LONG rotated; // 1: the printer turns the page into its own frame
    LONG copies;
    SHORT portraitWidth; // printable dots in the printer's own (portrait) frame
    SHORT portraitHeight;
    SHORT density;
    SHORT sharpness;
    SHORT printMode; // output only for 1 and 2
    FineAdjustSettings fineAdjust;
    BasicAdjustSettings basicAdjust;
    SHORT paperId;
    DWORD flags;                // kFlagDocumentStarted, kFlagPagePending
    HMODULE module;             // our own file loaded once more, for every resource lookup
    AllocationList allocations; // the list this instance was allocated from
    HANDLE printer;             // target of every WritePrinter
    HDEV hdev;                  // GDI's handle, from DrvCompletePDEV
    HSURF surface;              // the banding surface
    HPALETTE palette;           // default palette reported in DEVINFO
    LONG status;                // 1 while every printer write succeeded
    const char* failure;        // why status went to 0 in this document, for the trace
    LONG bandX;                 // the band GDI is drawing, in page dots
    LONG bandY;
    LONG bandWidth;
    LONG bandHeight;
    DWORD signature2;
    BandNode* bandHead; // the page's processed bands, oldest first
    BandNode* bandTail;
    PageTables pageTables; // the current page's colour tables and tone curves
};

// The instance is one block of its AllocationList, placed behind the block's
// link pointer.
static_assert(alignof(RenderDevice) <= sizeof(void*));

// Stops the document's output (status 0): nothing more is written and every
// later hook returns FALSE until the next document. The first reason of a
// document is traced and kept for the hooks that fail after it.
void FailOutput(RenderDevice& device, const char* reason);

// A hook's result from the document's status, traced when it is FALSE.
BOOL HookStatus(const RenderDevice& device, const char* hook);

// True for a non-null pointer whose two signature words are intact.
bool IsValidDevice(const void* device);

inline RenderDevice* AsDevice(DHPDEV dhpdev) {
    return reinterpret_cast<RenderDevice*>(dhpdev);
}
