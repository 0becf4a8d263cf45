/*
 * Allocates, chains and frees the bands of a page. A node owns its three plane buffers, and the
 * caller's head and tail pointers must change together.
 */
#include "BandNode.h"

#include <initializer_list>

DWORD BandFillBytes(DWORD rowBytes, DWORD rows) {
    // With 3 rows of 100 bytes, 300 % 64 leaves 44, so the fill is 20.
    DWORD rest = (rowBytes * rows) % kBandHeaderBytes;
    return rest == 0 ? 0 : kBandHeaderBytes - rest;
}

BandNode* AllocateBandNode(DWORD rowBytes, DWORD rows) {
    auto* node = static_cast<BandNode*>(GlobalAlloc(GPTR, sizeof(BandNode)));
    if (node == nullptr) {
        return nullptr;
    }
    // Room for header and rows only: the fill is counted in fillBytes but not allocated, and
    // GMEM_FIXED leaves the contents uninitialised.
    SIZE_T planeBytes = SIZE_T(kBandHeaderBytes) + SIZE_T(rowBytes) * rows;
    node->plane1 = static_cast<PlaneBuffer*>(GlobalAlloc(GMEM_FIXED, planeBytes));
    node->plane2 = static_cast<PlaneBuffer*>(GlobalAlloc(GMEM_FIXED, planeBytes));
    node->plane3 = static_cast<PlaneBuffer*>(GlobalAlloc(GMEM_FIXED, planeBytes));
    // Checked after all three attempts, so FreeBandNode finds each pointer either valid or null.
    if (node->plane1 == nullptr || node->plane2 == nullptr || node->plane3 == nullptr) {
        FreeBandNode(node);
        return nullptr;
    }
    node->tag = kBandNodeTag;
    node->rowBytes = rowBytes;
    node->rows = rows;
    node->headerBytes = kBandHeaderBytes;
    node->fillBytes = BandFillBytes(rowBytes, rows);
    return node;
}

void FreeBandNode(BandNode* node) {
    if (node == nullptr) {
        return;
    }
    for (PlaneBuffer* plane : {node->plane1, node->plane2, node->plane3}) {
        if (plane != nullptr) {
            GlobalFree(plane);
        }
    }
    GlobalFree(node);
}

void AppendBandNode(BandNode*& head, BandNode*& tail, BandNode* node) {
    node->next = nullptr;
    // An empty list is recognised by head alone; tail is not read then.
    if (head == nullptr) {
        head = node;
    } else {
        tail->next = node;
    }
    tail = node;
}

void FreeBandList(BandNode*& head, BandNode*& tail) {
    BandNode* node = head;
    while (node != nullptr) {
        // Read the link before its node is freed.
        BandNode* next = node->next;
        FreeBandNode(node);
        node = next;
    }
    head = nullptr;
    tail = nullptr;
}
