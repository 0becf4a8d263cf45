// Sharpening of one whole A4 plane as a finished page holds it (a 6-row band
// at the bottom, then 23 bands of 136 rows), sharpness " 0 : Normal", per
// kernel; and its floor, the plane copied into those same bands.
#include <benchmark/benchmark.h>

#include <cstring>

#include "BandNode.h"
#include "BenchPage.h"
#include "BenchRegistry.h"
#include "Sharpen.h"

namespace bench {
namespace {

constexpr int kNormalSharpness = 4;

class BandedPlane {
public:
    explicit BandedPlane(const std::vector<BYTE>& plane) : plane(plane) {
        LONG top = kPageHeight;
        while (top > 0) {
            const LONG rows = top % kBandRows != 0 && head == nullptr ? top % kBandRows : kBandRows;
            top -= rows;
            BandNode* node = AllocateBandNode(DWORD(kPageWidth), DWORD(rows));
            if (node == nullptr) {
                ok = false;
                return;
            }
            AppendBandNode(head, tail, node);
        }
        Restore();
    }
    ~BandedPlane() { FreeBandList(head, tail); }

    bool Ok() const { return ok; }
    BandNode* Head() const { return head; }

    // Puts the unfiltered plane back into the bands (bottom band first).
    void Restore() {
        LONG bottom = kPageHeight;
        for (BandNode* node = head; node != nullptr; node = node->next) {
            bottom -= LONG(node->rows);
            std::memcpy(node->plane1->Raster(), &plane[std::size_t(bottom) * kPageWidth],
                        std::size_t(node->rows) * kPageWidth);
        }
    }

private:
    const std::vector<BYTE>& plane;
    BandNode* head = nullptr;
    BandNode* tail = nullptr;
    bool ok = true;
};

// One set of bands for the filter and its floor.
BandedPlane& Bands() {
    static BandedPlane bands(YellowPlane());
    return bands;
}

void SharpenPage(benchmark::State& state, Kernel kernel) {
    const Kernel before = SelectKernel(kernel);
    BandedPlane& page = Bands();
    if (!page.Ok()) {
        state.SkipWithError("no memory for the bands");
        SelectKernel(before);
        return;
    }
    const int type = SharpenFilter::FilterTypeFor(kNormalSharpness);
    const int direction = SharpenFilter::DirectionFor(FALSE);
    for (auto _ : state) {
        // Each run filters the converted plane, not the previous result.
        state.PauseTiming();
        page.Restore();
        state.ResumeTiming();
        SharpenPlane(page.Head(), 1, type, direction);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPageDots));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageDots));
    SelectKernel(before);
}

// The floor: the plane read and the bands written, as the filter reads the
// bands and writes them.
void MemcpyPlane(benchmark::State& state) {
    BandedPlane& page = Bands();
    if (!page.Ok()) {
        state.SkipWithError("no memory for the bands");
        return;
    }
    for (auto _ : state) {
        page.Restore();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageDots));
}

const bool registered = [] {
    for (Kernel k : SharpenKernels()) {
        benchmark::RegisterBenchmark(SharpenName(k).c_str(), SharpenPage, k)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(kMemcpyPlaneName, MemcpyPlane)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
} // namespace bench
