#include "BenchRegistry.h"

namespace bench {

std::vector<Kernel> RunnableKernels() {
    std::vector<Kernel> kernels;
    for (Kernel k : kKernels) {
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

std::vector<Kernel> ConversionKernels() {
    std::vector<Kernel> kernels;
    for (Kernel k : RunnableKernels()) {
        if (ConversionKernelOf(k) == k) {
            kernels.push_back(k);
        }
    }
    return kernels;
}

std::vector<Kernel> SharpenKernels() {
    std::vector<Kernel> kernels;
    for (Kernel k : RunnableKernels()) {
        if (SharpenKernelOf(k) == k) {
            kernels.push_back(k);
        }
    }
    return kernels;
}

std::string ConvertName(Kernel kernel, bool adjust) {
    return std::string(adjust ? "convert_adjust/" : "convert/") + KernelName(kernel);
}

std::string SharpenName(Kernel kernel) {
    return std::string("sharpen/") + KernelName(kernel);
}

} // namespace bench
