// Names of the benchmarks the summary is computed from, and the kernels a
// benchmark is registered for.
#pragma once

#include <string>
#include <vector>

#include "Kernel.h"

namespace bench {

// The kernels this processor runs, plain first.
std::vector<Kernel> RunnableKernels();

// Of those, the ones that run a conversion loop of their own (the AVX-512
// kernel converts with the AVX2 loop) and a filter loop of their own (the
// portable kernel sharpens with the plain loop), so that no loop is
// measured twice under two names.
std::vector<Kernel> ConversionKernels();
std::vector<Kernel> SharpenKernels();

// The kernel whose benchmark stands for kernel in each loop.
Kernel ConversionKernelOf(Kernel kernel);
Kernel SharpenKernelOf(Kernel kernel);

std::string ConvertName(Kernel kernel, bool adjust);
std::string SharpenName(Kernel kernel);
inline const char kLcms2Name[] = "lcms2/device_link_33";
inline const char kLcms2NoCacheName[] = "lcms2/device_link_33_nocache";
inline const char kMemcpyRgbName[] = "memcpy/page_rgb";
inline const char kMemcpyPlaneName[] = "memcpy/page_plane";
inline const char kMemcpyPageName[] = "memcpy/page_picture_to_planes";
inline const char kPageName[] = "page/a4_portrait_default";

} // namespace bench
