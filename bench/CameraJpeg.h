// The JPEGs the job benchmarks print, written with libjpeg from the made-up
// photograph.
#pragma once

#include <string>

// A camera's picture: quality 95 over the photograph with a camera's grain,
// 4:2:0 chroma, no restart markers (as most cameras and phones write them),
// about 0.3 bytes a dot (4 MB at 12 MP). The decoder's cost follows the
// entropy-coded bytes, so a smooth picture would flatter every figure made
// of its decoding.
bool WriteCameraJpeg(const std::string& path, int width, int height);

// One whole decode of a JPEG file on this thread, row by row into RGB, as
// djpeg decodes it; its processor time in seconds.
double DecodeJpegCpu(const std::string& path);
