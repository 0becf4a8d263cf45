#include "JobHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

void PrepareJobHeap() {
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
    void* grow = std::malloc(std::size_t(30) << 20); // below the mapping threshold
    if (grow == nullptr) {
        return;
    }
    const auto from = (reinterpret_cast<std::uintptr_t>(grow) + kHugePage - 1) & ~(kHugePage - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // Only the heap just grown: an allocator of its own (a sanitizer's) puts
    // the block elsewhere.
    if (to > from && to - from < (std::uintptr_t(128) << 20)) {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
    std::free(grow);
}
