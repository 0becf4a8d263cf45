// zr80_placement FOLDER WIDTH HEIGHT LABEL [THREADS]: the processor time of
// placing a camera's JPEG on the A4 page as zr80print places it (turned a
// quarter, fitted, read into the page's picture), over all the threads the
// placement starts, against one whole decode of the same file on one thread
// (what djpeg does). Rounds alternate the two. THREADS is the placement's
// thread count (default: as zr80print chooses). Prints, best, median and
// spread: placement_cpu_s_LABEL, placement_s_LABEL (wall clock),
// decode_cpu_s_LABEL and placement_cpu_vs_decode_LABEL.
#include <cstddef>
#include <cstdio>


#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "CameraJpeg.h"
#include "Picture.h"
#include "Rounds.h"

namespace {

// The printable area of the A4 page, in device dots.
constexpr long kAreaWidth = 2508, kAreaHeight = 3134;
constexpr int kRounds = 7;

double CpuNow() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double WallNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool Place(const std::string& path, int threads, std::vector<std::uint8_t>& page, double& cpu,
           double& wall) {
    const double cpuStart = CpuNow(), wallStart = WallNow();
    std::string error;
    PictureReadOptions options;
    std::unique_ptr<PictureSource> source = OpenPicture(path, options, error);
    if (source == nullptr) {
        std::fprintf(stderr, "zr80_placement: %s\n", error.c_str());
        return false;
    }
    const PictureInfo& info = source->Info();
    long width = OrientedWidth(info), height = OrientedHeight(info);
    int orientation = info.orientation;
    if ((width > height) != (kAreaWidth > kAreaHeight)) {
        orientation = TurnedAnticlockwise(orientation);
        std::swap(width, height);
    }
    PlacedPicture placed;
    if (threads >= 0) {
        placed.SetThreads(threads);
    }
    if (!placed.Start(*source, PlaceFitted(width, height, kAreaWidth, kAreaHeight), orientation,
                      PixelOrder::Bgr, error)) {
        std::fprintf(stderr, "zr80_placement: %s\n", error.c_str());
        return false;
    }
    const std::size_t stride = (std::size_t(placed.Visible().Width()) * 3 + 3) & ~std::size_t(3);
    page.resize(stride * std::size_t(placed.Visible().Height()));
    if (!placed.ReadAll(page.data(), stride, error)) {
        std::fprintf(stderr, "zr80_placement: %s\n", error.c_str());
        return false;
    }
    cpu = CpuNow() - cpuStart;
    wall = WallNow() - wallStart;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: zr80_placement FOLDER WIDTH HEIGHT LABEL [THREADS]\n");
        return 2;
    }
    const std::string jpeg = std::string(argv[1]) + "/placement-" + argv[4] + ".jpg";
    const std::string label = std::string("_") + argv[4];
    const int threads = argc > 5 ? std::atoi(argv[5]) : -1;
    if (!WriteCameraJpeg(jpeg, std::atoi(argv[2]), std::atoi(argv[3]))) {
        std::fprintf(stderr, "zr80_placement: cannot write %s\n", jpeg.c_str());
        return 1;
    }
    // The page's picture is kept from round to round, as zr80print's heap
    // keeps a page's memory: no round pays for faulting it in.
    std::vector<std::uint8_t> page;
    Rounds placeCpu, placeWall, decodeCpu;
    double cpu = 0, wall = 0;
    DecodeJpegCpu(jpeg); // the file into the page cache
    if (!Place(jpeg, threads, page, cpu, wall)) {
        return 1;
    }
    for (int round = 0; round < kRounds; ++round) {
        decodeCpu.Add(DecodeJpegCpu(jpeg));
        if (!Place(jpeg, threads, page, cpu, wall)) {
            return 1;
        }
        placeCpu.Add(cpu);
        placeWall.Add(wall);
    }
    FILE* file = std::fopen(jpeg.c_str(), "rb");
    std::fseek(file, 0, SEEK_END);
    const double megabytes = double(std::ftell(file)) / 1e6;
    std::fclose(file);
    if (std::getenv("ZR80_KEEP_JPEG") == nullptr) {
        std::remove(jpeg.c_str());
    }
    // The file's size says how camera-like it is: the decoder's cost
    // follows its entropy-coded bytes.
    std::printf("jpeg_mb%s %.2f\n", label.c_str(), megabytes);
    placeCpu.Print("placement_cpu_s", label.c_str());
    placeWall.Print("placement_s", label.c_str());
    decodeCpu.Print("decode_cpu_s", label.c_str());
    PrintRatio("placement_cpu_vs_decode", label.c_str(), placeCpu, decodeCpu);
    return 0;
}
