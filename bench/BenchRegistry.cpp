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

std::string ConvertName(Kernel kernel, bool adjust) {
    return std::string(adjust ? "convert_adjust/" : "convert/") + KernelName(kernel);
}

std::string SharpenName(Kernel kernel) {
    return std::string("sharpen/") + KernelName(kernel);
}

} // namespace bench
