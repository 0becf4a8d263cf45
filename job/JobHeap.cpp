#include "JobHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

void PrepareJobHeap() {
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    // One heap for every thread: the printer application renders each job
    // on a thread of its own, and each new thread took a heap of its own
    // that kept its last page's memory once the job had ended, so the app
    // grew by a page (20 to 26 MB) with each of its first jobs (a JPEG job's
    // peak 104 MB after eight jobs, resident 90 MB between them; now 42 and
    // 17 MB) and a raster job's page buffer and planes took two heaps (84
    // MB for two pages, now 64 MB for one page as for twenty). Jobs print
    // one at a time, so the threads hardly ever allocate at once.
    mallopt(M_ARENA_MAX, 1);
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
