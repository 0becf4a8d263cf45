// Which build of the hot loops (band conversion, sharpening) runs. Every
// kernel gives the same bytes; they differ only in speed. The plain kernels
// are the loops written straight from the arithmetic and stay the reference.
#pragma once

enum class Kernel {
    Plain,    // straight from the arithmetic, over the resource tables
    Portable, // any processor, over the tables arranged for the loop
    Avx2,     // sixteen or thirty-two dots per step with AVX2 instructions
    Avx512,   // the AVX2 kernels, with the filter 64 dots per step (AVX-512BW)
};

// Every kernel, slowest first; a processor runs a prefix of this list.
inline constexpr Kernel kKernels[] = {Kernel::Plain, Kernel::Portable, Kernel::Avx2,
                                      Kernel::Avx512};

// What each loop runs for a kernel. The conversion has one vector kernel,
// AVX2, for both vector kernels (AVX-512 gains its table lookups nothing);
// the filter has one per width.
inline bool ConvertsOverArrangedTables(Kernel k) {
    return k != Kernel::Plain;
}
inline bool ConvertsWithAvx2(Kernel k) {
    return k == Kernel::Avx2 || k == Kernel::Avx512;
}
inline bool SharpensWithVectors(Kernel k) {
    return k == Kernel::Avx2 || k == Kernel::Avx512;
}
inline bool SharpensWithAvx512(Kernel k) {
    return k == Kernel::Avx512;
}

// The fastest kernel this processor runs.
Kernel BestKernel();

// The kernel in use: the fastest one, unless the environment variable
// ZR80_KERNEL names a slower one ("plain", "portable", "avx2", "avx512"), so that a
// run can be repeated on the plain loops to compare output or speed.
Kernel ActiveKernel();

// Makes the loops use kernel (or the best one below it that this processor
// runs) from now on and returns the one used before; for tests and benchmarks
// that compare kernels within one process.
Kernel SelectKernel(Kernel kernel);

const char* KernelName(Kernel kernel);
