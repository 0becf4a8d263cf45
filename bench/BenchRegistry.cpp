/*
 * Picks the kernels that get a benchmark and builds the names under which benchmarks are
 * registered and the summary looks up their times, so that both sides agree.
 */
#include "BenchRegistry.h"

namespace bench {

std::vector<Kernel> RunnableKernels() {
    std::vector<Kernel> kernels;
    for (Kernel k : kKernels) {
        // Counts on the kernels' values being ordered, so that each one up to the best can run
        // here.
        if (int(k) <= int(BestKernel())) {
            kernels.push_back(k);
        }
    }
    return kernels;
}

Kernel ConversionKernelOf(Kernel kernel) {
    return ConvertsWithAvx2(kernel) ? Kernel::Avx2 : kernel;
}

Kernel SharpenKernelOf(Kernel kernel) {
    if (SharpensWithAvx512(kernel)) {
        return Kernel::Avx512;
    }
    return SharpensWithVectors(kernel) ? Kernel::Avx2 : Kernel::Plain;
}

namespace {

// The runnable kernels that stand for themselves in a loop.
std::vector<Kernel> OwnLoops(Kernel (*kernelOf)(Kernel)) {
    std::vector<Kernel> kernels;
    for (Kernel k : RunnableKernels()) {
        // A kernel mapped to another has no loop of its own: where Avx512 maps to Avx2, only Avx2
        // is kept.
        if (kernelOf(k) == k) {
            kernels.push_back(k);
        }
    }
    return kernels;
}

} // namespace

std::vector<Kernel> ConversionKernels() {
    return OwnLoops(ConversionKernelOf);
}

std::vector<Kernel> SharpenKernels() {
    return OwnLoops(SharpenKernelOf);
}

std::string ConvertName(Kernel kernel, bool adjust) {
    return std::string(adjust ? "convert_adjust/" : "convert/") + KernelName(kernel);
}

std::string SharpenName(Kernel kernel) {
    return std::string("sharpen/") + KernelName(kernel);
}

} // namespace bench
