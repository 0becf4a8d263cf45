// The global heap: GMEM_FIXED blocks are their own pointer; GMEM_MOVEABLE
// blocks are reached through a handle that is not the data pointer and must
// be locked to be used, as on Windows. Every handle is checked against the
// table of live blocks, so a stale or foreign handle fails with
// ERROR_INVALID_HANDLE instead of corrupting the heap.
#include <windows.h>
#include <hosted/Faults.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace {

struct Block {
    void* data; // null for a movable block of 0 bytes (Windows: "discarded")
    SIZE_T size;
    bool movable;
    unsigned locks;
};

struct Heap {
    std::mutex mutex;
    std::unordered_map<HGLOBAL, Block> blocks;
    unsigned long allocations = 0;
    unsigned long failAt = 0; // allocation number that fails, 0 = none
    bool failFromThenOn = false;
    uintptr_t nextMovable = 0;
};

Heap& TheHeap() {
    static Heap* heap = new Heap; // never destroyed: DLLs may free at exit
    return *heap;
}

// Movable handles are small odd-looking values that never point at data, so a
// caller that forgets to lock a movable block fails at once.
HGLOBAL NewMovableHandle(Heap& heap) {
    heap.nextMovable += 8;
    return reinterpret_cast<HGLOBAL>(0x10000004u + heap.nextMovable);
}

bool ShouldFail(Heap& heap) {
    ++heap.allocations;
    if (heap.failAt == 0 || heap.allocations < heap.failAt)
        return false;
    if (heap.allocations == heap.failAt || heap.failFromThenOn) {
        if (!heap.failFromThenOn)
            heap.failAt = 0;
        return true;
    }
    return false;
}

// The live block behind a handle; null, with ERROR_INVALID_HANDLE, for a
// null, stale or foreign one.
Block* FindOrFail(Heap& heap, HGLOBAL h) {
    auto it = h ? heap.blocks.find(h) : heap.blocks.end();
    if (it == heap.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &it->second;
}

} // namespace

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.mutex);
    const bool movable = (uFlags & GMEM_MOVEABLE) != 0;
    if (ShouldFail(heap) || dwBytes > (SIZE_T(1) << 40)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* data = nullptr;
    if (dwBytes != 0 || !movable) {
        // A fixed block of 0 bytes is still a distinct pointer.
        data = (uFlags & GMEM_ZEROINIT) ? std::calloc(1, dwBytes ? dwBytes : 1)
                                        : std::malloc(dwBytes ? dwBytes : 1);
        if (data == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    HGLOBAL handle = movable ? NewMovableHandle(heap) : static_cast<HGLOBAL>(data);
    heap.blocks[handle] = Block{data, dwBytes, movable, 0};
    return handle;
}

extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
    if (hMem == nullptr)
        return nullptr;
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.mutex);
    Block* block = FindOrFail(heap, hMem);
    if (block == nullptr)
        return hMem;
    std::free(block->data);
    heap.blocks.erase(hMem);
    return nullptr;
}

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.mutex);
    Block* block = FindOrFail(heap, hMem);
    if (block == nullptr)
        return nullptr;
    if (!block->movable)
        return block->data;
    if (block->data == nullptr) {
        SetLastError(ERROR_DISCARDED);
        return nullptr;
    }
    ++block->locks;
    return block->data;
}

// TRUE while the block stays locked; FALSE with NO_ERROR when the last lock
// goes, FALSE with ERROR_NOT_LOCKED when it was not locked.
extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.mutex);
    Block* block = FindOrFail(heap, hMem);
    if (block == nullptr)
        return FALSE;
    if (!block->movable)
        return TRUE;
    if (block->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--block->locks > 0)
        return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
}

extern "C" SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.mutex);
    Block* block = FindOrFail(heap, hMem);
    if (block == nullptr)
        return 0;
    return block->size;
}

namespace hosted {

void FailNthAllocation(unsigned n) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.mutex);
    heap.failAt = n ? heap.allocations + n : 0;
    heap.failFromThenOn = false;
}

void FailAllocationsFrom(unsigned n) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.mutex);
    heap.failAt = n ? heap.allocations + n : 0;
    heap.failFromThenOn = n != 0;
}

void ResetAllocationFaults() {
    FailNthAllocation(0);
}

unsigned long AllocationCount() {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.mutex);
    return heap.allocations;
}

size_t LiveGlobalBlocks() {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> lock(heap.mutex);
    return heap.blocks.size();
}

} // namespace hosted
