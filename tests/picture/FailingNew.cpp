/*
 * Replaces global new and delete with malloc and free, so that a chosen allocation on the calling
 * thread can throw.
 */
#include "FailingNew.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long countdown = -1;
thread_local bool failed = false;

void* Allocate(std::size_t size) {
    // After FailNewAfter(2) two allocations pass, the third throws and leaves -1, so later ones
    // pass again.
    if (countdown >= 0 && countdown-- == 0) {
        failed = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would pass for exhausted memory.
    if (void* p = std::malloc(size != 0 ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

void FailNewAfter(long count) {
    countdown = count;
    failed = false;
}

bool StopFailingNew() {
    countdown = -1;
    // Stays set until this thread's next FailNewAfter.
    return failed;
}

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
