// The choice of hot-loop kernel, made once per process: a processor check for
// AVX2 and an environment variable that can force a slower kernel. The DLL
// starts no threads, but devices may run on several of the application's, so
// the choice is an atomic.
#include "Kernel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

Kernel DetectBest() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx2")) {
        return Kernel::Avx512;
    }
    if (__builtin_cpu_supports("avx2")) {
        return Kernel::Avx2;
    }
#endif
    return Kernel::Portable;
}

Kernel Capped(Kernel wanted) {
    const Kernel best = BestKernel();
    return int(wanted) > int(best) ? best : wanted;
}

Kernel FromEnvironment() {
    const char* name = std::getenv("ZR80_KERNEL");
    if (name != nullptr) {
        for (Kernel k : kKernels) {
            if (std::strcmp(name, KernelName(k)) == 0) {
                return Capped(k);
            }
        }
    }
    // Unset or unknown: the fastest, as a user would want.
    return BestKernel();
}

constexpr int kUnset = -1;
std::atomic<int> selected{kUnset};

} // namespace

Kernel BestKernel() {
    static const Kernel best = DetectBest();
    return best;
}

Kernel ActiveKernel() {
    int k = selected.load(std::memory_order_relaxed);
    if (k == kUnset) {
        k = int(FromEnvironment());
        selected.store(k, std::memory_order_relaxed);
    }
    return Kernel(k);
}

Kernel SelectKernel(Kernel kernel) {
    const Kernel before = ActiveKernel();
    selected.store(int(Capped(kernel)), std::memory_order_relaxed);
    return before;
}

const char* KernelName(Kernel kernel) {
    switch (kernel) {
    case Kernel::Plain:
        return "plain";
    case Kernel::Portable:
        return "portable";
    case Kernel::Avx2:
        return "avx2";
    case Kernel::Avx512:
        return "avx512";
    }
    return "plain";
}
