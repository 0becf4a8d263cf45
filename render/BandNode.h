// One finished band of a page, converted into its three ink planes and kept
// until the page ends: the printer takes plane after plane for the whole
// page, so nothing of a band can be sent when it is finished.
#pragma once

#include <windows.h>

// The band header that starts every plane buffer is one 64-byte command block.
constexpr DWORD kBandHeaderBytes = 64;
constexpr DWORD kBandNodeTag = 0x4D50;

// A plane buffer is laid out as it goes on the wire: the 64-byte band header,
// then the band's rows top to bottom, rowBytes ink bytes each (0 none, 255 full).
struct PlaneBuffer {
    BYTE header[kBandHeaderBytes];

    BYTE* Raster() { return reinterpret_cast<BYTE*>(this) + kBandHeaderBytes; }
    const BYTE* Raster() const { return reinterpret_cast<const BYTE*>(this) + kBandHeaderBytes; }
};

struct BandNode {
    DWORD tag;
    BandNode* next;
    DWORD rowBytes;
    DWORD rows;
    DWORD headerBytes;
    DWORD fillBytes;
    PlaneBuffer* plane1; // yellow
    PlaneBuffer* plane2; // magenta
    PlaneBuffer* plane3; // cyan

    // Plane n counts from 1 as the plane digits of the band header do.
    PlaneBuffer* Plane(int n) const { return n == 1 ? plane1 : n == 2 ? plane2 : plane3; }
};

// Zero fill that brings rowBytes x rows up to a multiple of 64 bytes.
DWORD BandFillBytes(DWORD rowBytes, DWORD rows);

// A zero-filled node with three plane buffers of 64 + rowBytes x rows bytes,
// or null (with nothing left allocated) when memory is short.
BandNode* AllocateBandNode(DWORD rowBytes, DWORD rows);

// Frees a node and whichever of its planes exist.
void FreeBandNode(BandNode* node);

// Appends a node to the page's list; the bands stay in the order they were finished.
void AppendBandNode(BandNode*& head, BandNode*& tail, BandNode* node);

// Frees every node of the list with its planes and leaves the list empty.
// Also the way to drop the bands of a page that was abandoned half way.
void FreeBandList(BandNode*& head, BandNode*& tail);
