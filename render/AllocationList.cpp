// Each block is one link pointer followed by its payload; the head cell
// points at the newest block. Blocks are GMEM_FIXED, so a block's handle is
// its address.
#include "AllocationList.h"

namespace {

// The payload follows the link at pointer alignment, which is all the
// records allocated here need (checked by their owners).
constexpr SIZE_T kLinkBytes = sizeof(void*);

} // namespace

bool AllocationList::Create() {
    head = static_cast<void**>(GlobalAlloc(GMEM_FIXED, sizeof(void*)));
    if (head == nullptr) {
        return false;
    }
    *head = nullptr;
    return true;
}

void* AllocationList::Allocate(SIZE_T bytes) {
    if (head == nullptr || bytes > static_cast<SIZE_T>(-1) - kLinkBytes) {
        return nullptr;
    }
    auto* block = static_cast<void**>(GlobalAlloc(GMEM_FIXED, kLinkBytes + bytes));
    if (block == nullptr) {
        return nullptr;
    }
    *block = *head;
    *head = block;
    return reinterpret_cast<BYTE*>(block) + kLinkBytes;
}

void AllocationList::Release() {
    // Take the head out first: this list may sit in one of the blocks it frees.
    void** cell = head;
    head = nullptr;
    if (cell == nullptr) {
        return;
    }
    void* block = *cell;
    while (block != nullptr) {
        void* next = *static_cast<void**>(block);
        GlobalFree(block);
        block = next;
    }
    GlobalFree(cell);
}
