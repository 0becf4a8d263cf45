// The global-heap blocks one device instance was allocated from, so that
// tearing the instance down is one call that frees everything, the instance
// itself included.
#pragma once

#include <windows.h>

// A trivial record (no constructor), because it lives inside the zero-filled
// RenderDevice: an empty list is a null head.
struct AllocationList {
    // One GMEM_FIXED cell holding the first block; null before Create.
    void** head;

    // Allocates the list head. False when memory is short.
    bool Create();

    // A new block of bytes pushed at the front of the list; the caller gets
    // the address behind the block's link. Null when memory is short or the
    // list was never created. The payload is not zero-filled.
    void* Allocate(SIZE_T bytes);

    // Frees every block, then the head, and leaves the list empty. Safe when
    // the list itself lives inside one of its blocks, and on an empty list.
    void Release();
};
