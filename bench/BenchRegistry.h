// Names of the benchmarks the summary is computed from, and the kernels a
// benchmark is registered for.
#pragma once

#include <string>
#include <vector>

#include "Kernel.h"

namespace bench {

// The kernels this processor runs, plain first.
std::vector<Kernel> RunnableKernels();

std::string ConvertName(Kernel kernel, bool adjust);
std::string SharpenName(Kernel kernel);
inline const char kLcms2Name[] = "lcms2/device_link_33";
inline const char kLcms2NoCacheName[] = "lcms2/device_link_33_nocache";
inline const char kMemcpyRgbName[] = "memcpy/page_rgb";
inline const char kMemcpyPlaneName[] = "memcpy/page_plane";
inline const char kMemcpyPageName[] = "memcpy/page_rgb_and_planes";
inline const char kPageName[] = "page/a4_portrait_default";

} // namespace bench
